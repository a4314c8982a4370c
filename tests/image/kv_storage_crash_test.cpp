// A writer killed at random moments must leave a store that opens, reads back every write it
// acknowledged (the one in flight as either its old or its new value), and holds nothing in its
// folder but the database, value files that rows name, and the trash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "image/TQKVStorage.h"
#include "tests/image/cache_helpers.h"
#include "testing/ForkedChild.h"

namespace {

using cachetest::TempFolder;

constexpr std::uint32_t kKeys = 13;
constexpr int kRounds = 40;

// Every write is numbered; the number alone gives its key, its bytes and where they are kept, so
// the checker needs nothing from the writer but the numbers.
std::string keyFor(std::uint32_t seq) { return "k" + std::to_string(seq * 7 % kKeys); }

ns::Data valueFor(std::uint32_t seq) {
  std::uint32_t x = seq * 2654435761u + 1;
  std::size_t size = seq % 4 == 0 ? 1 + x % 300 : 200 + x % 30000;
  ns::Data data(size);
  for (auto& byte : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<std::uint8_t>(x);
  }
  return data;
}

// Where each write of a key keeps its value, in turn (writes of one key are kKeys apart): inline,
// then a file, overwritten under its own name, then under the other name and back, then inline.
std::optional<std::string> fileFor(std::uint32_t seq) {
  static const char* const kCycle[] = {nullptr, "a-", "a-", "b-", "a-"};
  const char* prefix = kCycle[seq / kKeys % std::size(kCycle)];
  if (!prefix) return std::nullopt;
  return prefix + keyFor(seq);
}

struct Message {
  std::uint32_t seq;
  std::uint32_t acknowledged;  // 0: about to save, 1: saved
};

[[noreturn]] void runWriter(const std::string& path, int fd, std::uint32_t firstSeq) {
  auto storage = TQKVStorage::initWithPath(path, TQKVStorageMode::Mixed);
  if (!storage) _exit(2);
  for (std::uint32_t seq = firstSeq;; ++seq) {
    Message intent{seq, 0};
    testkit::writeAll(fd, &intent, sizeof intent);
    if (!storage->saveItemWithKey(keyFor(seq), valueFor(seq), fileFor(seq), std::nullopt)) _exit(3);
    Message ack{seq, 1};
    testkit::writeAll(fd, &ack, sizeof ack);
  }
}

// Latest acknowledged write per key (absent: none yet), and the write that may have been cut off.
struct Expectation {
  std::map<std::string, std::uint32_t> acknowledged;
  std::optional<std::uint32_t> inFlight;
};

// Runs in a child of its own (the store starts threads; the test process stays free of them so
// that forking the next writer is safe). Answers problems, one a line, then the outcome of the
// write in flight: "new" or "old".
std::string check(const std::string& path, const Expectation& expected) {
  std::string problems;
  auto storage = TQKVStorage::initWithPath(path, TQKVStorageMode::Mixed);
  if (!storage) return "store does not open\n";

  std::vector<std::string> keys;
  for (std::uint32_t k = 0; k < kKeys; k++) keys.push_back("k" + std::to_string(k));
  std::set<std::string> named;
  if (auto infos = storage->getItemInfoForKeys(keys)) {
    for (const auto& info : *infos) {
      if (info.filename) named.insert(*info.filename);
    }
  }
  const std::set<std::string> top{"manifest.sqlite", "manifest.sqlite-shm", "manifest.sqlite-wal",
                                  "data", "trash"};
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    std::string name = entry.path().filename();
    if (!top.count(name)) problems += "unexpected " + name + "\n";
  }
  for (const auto& entry : std::filesystem::directory_iterator(path + "/data")) {
    std::string name = entry.path().filename();
    if (!named.count(name)) problems += "data/" + name + " named by no row\n";
  }
  for (const auto& entry : std::filesystem::directory_iterator(path + "/trash")) {
    if (!entry.is_directory()) problems += "trash holds a file\n";
  }

  std::string outcome = "old";
  std::optional<std::string> flightKey;
  if (expected.inFlight) flightKey = keyFor(*expected.inFlight);
  for (const auto& key : keys) {
    auto value = storage->getItemValueForKey(key);
    auto acked = expected.acknowledged.find(key);
    std::optional<ns::Data> old;
    if (acked != expected.acknowledged.end()) old = valueFor(acked->second);
    if (value == old) continue;
    if (key == flightKey && value == valueFor(*expected.inFlight)) {
      outcome = "new";
      continue;
    }
    problems += key + (value ? " reads back a wrong value\n" : " lost its value\n");
  }
  return problems + outcome;
}

std::string checkInChild(const std::string& path, const Expectation& expected) {
  return testkit::reportFromChild([&] { return check(path, expected); });
}

TEST(KVStorageCrash, KilledWritersLoseNoAcknowledgedWrite) {
  TempFolder folder;
  const std::string path = folder / "store";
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
      runWriter(path, fds[1], nextSeq);
    }
    ::close(fds[1]);

    // Killed at a random moment after its first acknowledged write, however slow its start.
    const auto spell = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(random));
    std::string stream = testkit::drainThenSignal(fds[0], pid, SIGKILL, 2 * sizeof(Message), spell);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself, status " << status;

    expected.inFlight.reset();
    for (std::size_t at = 0; at + sizeof(Message) <= stream.size(); at += sizeof(Message)) {
      Message m;
      std::memcpy(&m, stream.data() + at, sizeof m);
      if (m.acknowledged) {
        expected.acknowledged[keyFor(m.seq)] = m.seq;
        expected.inFlight.reset();
        acknowledgedWrites++;
      } else {
        expected.inFlight = m.seq;
      }
      nextSeq = m.seq + 1;
    }

    std::string report = checkInChild(path, expected);
    ASSERT_TRUE(report == "old" || report == "new") << report;
    if (report == "new") expected.acknowledged[keyFor(*expected.inFlight)] = *expected.inFlight;
  }
  // The kills must have cut into real work, not only into opening the store.
  EXPECT_GT(acknowledgedWrites, static_cast<std::size_t>(kRounds));
}

// A value file write that fails midway (the file size limit reached) keeps the old value under
// the same name readable, not a cut copy of the new one.
TEST(KVStorageCrash, AWriteCutShortKeepsTheOldValue) {
  TempFolder folder;
  const std::string path = folder / "store";
  const ns::Data old(1000, 0x11);
  const ns::Data big(512 * 1024, 0x22);
  // Each step in a child of its own, as above; the size limit applies to the second one only.
  auto save = [&](const ns::Data& value, std::optional<rlim_t> sizeLimit) {
    return testkit::reportFromChild([&] {
      if (sizeLimit) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        const rlimit limit{*sizeLimit, *sizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no size limit");
      }
      auto storage = TQKVStorage::initWithPath(path, TQKVStorageMode::Mixed);
      if (!storage) return std::string("store does not open");
      bool saved = storage->saveItemWithKey("k", value, std::string("v"), std::nullopt);
      return std::string(saved ? "saved" : "refused");
    });
  };
  ASSERT_EQ(save(old, std::nullopt), "saved");
  EXPECT_EQ(save(big, 128 * 1024), "refused");
  std::string readBack = testkit::reportFromChild([&] {
    auto storage = TQKVStorage::initWithPath(path, TQKVStorageMode::Mixed);
    auto value = storage ? storage->getItemValueForKey("k") : std::nullopt;
    if (!value) return std::string("lost");
    if (*value == old) return std::string("old");
    return "changed, " + std::to_string(value->size()) + " bytes";
  });
  EXPECT_EQ(readBack, "old");
}

}  // namespace
