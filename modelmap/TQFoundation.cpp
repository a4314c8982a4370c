/*
 * Answers class-membership questions against one fixed list, built on first use, plus two classes
 * matched by identity.
 */
#include "modelmap/TQFoundation.h"

#include "platform/foundation/ProcessWide.h"

using modelmap::ClassInfo;

const std::vector<const ClassInfo*>& TQFoundation::foundationClasses() {
  using Classes = std::vector<const ClassInfo*>;
  static const auto& classes = ns::processWide<Classes>(Classes{
      &ClassInfo::NSURL(),        &ClassInfo::NSDate(),   &ClassInfo::NSValue(),
      &ClassInfo::NSData(),       &ClassInfo::NSError(),  &ClassInfo::NSArray(),
      &ClassInfo::NSDictionary(), &ClassInfo::NSString(), &ClassInfo::NSAttributedString(),
  });
  return classes;
}

bool TQFoundation::isClassFromFoundation(const ClassInfo* cls) {
  if (!cls) return false;
  // Compared by address because a subclass test against NSObject would also accept model classes
  // that derive from it.
  if (cls == &ClassInfo::NSObject() || cls == &ClassInfo::NSManagedObject()) return true;
  for (const ClassInfo* f : foundationClasses())
    if (cls->isSubclassOfClass(*f)) return true;
  return false;
}
