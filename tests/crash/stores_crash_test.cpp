// Every store that must outlive a crash, under one harness: a forked writer makes numbered writes
// and is killed at a random moment, then a separate process opens the store and reads every key.
// Each acknowledged write must read back (the one in flight as its old or its new value), and the
// stores that heal at open must leave no temporary files behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "gamesdk/SRequestCacheManager.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/MQPTrackModel.h"
#include "paylane/pay/MQPTrackUtil.h"
#include "paylane/security/ASSLogger.h"
#include "paylane/security/ASSStorageAccesser.h"
#include "paylane/security/ASSStorageModel.h"
#include "platform/device/DeviceHome.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "testing/ForkedChild.h"

namespace {

namespace fs = std::filesystem;
using Text = std::optional<std::string>;

constexpr int kRounds = 25;

// One store as a process sees it; made in the writer and again in the checker.
class Store {
 public:
  virtual ~Store() = default;
  // True once the store acknowledges the write; nullopt deletes the key.
  virtual bool write(const std::string& key, const Text& value) = 0;
  virtual Text read(const std::string& key) = 0;
};

struct Case {
  const char* name;
  // Writes cycle over this many keys; 0: every write has a key of its own (logs).
  std::uint32_t keys;
  bool removes;
  int signal;
  // The folder whose temporary files opening the store clears ("" when it clears them later).
  std::string healedFolder;
  std::function<std::unique_ptr<Store>(bool writer, std::uint32_t firstSeq)> open;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string keyFor(const Case& c, std::uint32_t seq) {
  return "k" + std::to_string(c.keys ? seq * 7 % c.keys : seq);
}

// Letters and digits only, so that every store (log lines, records) keeps it as it is.
Text valueFor(const Case& c, std::uint32_t seq) {
  if (c.removes && seq % 5 == 3) return std::nullopt;
  std::string value = "v" + std::to_string(seq) + "x";
  value.append(seq * 37 % 90, static_cast<char>('a' + seq % 26));
  return value;
}

// The writer's and the checker's process: app home and device home in the test's folder.
void enterHomes(const std::string& root) {
  ns::AppHome::setCurrent(std::make_shared<ns::AppHome>(root + "/app"));
  dev::DeviceHome::setCurrent(std::make_shared<dev::DeviceHome>(root + "/device"));
}

class DefaultsStore : public Store {
 public:
  bool write(const std::string& key, const Text& value) override {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    if (value)
      defaults->setObject(ns::Value(*value), key);
    else
      defaults->removeObjectForKey(key);
    return defaults->synchronize();
  }
  Text read(const std::string& key) override {
    return ns::UserDefaults::standardUserDefaults()->stringForKey(key);
  }
};

class KeychainStore : public Store {
 public:
  static sec::KeychainQuery query(const std::string& key) {
    sec::KeychainQuery q;
    q.itemClass = sec::ItemClass::genericPassword;
    q.service = std::string("crash");
    q.account = key;
    return q;
  }
  bool write(const std::string& key, const Text& value) override {
    auto& keychain = sec::Keychain::shared();
    if (!value) {
      sec::OSStatus status = keychain.remove(query(key));
      return status == sec::errSecSuccess || status == sec::errSecItemNotFound;
    }
    sec::KeychainAttributes change;
    change.valueData = ns::Data(value->begin(), value->end());
    sec::OSStatus status = keychain.update(query(key), change);
    if (status != sec::errSecItemNotFound) return status == sec::errSecSuccess;
    sec::KeychainAttributes item = change;
    item.itemClass = sec::ItemClass::genericPassword;
    item.service = std::string("crash");
    item.account = key;
    return keychain.add(item) == sec::errSecSuccess;
  }
  Text read(const std::string& key) override {
    sec::KeychainQuery q = query(key);
    q.returnData = true;
    std::vector<sec::KeychainAttributes> found;
    if (sec::Keychain::shared().copyMatching(q, &found) != sec::errSecSuccess) return std::nullopt;
    const ns::Data& data = *found.at(0).valueData;
    return std::string(data.begin(), data.end());
  }
};

class PasteboardStore : public Store {
 public:
  bool write(const std::string& key, const Text& value) override {
    if (!value) {
      dev::Pasteboard::removePasteboardWithName(key);
    } else {
      dev::Pasteboard::pasteboardWithName(key, true)->setString(*value);
    }
    return true;
  }
  Text read(const std::string& key) override {
    auto board = dev::Pasteboard::pasteboardWithName(key, false);
    return board ? board->string() : std::nullopt;
  }
};

// The security SDK's enciphered keychain items, the token among them.
class TokenStore : public Store {
 public:
  bool write(const std::string& key, const Text& value) override {
    switch (index(key)) {
      case 0: {
        auto model = std::make_shared<ASSStorageModel>();
        model->pldid = "pldid";
        model->localToken = value;
        ASSStorageAccesser::saveStorageModel(model);
        break;
      }
      case 1:
        ASSStorageAccesser::saveTrustData(value);
        break;
      case 2:
        ASSStorageAccesser::saveGID(value);
        break;
      default:
        ASSStorageAccesser::saveCurrentLoginTime(value);
    }
    return true;
  }
  Text read(const std::string& key) override {
    switch (index(key)) {
      case 0: {
        auto model = ASSStorageAccesser::loadStorageModelFromKeychain();
        return model ? model->localToken : std::nullopt;
      }
      case 1:
        return ASSStorageAccesser::loadTrustData();
      case 2:
        return ASSStorageAccesser::loadGID();
      default:
        return ASSStorageAccesser::loadLastLoginTime();
    }
  }

 private:
  static int index(const std::string& key) { return std::stoi(key.substr(1)); }
};

class RetryQueueStore : public Store {
 public:
  RetryQueueStore() { SRequestCacheManager::getInstance()->reloadRequestCaches(); }
  bool write(const std::string& key, const Text& value) override {
    auto manager = SRequestCacheManager::getInstance();
    if (!value) {
      manager->removeRequestCacheByIdentifier(key);
      return true;
    }
    auto record = std::make_shared<SRequestCache>();
    record->setIdentifier(key);
    record->setUrl("http://127.0.0.1:9/report/" + key);
    record->setMethod(SRequest::POST);
    record->setParams(ns::Dictionary{{"value", *value}});
    manager->addRequestCache(record);
    return true;
  }
  Text read(const std::string& key) override {
    for (const auto& record : SRequestCacheManager::getInstance()->requestCaches()) {
      if (record->identifier() != key) continue;
      const ns::Value* value = record->params().find("value");
      if (value && value->isString()) return *value->asString();
    }
    return std::nullopt;
  }
};

// The security SDK's error log: a line per write, in day files of at most 150 lines.
class ErrorLogStore : public Store {
 public:
  bool write(const std::string& key, const Text& value) override {
    const int seq = std::stoi(key.substr(1));
    const std::string file = "ASSErrorLog" + std::to_string(20250101 + seq / 150) + ".log";
    ASSLogger::sharedInstance()->addLogWithMessage(key + "=" + value.value_or(""), file);
    return true;
  }
  Text read(const std::string& key) override {
    if (lines_.empty()) {
      auto folder = ASSLogger::logFolder();
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(*folder, ec)) {
        // The day files only: a temporary file left by the kill is not part of the log.
        if (entry.path().filename().string().rfind("ASSErrorLog", 0) != 0) continue;
        auto data = ns::FileManager::defaultManager().contentsAtPath(entry.path().string());
        std::stringstream text(std::string(data->begin(), data->end()));
        // "time,message,info,bundle;" per line.
        for (std::string line; std::getline(text, line, ';');) {
          auto comma = line.find(',');
          auto equals = line.find('=', comma);
          auto end = line.find(',', equals);
          if (comma == std::string::npos || equals == std::string::npos) continue;
          lines_[line.substr(comma + 1, equals - comma - 1)] =
              line.substr(equals + 1, end - equals - 1);
        }
      }
    }
    auto found = lines_.find(key);
    return found == lines_.end() ? std::nullopt : Text(found->second);
  }

 private:
  std::map<std::string, std::string> lines_;
};

// The payment log's records: a write is a whole payment (`perEntry` false: the record is stored
// when it finishes) or one error entry of a payment that runs until the process crashes
// (`perEntry` true: the crash capture stores it).
class PaymentLogStore : public Store {
 public:
  PaymentLogStore(bool writer, bool perEntry, std::uint32_t firstSeq) : perEntry_(perEntry) {
    if (!writer) return;
    // Record files are named after the record's start to the millisecond: a distinct time each
    // (two payments started in one millisecond would share a file).
    clock_ = ns::ManualClock::install(wallFor(firstSeq));
    // The gateway never takes a log, so every record stays on disk.
    MQPTrackManager::shared()->setLogProcessor(
        [](const ns::Value&, std::function<void(const ns::Value&)> callback) {
          callback(ns::Value(ns::Dictionary{{"result", false}}));
        });
    if (perEntry_) MQPTrackManager::shared()->transactionWillStart("out_trade_no=crash");
  }
  bool write(const std::string& key, const Text& value) override {
    auto manager = MQPTrackManager::shared();
    if (!perEntry_) {
      clock_->setWallTime(wallFor(std::stoul(key.substr(1))));
      manager->transactionWillStart("out_trade_no=" + key);
    }
    manager->onTrackBizError(key, value);
    // A whole payment counts once its record is stored; an entry of the running one once taken.
    return perEntry_ || manager->transactionDidFinish();
  }
  Text read(const std::string& key) override {
    if (!scanned_) {
      scanned_ = true;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(*MQPTrackUtil::trackCachePath(), ec)) {
        const std::string name = entry.path().filename();
        if (!MQPTrackUtil::isLogFileName(name)) continue;
        auto record = MQPTrackUtil::readTrackFromFile(name);
        if (!record || !record->errorTrack) continue;
        // "type,code,detail,-" per entry, joined by "^".
        std::stringstream entries(*record->errorTrack);
        for (std::string item; std::getline(entries, item, '^');) {
          std::stringstream fields(item);
          std::string type, code, detail;
          std::getline(fields, type, ',');
          std::getline(fields, code, ',');
          std::getline(fields, detail, ',');
          if (type == "ex") entries_[code] = detail;
        }
      }
    }
    auto found = entries_.find(key);
    return found == entries_.end() ? std::nullopt : Text(found->second);
  }

 private:
  static ns::WallTime wallFor(std::uint64_t seq) {
    // 10 ms apart: the time text is cut to the millisecond from a double.
    return ns::WallTime(std::chrono::hours(24 * 20089)) + std::chrono::milliseconds(10 * seq);
  }
  bool perEntry_;
  bool scanned_ = false;
  std::shared_ptr<ns::ManualClock> clock_;
  std::map<std::string, std::string> entries_;
};

template <class T>
std::function<std::unique_ptr<Store>(bool, std::uint32_t)> plain() {
  return [](bool, std::uint32_t) { return std::make_unique<T>(); };
}

const Case kCases[] = {
    {"UserDefaults", 11, true, SIGKILL, "app/Library/Preferences", plain<DefaultsStore>()},
    {"Keychain", 9, true, SIGKILL, "device/Keychains", plain<KeychainStore>()},
    {"Pasteboards", 5, true, SIGKILL, "device/Pasteboards", plain<PasteboardStore>()},
    {"SecurityToken", 4, false, SIGKILL, "device/Keychains", plain<TokenStore>()},
    {"SecurityErrorLog", 0, false, SIGKILL, "", plain<ErrorLogStore>()},
    {"RetryQueue", 7, true, SIGKILL, "app/Library/Preferences", plain<RetryQueueStore>()},
    {"PaymentLog", 0, false, SIGKILL, "",
     [](bool writer, std::uint32_t first) {
       return std::make_unique<PaymentLogStore>(writer, false, first);
     }},
    // Sent like a crash: the capture writes the open record before the process dies.
    {"PaymentCrashRecord", 0, false, SIGABRT, "",
     [](bool writer, std::uint32_t first) {
       return std::make_unique<PaymentLogStore>(writer, true, first);
     }},
};

// The writer's exit status when the store refused a write (a full disk, say).
constexpr int kRefused = 3;

struct Message {
  std::uint32_t seq;
  std::uint32_t acknowledged;  // 0: about to write, 1: written
};

[[noreturn]] void runWriter(const Case& c, const std::string& root, int fd, std::uint32_t first) {
  enterHomes(root);
  auto store = c.open(true, first);
  for (std::uint32_t seq = first;; ++seq) {
    Message intent{seq, 0};
    testkit::writeAll(fd, &intent, sizeof intent);
    if (!store->write(keyFor(c, seq), valueFor(c, seq))) _exit(kRefused);
    Message ack{seq, 1};
    testkit::writeAll(fd, &ack, sizeof ack);
  }
}

// Latest acknowledged value per key written so far, and the write that may have been cut off.
struct Expectation {
  std::map<std::string, Text> acknowledged;
  std::optional<std::uint32_t> inFlight;
};

// Problems, one a line, then whether the write in flight landed: "new" or "old".
std::string check(const Case& c, const std::string& root, const Expectation& expected) {
  enterHomes(root);
  auto store = c.open(false, 0);
  std::string problems;
  std::string outcome = "old";
  std::optional<std::string> flightKey;
  if (expected.inFlight) flightKey = keyFor(c, *expected.inFlight);
  std::vector<std::string> keys;
  for (std::uint32_t k = 0; k < c.keys; k++) keys.push_back("k" + std::to_string(k));
  if (!c.keys) {
    for (const auto& [key, value] : expected.acknowledged) keys.push_back(key);
    if (flightKey) keys.push_back(*flightKey);
  }
  for (const auto& key : keys) {
    Text value = store->read(key);
    auto acked = expected.acknowledged.find(key);
    Text old = acked == expected.acknowledged.end() ? std::nullopt : acked->second;
    if (value == old) continue;
    if (key == flightKey && value == valueFor(c, *expected.inFlight)) {
      outcome = "new";
      continue;
    }
    problems += key + (value ? " reads back a wrong value\n" : " lost its value\n");
  }
  if (!c.healedFolder.empty()) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root + "/" + c.healedFolder, ec)) {
      std::string name = entry.path().filename();
      if (name.front() == '.') problems += c.healedFolder + "/" + name + " was left behind\n";
    }
  }
  return problems + outcome;
}

// In a child of its own: the stores start threads, and the test process stays free of them so
// that forking the next writer is safe.
std::string checkInChild(const Case& c, const std::string& root, const Expectation& expected) {
  return testkit::reportFromChild([&] { return check(c, root, expected); });
}

// Waits for the writer to die of the signal; one that lingers (a crash capture that hangs) is
// killed and reported.
int reap(pid_t pid) {
  int status = 0;
  for (int waited = 0; waited < 3000; waited++) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ADD_FAILURE() << "the writer did not die of its signal within 30 s";
  return status;
}

class StoreCrash : public ::testing::TestWithParam<Case> {};

TEST_P(StoreCrash, KilledWritersLoseNoAcknowledgedWrite) {
  const Case& c = GetParam();
#if defined(__SANITIZE_THREAD__)
  // The crash capture symbolises through a pipe, whose bookkeeping in the thread checker
  // allocates inside the signal handler and is reported as a signal-unsafe call.
  if (c.signal != SIGKILL) GTEST_SKIP() << "the thread checker tracks pipes by allocating";
#endif
  std::string pattern = (fs::temp_directory_path() / "stores-crash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string root = pattern;
  std::random_device device;
  const unsigned seed = device();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  Expectation expected;
  std::uint32_t nextSeq = 1;
  std::size_t acknowledgedWrites = 0;
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      runWriter(c, root, fds[1], nextSeq);
    }
    ::close(fds[1]);

    // Killed at a random moment after its first acknowledged write.
    const auto spell = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 80)(random));
    std::string stream =
        testkit::drainThenSignal(fds[0], pid, c.signal, 2 * sizeof(Message), spell);
    ::close(fds[0]);
    int status = reap(pid);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kRefused)
        << "the store refused a write: is the disk full?";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
        << "the writer stopped by itself, status " << status;

    expected.inFlight.reset();
    for (std::size_t at = 0; at + sizeof(Message) <= stream.size(); at += sizeof(Message)) {
      Message m;
      std::memcpy(&m, stream.data() + at, sizeof m);
      if (m.acknowledged) {
        expected.acknowledged[keyFor(c, m.seq)] = valueFor(c, m.seq);
        expected.inFlight.reset();
        acknowledgedWrites++;
      } else {
        expected.inFlight = m.seq;
      }
      nextSeq = m.seq + 1;
    }

    std::string report = checkInChild(c, root, expected);
    ASSERT_TRUE(report == "old" || report == "new") << report;
    if (report == "new") {
      expected.acknowledged[keyFor(c, *expected.inFlight)] = valueFor(c, *expected.inFlight);
    }
  }
  // The kills must have cut into real work, not only into opening the store.
  EXPECT_GE(acknowledgedWrites, static_cast<std::size_t>(kRounds));
  std::error_code ec;
  fs::remove_all(root, ec);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreCrash, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
