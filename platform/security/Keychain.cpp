/*
 * Stores, finds, changes and removes attribute items kept in a KeychainFile, reporting OSStatus
 * codes. Each operation takes the process-wide lock, returns a forced failure if one is set,
 * checks its arguments, and then calls prepare() to settle the path and visible groups and load
 * the items. Writers build a complete new item list and pass it to the file's save() once, so an
 * error found earlier leaves the stored items as they were. Matching and uniqueness both treat an
 * unset attribute as an empty one.
 */
#include "platform/security/Keychain.h"

#include <algorithm>

#include "platform/device/DeviceHome.h"
#include "platform/security/KeychainFile.h"

namespace sec {

namespace {

// What one operation works with, filled in afresh by prepare() so that changed settings count from
// the next call on.
struct Context {
  std::string path;
  std::vector<std::string> visibleGroups;  // empty: every group is visible
};

}  // namespace

// Settings and loaded items of one Keychain. Once the object is set up, keychainMutex() must be
// held to touch any of it.
struct Keychain::State {
  // Resolves the file and the groups this app sees, and loads the items.
  OSStatus prepare(Context& context);

  // When true, filePath is ignored and the path is asked of the current DeviceHome on every call.
  bool followsDeviceHome = false;
  std::string filePath;
  std::string defaultGroup;
  std::vector<std::string> sharedGroups;
  // Anything but errSecSuccess is returned before arguments are looked at: readFailure by
  // copyMatching, writeFailure by add, update, remove and replace.
  OSStatus readFailure = errSecSuccess;
  OSStatus writeFailure = errSecSuccess;
  KeychainFile file;
};

namespace {

// One lock for every keychain of the process: two Keychain objects may share a file (two apps
// on one device), and a read-modify-write must not interleave with another.
std::mutex& keychainMutex() {
  static std::mutex mutex;
  return mutex;
}

// Reduces both forms of a service to bytes, so that one given as text can be compared with one
// given as data.
ns::Data bytesOf(const ServiceValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return ns::dataFromString(*text);
  return std::get<ns::Data>(value);
}

ns::Data serviceBytes(const KeychainAttributes& item) {
  return item.service ? bytesOf(*item.service) : ns::Data{};
}

// The attributes that make an item unique.
bool sameKey(const KeychainAttributes& a, const KeychainAttributes& b) {
  // An account that was never set and an account "" are the same key, so the two collide. Label,
  // generic, description and value play no part.
  return a.itemClass == b.itemClass && a.account.value_or("") == b.account.value_or("") &&
         serviceBytes(a) == serviceBytes(b) &&
         a.accessGroup.value_or("") == b.accessGroup.value_or("");
}

// The item class is left out because update() refuses any change to it.
bool hasChanges(const KeychainAttributes& a) {
  return a.service || a.account || a.accessGroup || a.generic || a.label || a.description ||
         a.accessible || a.valueData;
}

}  // namespace

Keychain::Keychain(std::string filePath, std::string defaultAccessGroup)
    : state_(std::make_unique<State>()) {
  // Nothing is loaded here; the first operation does that, so a bad path shows up as its status.
  state_->filePath = std::move(filePath);
  state_->defaultGroup = std::move(defaultAccessGroup);
}

Keychain::Keychain() : state_(std::make_unique<State>()) { state_->followsDeviceHome = true; }

Keychain::~Keychain() = default;

Keychain& Keychain::shared() {
  // Never deleted, so references to it stay valid while static objects are destroyed at exit.
  static Keychain* keychain = new Keychain();  // lives for the process
  return *keychain;
}

// Reconfigures the shared object in place, so references handed out earlier see the new settings.
// An empty path means following the device home; shared groups and forced failures go back to
// their initial state.
void Keychain::setUpShared(std::string filePath, std::string defaultAccessGroup) {
  Keychain& keychain = shared();
  std::lock_guard lock(keychainMutex());
  State& s = *keychain.state_;
  s.followsDeviceHome = filePath.empty();
  s.filePath = std::move(filePath);
  s.defaultGroup = std::move(defaultAccessGroup);
  s.sharedGroups.clear();
  s.readFailure = errSecSuccess;
  s.writeFailure = errSecSuccess;
  s.file.forget();
}

// Counts for later calls only: items already stored keep the group they were added with.
void Keychain::setDefaultAccessGroup(std::string group) {
  std::lock_guard lock(keychainMutex());
  state_->defaultGroup = std::move(group);
}

void Keychain::setSharedAccessGroups(std::vector<std::string> groups) {
  std::lock_guard lock(keychainMutex());
  state_->sharedGroups = std::move(groups);
}

std::string Keychain::defaultAccessGroup() const {
  std::lock_guard lock(keychainMutex());
  return state_->defaultGroup;
}

void Keychain::setFailureForTesting(KeychainOperation operation, OSStatus status) {
  std::lock_guard lock(keychainMutex());
  (operation == KeychainOperation::read ? state_->readFailure : state_->writeFailure) = status;
}

std::string Keychain::filePath() const {
  std::lock_guard lock(keychainMutex());
  // Must build the same path as prepare(), or callers would be told of a file the operations do
  // not use.
  if (!state_->followsDeviceHome) return state_->filePath;
  return dev::DeviceHome::current()->keychainFolder() + "/keychain.json";
}

namespace {

// A field the query leaves unset does not restrict the match. One that is set to an empty value
// matches items where that attribute is empty or was never set.
bool matches(const KeychainAttributes& item, const KeychainQuery& query,
             const std::vector<std::string>& visibleGroups) {
  if (item.itemClass != query.itemClass) return false;
  if (query.service && serviceBytes(item) != bytesOf(*query.service)) return false;
  if (query.account && item.account.value_or("") != *query.account) return false;
  const std::string group = item.accessGroup.value_or("");
  // A group named in the query is compared directly and the visible list is not consulted; the
  // list only limits queries that name no group.
  if (query.accessGroup) {
    if (group != *query.accessGroup) return false;
  } else if (!visibleGroups.empty() &&
             std::find(visibleGroups.begin(), visibleGroups.end(), group) == visibleGroups.end()) {
    return false;
  }
  if (query.generic && item.generic.value_or(ns::Data{}) != *query.generic) return false;
  if (query.label && item.label.value_or("") != *query.label) return false;
  if (query.description && item.description.value_or("") != *query.description) return false;
  return true;
}

}  // namespace

OSStatus Keychain::State::prepare(Context& context) {
  context.path = followsDeviceHome ? dev::DeviceHome::current()->keychainFolder() + "/keychain.json"
                                   : filePath;
  if (context.path.empty()) return errSecNotAvailable;
  context.visibleGroups.clear();
  // One non-empty group is enough to turn filtering on. The default group goes in even when empty:
  // with default "" and shared group "g" the list is {"", "g"}, so items without a group stay
  // visible. With no non-empty group the list stays empty and hides nothing.
  if (!defaultGroup.empty() || std::any_of(sharedGroups.begin(), sharedGroups.end(),
                                           [](const std::string& g) { return !g.empty(); })) {
    context.visibleGroups.push_back(defaultGroup);
    context.visibleGroups.insert(context.visibleGroups.end(), sharedGroups.begin(),
                                 sharedGroups.end());
  }
  return file.load(context.path);
}

OSStatus Keychain::add(const KeychainAttributes& attributes) {
  std::lock_guard lock(keychainMutex());
  State& s = *state_;
  if (s.writeFailure != errSecSuccess) return s.writeFailure;
  if (!attributes.itemClass) return errSecParam;
  Context context;
  if (OSStatus status = s.prepare(context); status != errSecSuccess) return status;

  // The defaults are filled in before the duplicate test because the access group is part of the
  // key.
  KeychainAttributes item = attributes;
  if (!item.accessGroup && !s.defaultGroup.empty()) item.accessGroup = s.defaultGroup;
  if (!item.accessible) item.accessible = Accessibility::whenUnlocked;
  const auto& items = s.file.items();
  if (std::any_of(items.begin(), items.end(),
                  [&](const KeychainAttributes& other) { return sameKey(other, item); })) {
    return errSecDuplicateItem;
  }
  // The list is copied since items refers to the file's own list, which changes only through
  // save().
  std::vector<KeychainAttributes> next = items;
  next.push_back(std::move(item));
  return s.file.save(context.path, std::move(next));
}

OSStatus Keychain::copyMatching(const KeychainQuery& query,
                                std::vector<KeychainAttributes>* results) {
  // Cleared before any return, so a failed call never leaves results of an earlier one.
  if (results) results->clear();
  std::lock_guard lock(keychainMutex());
  State& s = *state_;
  if (s.readFailure != errSecSuccess) return s.readFailure;
  if (!query.itemClass) return errSecParam;
  Context context;
  if (OSStatus status = s.prepare(context); status != errSecSuccess) return status;

  // Kept apart from results, so a query with no results pointer, or asking for neither attributes
  // nor data, still tells whether an item exists.
  bool found = false;
  for (const auto& item : s.file.items()) {
    if (!matches(item, query, context.visibleGroups)) continue;
    found = true;
    if (results && (query.returnAttributes || query.returnData)) {
      KeychainAttributes out;
      // With returnData alone the entry carries just the value; with returnAttributes alone the
      // value is removed. An item stored without a value gives empty data.
      if (query.returnAttributes) {
        out = item;
        out.valueData.reset();
        // Service and account always have a value, empty when never set.
        if (!out.service) out.service = std::string();
        if (!out.account) out.account = std::string();
      }
      if (query.returnData) out.valueData = item.valueData.value_or(ns::Data{});
      results->push_back(std::move(out));
    }
    // With MatchLimit::one the first match in list order wins.
    if (query.matchLimit == MatchLimit::one) break;
  }
  return found ? errSecSuccess : errSecItemNotFound;
}

OSStatus Keychain::update(const KeychainQuery& query, const KeychainAttributes& changes) {
  std::lock_guard lock(keychainMutex());
  State& s = *state_;
  if (s.writeFailure != errSecSuccess) return s.writeFailure;
  // A change set must name at least one attribute and no item class; items cannot move between
  // classes.
  if (!query.itemClass || changes.itemClass || !hasChanges(changes)) return errSecParam;
  Context context;
  if (OSStatus status = s.prepare(context); status != errSecSuccess) return status;

  std::vector<KeychainAttributes> next = s.file.items();
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (!matches(next[i], query, context.visibleGroups)) continue;
    KeychainAttributes& item = next[i];
    // An unset field means "leave as it is", so an attribute can be set to an empty value here but
    // not unset.
    if (changes.service) item.service = changes.service;
    if (changes.account) item.account = changes.account;
    if (changes.accessGroup) item.accessGroup = changes.accessGroup;
    if (changes.generic) item.generic = changes.generic;
    if (changes.label) item.label = changes.label;
    if (changes.description) item.description = changes.description;
    if (changes.accessible) item.accessible = changes.accessible;
    if (changes.valueData) item.valueData = changes.valueData;
    changed.push_back(i);
  }
  if (changed.empty()) return errSecItemNotFound;
  // Keys are compared only after every change is applied, so changed items are also tested against
  // each other. If accounts "a" and "b" of one service and group both become "c", i = 0 meets j =
  // 1 and nothing is saved.
  for (std::size_t i : changed) {
    for (std::size_t j = 0; j < next.size(); ++j) {
      if (i != j && sameKey(next[i], next[j])) return errSecDuplicateItem;
    }
  }
  return s.file.save(context.path, std::move(next));
}

// Removes every match; the query's matchLimit is not consulted.
OSStatus Keychain::remove(const KeychainQuery& query) {
  std::lock_guard lock(keychainMutex());
  State& s = *state_;
  if (s.writeFailure != errSecSuccess) return s.writeFailure;
  if (!query.itemClass) return errSecParam;
  Context context;
  if (OSStatus status = s.prepare(context); status != errSecSuccess) return status;

  std::vector<KeychainAttributes> next;
  for (const auto& item : s.file.items()) {
    if (!matches(item, query, context.visibleGroups)) next.push_back(item);
  }
  // An equal count means nothing matched, so the file is not written.
  if (next.size() == s.file.items().size()) return errSecItemNotFound;
  return s.file.save(context.path, std::move(next));
}

// Drops all matches and adds the new item in a single save, so no state without either is saved in
// between. When nothing matches it works like add().
OSStatus Keychain::replace(const KeychainQuery& query, const KeychainAttributes& attributes) {
  std::lock_guard lock(keychainMutex());
  State& s = *state_;
  if (s.writeFailure != errSecSuccess) return s.writeFailure;
  if (!query.itemClass || !attributes.itemClass) return errSecParam;
  Context context;
  if (OSStatus status = s.prepare(context); status != errSecSuccess) return status;

  KeychainAttributes item = attributes;
  if (!item.accessGroup && !s.defaultGroup.empty()) item.accessGroup = s.defaultGroup;
  if (!item.accessible) item.accessible = Accessibility::whenUnlocked;
  std::vector<KeychainAttributes> next;
  for (const auto& other : s.file.items()) {
    if (matches(other, query, context.visibleGroups)) continue;
    // Only items that stay are tested, so the new item may reuse the key of one it replaces.
    if (sameKey(other, item)) return errSecDuplicateItem;
    next.push_back(other);
  }
  next.push_back(std::move(item));
  return s.file.save(context.path, std::move(next));
}

}  // namespace sec
