// The payment log's record of one payment: who paid what, which app, SDK, device identity and
// device, and the error entries added while it ran; with its bracketed text form (the upload
// body) and its archive (the log file). Not the collector (MQPTrackManager).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"

class MQPTrackModel : public ns::Object {
 public:
  MQPTrackModel() = default;
  // Fills every field but the error text from the order text and the current device.
  static std::shared_ptr<MQPTrackModel> initWithOrderInfo(const std::optional<std::string>& order);
  std::string className() const override { return "MQPTrackModel"; }

  // "[(-,logTime),order,app,sdk,tid,dev,(-),(-),(errors),(-),(now)]"
  std::string description() const override;

  // The archive: a versioned list of the seven texts, each with its byte length, so any text
  // survives, and so the crash path can append the error text to a prefix made beforehand.
  ns::Data archive() const;
  // Everything of the archive but the error text.
  std::string archivePrefix() const;
  static std::string archiveField(const std::string& key, const std::optional<std::string>& text);
  // nullptr for anything that is not a complete archive.
  static std::shared_ptr<MQPTrackModel> unarchive(const ns::Data& data);

  std::string logTime;
  std::string orderInfo;
  std::string appInfo;
  std::string sdkInfo;
  std::string tidInfo;
  std::string devInfo;
  // Absent until the first entry; entries joined by "^".
  std::optional<std::string> errorTrack;
};
