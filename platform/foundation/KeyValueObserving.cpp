/*
 * Delivers change notices to the handlers registered for a key. The registrations and the stacks
 * of old values share one mutex, but handlers and valueForObservedKey run without it, from a copy
 * of the matching registrations, so a handler may call back into the object. willChangeValueForKey
 * stacks the old value, and didChangeValueForKey pops it and announces the change once the stack
 * is empty. announceChange bypasses the stacks and uses the values it is given.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <algorithm>

namespace ns {

void KeyValueObservable::addObserver(const void* observer, const std::string& keyPath,
                                     unsigned options, Handler handler) {
  if (!handler) return;
  // The flag is held by pointer so that copies of a registration share it: a notice working from a
  // copy sees the false written by removeObserver.
  Registration registration{observer, keyPath, options, std::move(handler),
                            std::make_shared<bool>(true)};
  Handler initial = (options & KeyValueObservingOptionInitial) ? registration.handler : nullptr;
  {
    std::lock_guard lock(kvoMutex_);
    registrations_.push_back(registration);
  }
  // Called after the lock is released, since kvoMutex_ is not recursive and the handler may add or
  // remove observers. With options 5 (New and Initial) the change carries the current value; with
  // 4 alone both values stay nil.
  if (initial) {
    KeyValueChange change;
    if (options & KeyValueObservingOptionNew) change.newValue = valueForObservedKey(keyPath);
    initial(keyPath, change);
  }
}

void KeyValueObservable::removeObserver(const void* observer, const std::string& keyPath) {
  std::lock_guard lock(kvoMutex_);
  auto gone = [&](const Registration& r) {
    if (r.observer != observer || (!keyPath.empty() && r.keyPath != keyPath)) return false;
    *r.active = false;
    return true;
  };
  registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(), gone),
                       registrations_.end());
}

std::size_t KeyValueObservable::observationCount() const {
  std::lock_guard lock(kvoMutex_);
  return registrations_.size();
}

std::vector<KeyValueObservable::Registration> KeyValueObservable::registrationsFor(
    const std::string& key) const {
  std::lock_guard lock(kvoMutex_);
  std::vector<Registration> out;
  for (const auto& r : registrations_)
    if (r.keyPath == key) out.push_back(r);
  return out;
}

bool KeyValueObservable::stillActive(const Registration& registration) {
  return *registration.active;
}

void KeyValueObservable::willChangeValueForKey(const std::string& key) {
  auto observers = registrationsFor(key);
  bool wantOld = false;
  for (const auto& r : observers)
    wantOld |= (r.options & (KeyValueObservingOptionOld | KeyValueObservingOptionPrior)) != 0;
  // Reading the property is skipped when nobody needs it, but a nil is still pushed so that the
  // matching didChange has something to pop.
  Value old = wantOld ? valueForObservedKey(key) : Value();
  {
    std::lock_guard lock(kvoMutex_);
    auto& pending = pendingOld_[key];
    pending.push_back(old);
    // Like the change itself, the prior notice belongs to the outermost bracket only.
    if (pending.size() > 1) return;
  }
  for (const auto& r : observers) {
    if (!(r.options & KeyValueObservingOptionPrior) || !stillActive(r)) continue;
    KeyValueChange change;
    change.isPrior = true;
    if (r.options & KeyValueObservingOptionOld) change.oldValue = old;
    r.handler(key, change);
  }
}

void KeyValueObservable::didChangeValueForKey(const std::string& key) {
  Value old;
  {
    std::lock_guard lock(kvoMutex_);
    auto it = pendingOld_.find(key);
    if (it == pendingOld_.end() || it->second.empty()) return;  // no matching willChange
    // With nested pairs taking a value from 1 to 2 to 3, the stack holds 1, 2. The inner call pops
    // 2 and returns; the outer one pops 1 and reports 1 to 3.
    old = std::move(it->second.back());
    it->second.pop_back();
    // Only the outermost change of a nest is announced.
    if (!it->second.empty()) return;
    pendingOld_.erase(it);
  }
  // Looked up afresh, so an observer added since willChange hears this too, with whatever old
  // value was stored then.
  auto observers = registrationsFor(key);
  if (observers.empty()) return;
  bool wantNew = false;
  for (const auto& r : observers) wantNew |= (r.options & KeyValueObservingOptionNew) != 0;
  Value now = wantNew ? valueForObservedKey(key) : Value();
  for (const auto& r : observers) {
    if (!stillActive(r)) continue;
    KeyValueChange change;
    if (r.options & KeyValueObservingOptionOld) change.oldValue = old;
    if (r.options & KeyValueObservingOptionNew) change.newValue = now;
    r.handler(key, change);
  }
}

void KeyValueObservable::changeValueForKey(const std::string& key,
                                           const std::function<void()>& change) {
  willChangeValueForKey(key);
  if (change) change();
  didChangeValueForKey(key);
}

void KeyValueObservable::announceChange(const std::string& key, const Value& oldValue,
                                        const Value& newValue) {
  auto observers = registrationsFor(key);
  for (const auto& r : observers) {
    if (!(r.options & KeyValueObservingOptionPrior) || !stillActive(r)) continue;
    KeyValueChange change;
    change.isPrior = true;
    if (r.options & KeyValueObservingOptionOld) change.oldValue = oldValue;
    r.handler(key, change);
  }
  for (const auto& r : observers) {
    // Checked again because a prior notice above may have removed this observer.
    if (!stillActive(r)) continue;
    KeyValueChange change;
    if (r.options & KeyValueObservingOptionOld) change.oldValue = oldValue;
    if (r.options & KeyValueObservingOptionNew) change.newValue = newValue;
    r.handler(key, change);
  }
}

Value KeyValueObservable::valueForObservedKey(const std::string&) const { return {}; }

}  // namespace ns
