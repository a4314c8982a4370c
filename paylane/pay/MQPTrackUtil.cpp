#include "paylane/pay/MQPTrackUtil.h"

#include <chrono>
#include <cstdio>

#include "paylane/pay/MQPTrackModel.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"

std::string MQPTrackUtil::safeString(const std::optional<std::string>& text) {
  if (!text) return "-";
  std::string out;
  out.reserve(text->size());
  for (char c : *text) {
    switch (c) {
      case ',':
        out += "，";
        break;
      case '^':
      case '#':
        break;
      case '[':
        out += "【";
        break;
      case ']':
        out += "】";
        break;
      case '(':
        out += "（";
        break;
      case ')':
        out += "）";
        break;
      default:
        out += c;
    }
  }
  return out.empty() ? "-" : out;
}

std::optional<std::string> MQPTrackUtil::trackCachePath() {
  auto paths = ns::searchPathForDirectoriesInDomains(ns::SearchPathDirectory::CachesDirectory,
                                                     ns::UserDomainMask, true);
  if (paths.empty()) return std::nullopt;
  std::string folder = paths.front() + "/" + kFolderName;
  auto& files = ns::FileManager::defaultManager();
  bool isDirectory = false;
  if (files.fileExistsAtPath(folder, &isDirectory) && isDirectory) return folder;
  if (!files.createDirectoryAtPath(folder, true)) return std::nullopt;
  return folder;
}

std::optional<std::string> MQPTrackUtil::pathWithFileName(const std::string& name) {
  auto folder = trackCachePath();
  if (!folder) return std::nullopt;
  return *folder + "/" + name;
}

std::string MQPTrackUtil::temporaryPathFor(const std::string& name) {
  // Inside the folder (the app may write nowhere else), hidden, and never a log file's name.
  auto folder = trackCachePath();
  return folder.value_or("") + "/." + name + ".tmp";
}

bool MQPTrackUtil::isTemporaryFileName(const std::string& name) {
  // Ours, and the file layer's own while it writes one of ours (".<name>.tmp-<suffix>").
  return name.size() > 1 && name.front() == '.' && name != "..";
}

std::string MQPTrackUtil::fileNameForLogTime(const std::string& logTime) {
  return std::string(kFilePrefix) + logTime + ".log";
}

bool MQPTrackUtil::isLogFileName(const std::string& name) {
  return !name.empty() && name.rfind(kFilePrefix, 0) == 0;
}

std::string MQPTrackUtil::currentTimeText() {
  const auto wall = ns::Clock::current()->wallNow().time_since_epoch();
  ns::DateFormatter formatter("yyyy-MM-dd HH:mm:ss:SSS");
  return formatter.stringFromDate(ns::Date(std::chrono::duration<double>(wall).count()));
}

std::shared_ptr<MQPTrackModel> MQPTrackUtil::readTrackFromFile(const std::string& name) {
  // A name must stay inside the folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return nullptr;
  }
  auto path = pathWithFileName(name);
  if (!path) return nullptr;
  auto data = ns::FileManager::defaultManager().contentsAtPath(*path);
  if (!data) return nullptr;
  return MQPTrackModel::unarchive(*data);
}

std::optional<std::string> MQPTrackUtil::writeTrackIntoFile(
    const std::shared_ptr<MQPTrackModel>& track) {
  if (!track) return std::nullopt;
  std::string name = fileNameForLogTime(track->logTime);
  auto path = pathWithFileName(name);
  if (!path) return std::nullopt;
  // Written beside the folder and then moved in: a crash while writing never leaves a half file
  // that the next start would drop, and a listing of the folder never sees (and deletes) the
  // unfinished file.
  std::string temporary = temporaryPathFor(name);
  if (!ns::FileManager::defaultManager().writeToFile(temporary, track->archive(), true)) {
    return std::nullopt;
  }
  if (::rename(temporary.c_str(), path->c_str()) != 0) {
    ns::FileManager::defaultManager().removeItemAtPath(temporary);
    return std::nullopt;
  }
  return name;
}
