// File names, folder, archive and text sanitising of the payment log. Not the collector
// (MQPTrackManager): these hold no state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class MQPTrackModel;

class MQPTrackUtil {
 public:
  static constexpr const char* kFolderName = "MQP_DIR";
  static constexpr const char* kFilePrefix = "mqpsdklog_";

  // The record read back from the named file in the folder, or nullptr.
  static std::shared_ptr<MQPTrackModel> readTrackFromFile(const std::string& name);
  // Writes the record's archive to "mqpsdklog_<logTime>.log"; the file name, or none.
  static std::optional<std::string> writeTrackIntoFile(const std::shared_ptr<MQPTrackModel>& track);
  // Separators of the log's text form replaced or removed; absent or empty gives "-".
  static std::string safeString(const std::optional<std::string>& text);
  // Caches/MQP_DIR, made when missing; none when it cannot be made.
  static std::optional<std::string> trackCachePath();
  static std::optional<std::string> pathWithFileName(const std::string& name);
  // "mqpsdklog_" + logTime + ".log".
  static std::string fileNameForLogTime(const std::string& logTime);
  // Hidden inside the folder: the app writes nowhere else, and listings skip hidden files.
  static std::string temporaryPathFor(const std::string& name);
  static bool isLogFileName(const std::string& name);
  // A record being written (or left half-written by a crash): any hidden name.
  static bool isTemporaryFileName(const std::string& name);
  // The current local time as "yyyy-MM-dd HH:mm:ss:SSS".
  static std::string currentTimeText();
};
