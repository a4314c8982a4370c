/*
 * Keeps one dictionary in memory and mirrors it in a keychain item and a file. Opening reads both
 * copies, settles on one dictionary and brings the other copy into line. Later edits change only
 * memory and set mIsModified, and commit then writes both copies. One process-wide lock covers
 * opening, edits and commits; it is recursive because commit calls syncData and reset calls clear
 * while holding it. syncToKC and syncToPF do not lock, so their caller must hold it.
 */
#include "paylane/identity/DVCIDPersistentConf.h"

#include <mutex>

#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/PropertyList.h"

namespace {

// One lock for every store of the process: their keychain items and files may be the same ones.
std::recursive_mutex& readWriteLock() {
  static auto& lock = ns::processWide<std::recursive_mutex>();
  return lock;
}

using Attribute = DVCIDKeychainItemWrapper::Attribute;

}  // namespace

std::shared_ptr<DVCIDPersistentConf> DVCIDPersistentConf::initWithIdentifier(
    const std::optional<std::string>& identifier, EntryCheck check) {
  if (!identifier || identifier->empty()) return nullptr;
  auto store = std::make_shared<DVCIDPersistentConf>(*identifier);
  store->create(check);
  return store;
}

DVCIDPersistentConf::DVCIDPersistentConf(std::string identifier)
    : mIdentifier(std::move(identifier)) {}

void DVCIDPersistentConf::create(const EntryCheck& check) {
  std::lock_guard lock(readWriteLock());
  mIsModified = false;
  mKeyChainWrapper = std::make_unique<DVCIDKeychainItemWrapper>(mIdentifier, std::nullopt);
  mPersistentFile = DVCIDPersistentFile::createWithFile(kFolderName, mIdentifier);
  initData(check);
}

// Picks the starting dictionary: the keychain's if it parses, else the file's, else an empty one.
// Entries found only in the file are not merged into a keychain dictionary, and the syncToPF below
// then drops them from the file.
void DVCIDPersistentConf::initData(const EntryCheck& check) {
  const std::optional<ns::Dictionary> fileDict =
      mPersistentFile ? mPersistentFile->dataDict() : std::nullopt;

  const ns::Value service = mKeyChainWrapper->objectForKey(Attribute::service);
  if (const auto* bytes = service.asData(); bytes && !bytes->empty()) {
    const ns::Value parsed = ns::PropertyList::propertyListWithData(*bytes);
    if (const auto* dict = parsed.asDictionary()) {
      mDict = *dict;
      // An entry the keychain holds in a bad form is taken from the file when the file's is good.
      bool repaired = false;
      if (check && fileDict) {
        for (const auto& [key, value] : *dict) {
          const ns::Value& fromFile = fileDict->objectForKey(key);
          // All three conditions must hold, so a bad entry stays as it is when the file has none
          // or an equally bad one.
          if (!check(key, value) && !fromFile.isNil() && check(key, fromFile)) {
            mDict.setObject(key, fromFile);
            repaired = true;
          }
        }
      }
      if (repaired) syncToKC(mDict);
      syncToPF(mDict);
      return;
    }
    // A keychain copy that does not parse is not the last word: the file may still hold the store.
  }
  // An absent file reads as an empty dictionary, so a first opening comes through here and writes
  // an empty property list to the keychain. Only a missing file object or an unreadable file falls
  // through to the last line, which writes nothing.
  if (fileDict) {
    syncToKC(*fileDict);
    mDict = *fileDict;
    return;
  }
  mDict = ns::Dictionary{};
}

void DVCIDPersistentConf::setObject(const ns::Value& value, const std::string& key) {
  if (value.isNil() || key.empty()) return;
  std::lock_guard lock(readWriteLock());
  mDict.setObject(key, value);
  mIsModified = true;
}

ns::Value DVCIDPersistentConf::objectForKey(const std::string& key) const {
  if (key.empty()) return {};
  std::lock_guard lock(readWriteLock());
  return mDict.objectForKey(key);
}

void DVCIDPersistentConf::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(readWriteLock());
  mDict.removeObjectForKey(key);
  mIsModified = true;
}

void DVCIDPersistentConf::clear() {
  std::lock_guard lock(readWriteLock());
  mDict.removeAllObjects();
  mIsModified = true;
}

void DVCIDPersistentConf::commit() {
  std::lock_guard lock(readWriteLock());
  if (!mIsModified && !mAlwaysSyncWhenCommit) return;
  syncData();
  mIsModified = false;
}

void DVCIDPersistentConf::syncData() {
  std::lock_guard lock(readWriteLock());
  syncToKC(mDict);
  syncToPF(mDict);
}

void DVCIDPersistentConf::syncToKC(const ns::Dictionary& dict) {
  const auto bytes = ns::PropertyList::dataWithPropertyList(ns::Value(dict));
  if (!bytes) return;
  // The wrapper writes only when the bytes differ from what the item holds.
  mKeyChainWrapper->setObject(ns::Value(*bytes), Attribute::service);
}

void DVCIDPersistentConf::syncToPF(const ns::Dictionary& dict) {
  if (!mPersistentFile) return;
  const auto current = mPersistentFile->dataDict();
  // Skips the disk write when nothing differs. An unreadable file yields no current dictionary, so
  // it is replaced.
  if (current && ns::Value(*current).isEqual(ns::Value(dict))) return;
  mPersistentFile->setDataDict(dict);
  mPersistentFile->save();
}

void DVCIDPersistentConf::reset() {
  std::lock_guard lock(readWriteLock());
  // This also marks the dictionary modified, so the next commit writes the empty dictionary to
  // both places; until then the file keeps its content.
  clear();
  mKeyChainWrapper->resetKeychainItem();
}
