/*
 * Walks class chains and merges the allowed and ignored names found along them into one cached
 * total per class and kind. The setup functions all go through one helper that stores a list in
 * the class state and bumps the generation of its kind. totalNames compares that generation with
 * the one it recorded and rebuilds on a mismatch, holding the same lock as the helper.
 */
#include <mutex>

#include "modelmap/MappingState.h"
#include "modelmap/NSObject+TQClass.h"
#include "modelmap/TQFoundation.h"

using modelmap::ClassInfo;
using modelmap::NameList;
using modelmap::NameListKind;

namespace TQClass {

void vz_enumerateClasses(const ClassInfo& cls, const ClassVisitor& visitor) {
  if (!visitor) return;
  bool stop = false;
  for (const ClassInfo* c = &cls; c && !stop; c = c->superclass()) {
    visitor(*c, stop);
    // The superclass is tested after the visit, so the starting class is seen even if it is a
    // Foundation class itself. With a chain A, B, F where F alone is from Foundation, a walk from
    // A visits A and B.
    if (c->superclass() && TQFoundation::isClassFromFoundation(c->superclass())) break;
  }
}

void vz_enumerateAllClasses(const ClassInfo& cls, const ClassVisitor& visitor) {
  if (!visitor) return;
  bool stop = false;
  for (const ClassInfo* c = &cls; c && !stop; c = c->superclass()) visitor(*c, stop);
}

namespace {

void setup(const ClassInfo& cls, NameListKind kind, const std::function<NameList()>& names) {
  std::optional<NameList> list;
  // The names are fetched before the lock is taken, so the callback does not run under it.
  if (names) list = names();
  std::lock_guard lock(modelmap::mappingMutex());
  cls.state().nameLists[kind] = std::move(list);
  // Subclass totals include the names stored here, so clearing the total of cls alone would leave
  // theirs stale. The other three kinds keep their caches.
  ++modelmap::totalsGeneration(kind);
}

}  // namespace

void vz_setupAllowedPropertyNames(const ClassInfo& cls, std::function<NameList()> names) {
  setup(cls, modelmap::kAllowed, names);
}
void vz_setupIgnoredPropertyNames(const ClassInfo& cls, std::function<NameList()> names) {
  setup(cls, modelmap::kIgnored, names);
}
void vz_setupAllowedCodingPropertyNames(const ClassInfo& cls, std::function<NameList()> names) {
  setup(cls, modelmap::kAllowedCoding, names);
}
void vz_setupIgnoredCodingPropertyNames(const ClassInfo& cls, std::function<NameList()> names) {
  setup(cls, modelmap::kIgnoredCoding, names);
}

// Returns a copy, so a caller may change it without touching the cached list that conversions
// share.
NameList vz_totalAllowedPropertyNames(const ClassInfo& cls) {
  return *totalNames(cls, modelmap::kAllowed);
}
NameList vz_totalIgnoredPropertyNames(const ClassInfo& cls) {
  return *totalNames(cls, modelmap::kIgnored);
}
NameList vz_totalAllowedCodingPropertyNames(const ClassInfo& cls) {
  return *totalNames(cls, modelmap::kAllowedCoding);
}
NameList vz_totalIgnoredCodingPropertyNames(const ClassInfo& cls) {
  return *totalNames(cls, modelmap::kIgnoredCoding);
}

}  // namespace TQClass

namespace modelmap {

NameListPtr totalNames(const ClassInfo& cls, NameListKind kind) {
  std::lock_guard lock(mappingMutex());
  ClassInfo::State& state = cls.state();
  if (state.totals[kind] && state.totalsGeneration[kind] == totalsGeneration(kind))
    return state.totals[kind];
  auto list = std::make_shared<NameList>();
  const ClassHooks& hooks = cls.hooks();
  const std::function<NameList()>* hook = kind == kAllowed   ? &hooks.allowedPropertyNames
                                          : kind == kIgnored ? &hooks.ignoredPropertyNames
                                          : kind == kAllowedCoding
                                              ? &hooks.allowedCodingPropertyNames
                                              : &hooks.ignoredCodingPropertyNames;
  // The hook is asked of cls alone; superclasses contribute just their stored lists.
  if (*hook) {
    NameList answer = (*hook)();
    list->insert(list->end(), answer.begin(), answer.end());
  }
  TQClass::vz_enumerateAllClasses(cls, [&](const ClassInfo& c, bool&) {
    const std::optional<NameList>& stored = c.state().nameLists[kind];
    if (stored) list->insert(list->end(), stored->begin(), stored->end());
  });
  state.totals[kind] = list;
  state.totalsGeneration[kind] = totalsGeneration(kind);
  return list;
}

}  // namespace modelmap
