// The payment log's one collector: opens a record when a payment starts, takes error entries
// while it runs, and when it ends with entries writes the record to Caches/MQP_DIR and sends it
// through the log processor; files not taken by the server are sent again at the next start, and
// a record the disk refused is kept and written then.
// Not the gateway exchange (the processor does that) nor crash capture (MQPCrashHandler).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "paylane/pay/MQPErrorTrack.h"
#include "paylane/pay/MQPTrackModel.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// Sends one log upload request ("proto_data", "param_data") and calls back with the reply,
// whose "result" is true when the server took the log.
using MQPLogProcessor = std::function<void(const ns::Value& request,
                                           std::function<void(const ns::Value& reply)> callback)>;

class MQPTrackManager : public ns::Object {
 public:
  static std::shared_ptr<MQPTrackManager> shared();
  std::string className() const override { return "MQPTrackManager"; }

  // The payment SDK's processor, once the facade is there; without one nothing is sent.
  void setLogProcessor(MQPLogProcessor processor);

  void transactionWillStart(const std::optional<std::string>& order);
  // False when the record had entries and its file could not be written (a full disk): the
  // record is kept and written at the next start or finish.
  bool transactionDidFinish();

  void onTrackBizError(const std::optional<std::string>& code,
                       const std::optional<std::string>& detail);
  void onTrackNetError(const std::optional<std::string>& code,
                       const std::optional<std::string>& detail);
  void onTrackWarn(const std::optional<std::string>& code,
                   const std::optional<std::string>& detail);
  void onTrackCraError(const std::optional<std::string>& code,
                       const std::optional<std::string>& detail);
  void onErrorTrack(const std::shared_ptr<MQPErrorTrack>& entry);

  void uploadLogAll();
  void uploadLogFile(const std::string& name);
  bool uploadTrack(const std::string& name);
  void removeUploadedFiles(const std::string& name, bool succ);
  std::optional<std::string> storeToLocal();
  void removeLogFile(const std::string& name);

  // A copy of the open record, or nullptr.
  std::shared_ptr<MQPTrackModel> currentLog() const;
  std::vector<std::string> uploadTasks() const;
  // The upload request for a record (Part of the log upload protocol).
  static ns::Value uploadRequest(const MQPTrackModel& track);

  // The signal path of crash capture: appends the entry text to the open record's file using
  // only async-signal-safe calls. The record counts as stored afterwards.
  static void writeCrashEntryFromSignal(const char* entry, std::size_t length);
  // The signal path is done and hands the signal on: a thread held by it (see onErrorTrack) goes
  // on should the process outlive it. Async-signal-safe.
  static void signalPathEnded();
  // Tests: run by the signal path right after it read the record it writes.
  static void setSignalPathHookForTesting(void (*hook)());

  // Tests: waits for the queued start and finish work.
  void waitForTasks();
  // Tests: forgets the record, the uploads and the processor.
  static void resetForTesting();

  struct CrashSnapshot;

 private:
  void addEntry(const std::shared_ptr<MQPErrorTrack>& entry);
  // Rebuilds what the signal path writes; call with recordMutex_ held.
  void refreshSnapshot();
  void closeRecord();
  // Call with recordMutex_ held.
  void dropRecordStoredBySignal();
  // Writes the records kept after a refused write; the names of those now on disk. Call with
  // recordMutex_ held.
  std::vector<std::string> writeKeptRecords();
  void removeTemporaryFiles();

  mutable std::recursive_mutex recordMutex_;
  std::shared_ptr<MQPTrackModel> currentLog_;
  std::vector<std::unique_ptr<CrashSnapshot>> retiredSnapshots_;
  // Closed records whose file could not be written, oldest first (a bounded few).
  std::vector<std::shared_ptr<MQPTrackModel>> keptRecords_;

  mutable std::recursive_mutex lock_;
  std::vector<std::string> uploadTasks_;
  MQPLogProcessor processor_;

  ns::DispatchGroup tasks_;
};
