/*
 * Holds the content of one property-list file in memory, loaded at creation and on reload. Edits
 * stay in memory until save writes the whole dictionary. mData without a value means the file
 * exists but did not read as a dictionary; edits and save then do nothing until setDataDict, clear
 * or a successful reload supplies one. The lock is recursive because clear calls save while
 * holding it.
 */
#include "paylane/identity/DVCIDPersistentFile.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Keeps the path one level below its parent: "a/b" and ".." are refused, while a hidden name such
// as ".DVCSystemConfig" passes.
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::shared_ptr<DVCIDPersistentFile> DVCIDPersistentFile::createWithFile(
    const std::string& folderName, const std::string& fileName) {
  if (!isPlainName(folderName) || !isPlainName(fileName)) return nullptr;
  const std::string folder = ns::AppHome::current()->documents() + "/" + folderName;
  auto file = std::make_shared<DVCIDPersistentFile>(folder, folder + "/" + fileName);
  // The folder has to exist before the first save can write into it.
  file->checkPath();
  file->initData();
  return file;
}

DVCIDPersistentFile::DVCIDPersistentFile(std::string folderPath, std::string filePath)
    : mOurDocumentPath(std::move(folderPath)), mFilePath(std::move(filePath)) {}

void DVCIDPersistentFile::checkPath() {
  auto& fm = ns::FileManager::defaultManager();
  if (!fm.fileExistsAtPath(mOurDocumentPath)) fm.createDirectoryAtPath(mOurDocumentPath, true);
}

void DVCIDPersistentFile::initData() {
  std::lock_guard lock(mutex_);
  // Tells an absent file from an unreadable one. Without this test a new store would have no
  // dictionary, and setObject and save would have no effect.
  if (!ns::FileManager::defaultManager().fileExistsAtPath(mFilePath)) {
    mData = ns::Dictionary{};
    return;
  }
  const ns::Value read = ns::PropertyList::dictionaryWithContentsOfFile(mFilePath);
  if (const auto* dict = read.asDictionary())
    mData = *dict;
  else
    mData.reset();
}

std::optional<ns::Dictionary> DVCIDPersistentFile::dataDict() const {
  std::lock_guard lock(mutex_);
  return mData;
}

void DVCIDPersistentFile::setDataDict(const ns::Dictionary& dict) {
  std::lock_guard lock(mutex_);
  mData = dict;
}

void DVCIDPersistentFile::setObject(const ns::Value& value, const std::string& key) {
  std::lock_guard lock(mutex_);
  if (mData) mData->setObject(key, value);
}

ns::Value DVCIDPersistentFile::objectForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return mData ? mData->objectForKey(key) : ns::Value();
}

void DVCIDPersistentFile::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (mData) mData->removeObjectForKey(key);
}

std::vector<std::string> DVCIDPersistentFile::allKeys() const {
  std::lock_guard lock(mutex_);
  return mData ? mData->allKeys() : std::vector<std::string>{};
}

bool DVCIDPersistentFile::save() {
  std::lock_guard lock(mutex_);
  if (!mData) return false;
  return ns::PropertyList::writeToFile(ns::Value(*mData), mFilePath, true);
}

bool DVCIDPersistentFile::clear() {
  std::lock_guard lock(mutex_);
  // Clearing is meant to replace whatever is there, an unreadable file included.
  mData = ns::Dictionary{};
  return save();
}

// Edits not yet saved are lost.
void DVCIDPersistentFile::reload() { initData(); }
