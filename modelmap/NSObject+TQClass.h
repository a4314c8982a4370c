// Class walks and per-class name lists of the model mapping: which classes a walk visits, and the
// allowed and ignored property names (for mapping and for archiving) that a class answers or
// stores. Asked of the mapped class. Not the property list itself (NSObject+Property.h).
#pragma once

#include <functional>

#include "modelmap/ClassInfo.h"

namespace TQClass {

using ClassVisitor = std::function<void(const modelmap::ClassInfo& cls, bool& stop)>;

// The class, then each superclass, stopping when the visitor sets `stop`, after the root, or
// before the first Foundation superclass. The class itself is always visited.
void vz_enumerateClasses(const modelmap::ClassInfo& cls, const ClassVisitor& visitor);
// The same walk up to the root.
void vz_enumerateAllClasses(const modelmap::ClassInfo& cls, const ClassVisitor& visitor);

// Stores the names the callback gives now with the class (an empty callback removes them) and
// empties the totals of that kind for every class.
void vz_setupAllowedPropertyNames(const modelmap::ClassInfo& cls,
                                  std::function<modelmap::NameList()> names);
void vz_setupIgnoredPropertyNames(const modelmap::ClassInfo& cls,
                                  std::function<modelmap::NameList()> names);
void vz_setupAllowedCodingPropertyNames(const modelmap::ClassInfo& cls,
                                        std::function<modelmap::NameList()> names);
void vz_setupIgnoredCodingPropertyNames(const modelmap::ClassInfo& cls,
                                        std::function<modelmap::NameList()> names);

// The class's hook answer, then the names stored with each class up to the root; duplicates kept.
modelmap::NameList vz_totalAllowedPropertyNames(const modelmap::ClassInfo& cls);
modelmap::NameList vz_totalIgnoredPropertyNames(const modelmap::ClassInfo& cls);
modelmap::NameList vz_totalAllowedCodingPropertyNames(const modelmap::ClassInfo& cls);
modelmap::NameList vz_totalIgnoredCodingPropertyNames(const modelmap::ClassInfo& cls);

}  // namespace TQClass
