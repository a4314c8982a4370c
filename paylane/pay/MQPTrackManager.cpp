#include "paylane/pay/MQPTrackManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "paylane/pay/MQPCrashHandler.h"
#include "paylane/pay/MQPTrackUtil.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ProcessWide.h"

// Everything the signal path needs, made ahead so that it neither allocates nor locks.
struct MQPTrackManager::CrashSnapshot {
  std::string path;
  std::string tempPath;
  std::string prefix;
  std::string errorTrack;
};

namespace {

std::atomic<MQPTrackManager::CrashSnapshot*> crashSnapshot{nullptr};
// Set by the signal path: the record's file already holds the crash, so the record must not be
// written again over it.
std::atomic<bool> storedBySignal{false};
// Set by the signal path before it reads the snapshot, and the monotonic time in ns at which it
// handed the signal on (0 until then): an entry another thread adds meanwhile may miss the record.
std::atomic<bool> signalWriting{false};
std::atomic<std::int64_t> signalEndedAt{0};
std::atomic<void (*)()> signalPathHook{nullptr};

std::int64_t monotonicNanos() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A crash on another thread is being written from the record as it was: an entry added after
// that is not in it, and the process is ending. The entry's caller does not return (so nothing
// counts it as taken) until the process has clearly outlived the signal (a handler from before
// the capture took it and returned).
void waitOutSignalPath() {
  constexpr std::int64_t kOutlived = 5'000'000'000;
  while (signalWriting.load()) {
    const std::int64_t ended = signalEndedAt.load();
    if (ended != 0 && monotonicNanos() - ended > kOutlived) {
      signalWriting.store(false);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::shared_ptr<MQPTrackManager>& instance() {
  static auto& manager =
      ns::processWide<std::shared_ptr<MQPTrackManager>>(std::make_shared<MQPTrackManager>());
  return manager;
}

// Records the disk refused are kept in memory up to this many; older ones then go.
constexpr std::size_t kMaxKeptRecords = 20;

bool writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::shared_ptr<MQPTrackManager> MQPTrackManager::shared() { return instance(); }

void MQPTrackManager::resetForTesting() {
  auto& manager = instance();
  manager->waitForTasks();
  MQPCrashHandler::stopTrack();
  crashSnapshot.store(nullptr);
  storedBySignal.store(false);
  signalWriting.store(false);
  signalPathHook.store(nullptr);
  manager = std::make_shared<MQPTrackManager>();
}

void MQPTrackManager::setLogProcessor(MQPLogProcessor processor) {
  std::lock_guard lock(lock_);
  processor_ = std::move(processor);
}

void MQPTrackManager::waitForTasks() { tasks_.wait(); }

std::shared_ptr<MQPTrackModel> MQPTrackManager::currentLog() const {
  std::lock_guard lock(recordMutex_);
  return currentLog_ ? std::make_shared<MQPTrackModel>(*currentLog_) : nullptr;
}

std::vector<std::string> MQPTrackManager::uploadTasks() const {
  std::lock_guard lock(lock_);
  return uploadTasks_;
}

void MQPTrackManager::refreshSnapshot() {
  std::unique_ptr<CrashSnapshot> next;
  if (currentLog_) {
    if (auto path = MQPTrackUtil::pathWithFileName(
            MQPTrackUtil::fileNameForLogTime(currentLog_->logTime))) {
      next = std::make_unique<CrashSnapshot>();
      next->path = *path;
      next->tempPath = MQPTrackUtil::temporaryPathFor(
          MQPTrackUtil::fileNameForLogTime(currentLog_->logTime) + ".crash");
      next->prefix = currentLog_->archivePrefix();
      next->errorTrack = currentLog_->errorTrack.value_or("");
    }
  }
  // The one it replaces may be in use by a signal path right now: keep it until capture is off.
  retiredSnapshots_.push_back(std::move(next));
  crashSnapshot.store(retiredSnapshots_.back().get());
}

void MQPTrackManager::closeRecord() {
  currentLog_ = nullptr;
  crashSnapshot.store(nullptr);
}

void MQPTrackManager::transactionWillStart(const std::optional<std::string>& order) {
  {
    std::lock_guard lock(recordMutex_);
    dropRecordStoredBySignal();
    if (currentLog_) return;
    // Capture is off while no record is open, so no signal path still reads old snapshots.
    if (!MQPCrashHandler::isTracking()) retiredSnapshots_.clear();
    removeTemporaryFiles();
    // Records the disk refused before: sent with the other files below.
    writeKeptRecords();
    storedBySignal.store(false);
    currentLog_ = MQPTrackModel::initWithOrderInfo(order);
    refreshSnapshot();
    // Under the record's lock, so a finish on another thread cannot turn capture off after it.
    MQPCrashHandler::beginTrack();
  }
  auto self = std::static_pointer_cast<MQPTrackManager>(shared_from_this());
  tasks_.async(ns::DispatchQueue::global(), [self] { self->uploadLogAll(); });
}

bool MQPTrackManager::transactionDidFinish() {
  // The record is closed here, not later on a queue: a payment started right after this finish
  // opens its own record, which a late close would otherwise throw away.
  std::vector<std::string> stored;
  bool refused = false;
  {
    std::lock_guard lock(recordMutex_);
    dropRecordStoredBySignal();
    stored = writeKeptRecords();
    bool shouldUpload =
        currentLog_ && currentLog_->errorTrack && !currentLog_->errorTrack->empty();
    if (shouldUpload) {
      if (auto name = storeToLocal()) {
        stored.push_back(*name);
      } else {
        refused = true;
      }
    }
    closeRecord();
    MQPCrashHandler::stopTrack();
  }
  if (!stored.empty()) {
    auto self = std::static_pointer_cast<MQPTrackManager>(shared_from_this());
    tasks_.async(ns::DispatchQueue::global(), [self, stored] {
      for (const auto& name : stored) self->uploadLogFile(name);
    });
  }
  return !refused;
}

std::vector<std::string> MQPTrackManager::writeKeptRecords() {
  std::vector<std::string> names;
  auto kept = std::move(keptRecords_);
  keptRecords_.clear();
  for (auto& record : kept) {
    if (auto name = MQPTrackUtil::writeTrackIntoFile(record)) {
      names.push_back(*name);
    } else {
      keptRecords_.push_back(std::move(record));
    }
  }
  return names;
}

void MQPTrackManager::dropRecordStoredBySignal() {
  // The signal path wrote the record with its crash and could not close it itself.
  if (storedBySignal.exchange(false)) closeRecord();
}

void MQPTrackManager::removeTemporaryFiles() {
  auto folder = MQPTrackUtil::trackCachePath();
  if (!folder) return;
  auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(*folder);
  if (!names) return;
  for (const auto& name : *names) {
    if (MQPTrackUtil::isTemporaryFileName(name)) {
      ns::FileManager::defaultManager().removeItemAtPath(*folder + "/" + name);
    }
  }
}

void MQPTrackManager::onTrackBizError(const std::optional<std::string>& code,
                                      const std::optional<std::string>& detail) {
  onErrorTrack(
      std::make_shared<MQPErrorTrack>(MQPErrorTrack::kBizError, code, detail.value_or("")));
}

void MQPTrackManager::onTrackNetError(const std::optional<std::string>& code,
                                      const std::optional<std::string>& detail) {
  onErrorTrack(
      std::make_shared<MQPErrorTrack>(MQPErrorTrack::kNetError, code, detail.value_or("")));
}

void MQPTrackManager::onTrackWarn(const std::optional<std::string>& code,
                                  const std::optional<std::string>& detail) {
  onErrorTrack(std::make_shared<MQPErrorTrack>(MQPErrorTrack::kWarn, code, detail.value_or("")));
}

void MQPTrackManager::onTrackCraError(const std::optional<std::string>& code,
                                      const std::optional<std::string>& detail) {
  std::lock_guard lock(recordMutex_);
  onErrorTrack(std::make_shared<MQPErrorTrack>(MQPErrorTrack::kCrash, code, detail.value_or("")));
  storeToLocal();
}

void MQPTrackManager::onErrorTrack(const std::shared_ptr<MQPErrorTrack>& entry) {
  if (!entry) return;
  std::lock_guard lock(recordMutex_);
  if (!currentLog_) return;
  auto& errors = currentLog_->errorTrack;
  if (errors && !errors->empty()) {
    *errors += "^" + entry->description();
  } else {
    errors = entry->description();
  }
  // Published first, then the signal path looked for: either it reads this entry, or this
  // thread sees it writing and waits.
  refreshSnapshot();
  waitOutSignalPath();
}

std::optional<std::string> MQPTrackManager::storeToLocal() {
  std::lock_guard lock(recordMutex_);
  if (!currentLog_) return std::nullopt;
  auto name = MQPTrackUtil::writeTrackIntoFile(currentLog_);
  if (!name) {
    // Refused (a full disk): kept for the next start or finish instead of being lost.
    keptRecords_.push_back(currentLog_);
    if (keptRecords_.size() > kMaxKeptRecords) keptRecords_.erase(keptRecords_.begin());
  }
  closeRecord();
  return name;
}

void MQPTrackManager::signalPathEnded() { signalEndedAt.store(monotonicNanos()); }

void MQPTrackManager::setSignalPathHookForTesting(void (*hook)()) { signalPathHook.store(hook); }

void MQPTrackManager::writeCrashEntryFromSignal(const char* entry, std::size_t length) {
  signalEndedAt.store(0);
  signalWriting.store(true);
  const CrashSnapshot* snapshot = crashSnapshot.load();
  if (auto hook = signalPathHook.load()) hook();
  if (!snapshot || storedBySignal.load()) return;
  int fd = ::open(snapshot->tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string& errors = snapshot->errorTrack;
  std::size_t total = errors.size() + (errors.empty() ? 0 : 1) + length;
  char header[64] = "errorTrack ";
  std::size_t at = 11;
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + total % 10);
    total /= 10;
  } while (total);
  while (count) header[at++] = digits[--count];
  header[at++] = '\n';
  bool written = writeAll(fd, snapshot->prefix.data(), snapshot->prefix.size()) &&
                 writeAll(fd, header, at) && writeAll(fd, errors.data(), errors.size()) &&
                 (errors.empty() || writeAll(fd, "^", 1)) && writeAll(fd, entry, length) &&
                 writeAll(fd, "\n", 1) && ::fsync(fd) == 0;
  if (::close(fd) != 0) written = false;
  if (!written) {
    // A cut record is no record: the file is not put in place.
    ::unlink(snapshot->tempPath.c_str());
    return;
  }
  if (::rename(snapshot->tempPath.c_str(), snapshot->path.c_str()) == 0) {
    // The record is complete on disk: nothing more is written to it, and the next payment (or
    // finish) closes it.
    storedBySignal.store(true);
    crashSnapshot.store(nullptr);
  }
}

ns::Value MQPTrackManager::uploadRequest(const MQPTrackModel& track) {
  ns::Value proto(
      ns::Dictionary{{"data", ns::Dictionary{{"api_name", "/sdk/log"},
                                             {"api_version", "1.0.0"},
                                             {"params", ns::Dictionary{{"log_v", "1.0"}}}}}});
  auto protoData = ns::JSONSerialization::dataWithJSONObject(proto);
  return ns::Value(
      ns::Dictionary{{"proto_data", ns::Value(protoData.value_or(ns::Data{}))},
                     {"param_data", ns::Value(ns::dataFromString(track.description()))}});
}

void MQPTrackManager::uploadLogAll() {
  auto folder = MQPTrackUtil::trackCachePath();
  if (!folder) return;
  auto names = ns::FileManager::defaultManager().contentsOfDirectoryAtPath(*folder);
  if (!names || names->empty()) return;
  std::sort(names->begin(), names->end());
  for (auto it = names->rbegin(); it != names->rend(); ++it) {
    std::lock_guard lock(lock_);
    // A file being written right now; left-overs go when the next payment starts.
    if (MQPTrackUtil::isTemporaryFileName(*it)) continue;
    if (MQPTrackUtil::isLogFileName(*it)) {
      uploadLogFile(*it);
    } else {
      removeLogFile(*it);
    }
  }
}

void MQPTrackManager::uploadLogFile(const std::string& name) {
  std::lock_guard lock(lock_);
  if (!MQPTrackUtil::isLogFileName(name)) return;
  if (std::find(uploadTasks_.begin(), uploadTasks_.end(), name) != uploadTasks_.end()) return;
  if (uploadTasks_.size() <= 20) {
    // Listed before handing over, so a reply that comes back at once finds it.
    uploadTasks_.push_back(name);
    if (uploadTrack(name)) return;
    uploadTasks_.erase(std::find(uploadTasks_.begin(), uploadTasks_.end(), name));
  }
  removeLogFile(name);
}

bool MQPTrackManager::uploadTrack(const std::string& name) {
  if (!MQPTrackUtil::isLogFileName(name)) return false;
  auto track = MQPTrackUtil::readTrackFromFile(name);
  if (!track) return false;
  if (track->description().empty()) return false;
  MQPLogProcessor processor;
  {
    std::lock_guard lock(lock_);
    processor = processor_;
  }
  if (!processor) return false;
  std::weak_ptr<MQPTrackManager> weak =
      std::static_pointer_cast<MQPTrackManager>(shared_from_this());
  processor(uploadRequest(*track), [weak, name](const ns::Value& reply) {
    if (auto self = weak.lock()) self->removeUploadedFiles(name, reply["result"].boolValue());
  });
  return true;
}

void MQPTrackManager::removeUploadedFiles(const std::string& name, bool succ) {
  std::lock_guard lock(lock_);
  auto it = std::find(uploadTasks_.begin(), uploadTasks_.end(), name);
  if (it != uploadTasks_.end()) uploadTasks_.erase(it);
  if (succ) removeLogFile(name);
}

void MQPTrackManager::removeLogFile(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
  std::lock_guard lock(lock_);
  if (auto path = MQPTrackUtil::pathWithFileName(name)) {
    ns::FileManager::defaultManager().removeItemAtPath(*path);
  }
}
