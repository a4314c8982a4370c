// Which classes count as the platform's own (Foundation) classes for the model mapping: their
// properties are never mapped and class walks stop before them. Not a class registry.
#pragma once

#include <vector>

#include "modelmap/ClassInfo.h"

class TQFoundation {
 public:
  // NSURL, NSDate, NSValue, NSData, NSError, NSArray, NSDictionary, NSString, NSAttributedString.
  static const std::vector<const modelmap::ClassInfo*>& foundationClasses();
  // Exactly NSObject or NSManagedObject, or one of the set above or a subclass of one
  // (so NSNumber, NSDecimalNumber and the mutable classes count). No class is not.
  static bool isClassFromFoundation(const modelmap::ClassInfo* cls);
};
