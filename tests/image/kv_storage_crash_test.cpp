// A writer killed at random moments, or at each step of a write, must leave a store that opens,
// reads back every write it acknowledged (the one in flight as either its old or its new value,
// each with its own extended data), and holds nothing in its folder but the database, value files
// that rows name at their recorded size, and the trash.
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
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <vector>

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

// Some writes carry extended data, some not, so that a value paired with another write's extended
// data shows.
std::optional<ns::Data> extendedFor(std::uint32_t seq) {
  if (seq % 3 == 0) return std::nullopt;
  return ns::dataFromString("x" + std::to_string(seq));
}

// Some writes remove their key instead.
bool removes(std::uint32_t seq) { return seq % 9 == 4; }

// A key as it reads back: value and extended data (both absent: no item).
struct Stored {
  std::optional<ns::Data> value;
  std::optional<ns::Data> extended;
  bool operator==(const Stored&) const = default;
};

Stored storedBy(std::uint32_t seq) {
  if (removes(seq)) return {};
  return {valueFor(seq), extendedFor(seq)};
}

Stored readBack(TQKVStorage& storage, const std::string& key) {
  auto item = storage.getItemForKey(key);
  if (!item) return {};
  return {item->value, item->extendedData};
}

// Files in the data folder that no row names, rows whose file is missing or of another length,
// and anything else in the store's folder; one a line.
std::string folderProblems(TQKVStorage& storage, const std::vector<std::string>& keys) {
  const std::string& path = storage.path();
  std::string problems;
  std::map<std::string, std::int32_t> named;
  if (auto infos = storage.getItemInfoForKeys(keys)) {
    for (const auto& info : *infos) {
      if (info.filename) named[*info.filename] = info.size;
    }
  }
  const std::set<std::string> top{"manifest.sqlite", "manifest.sqlite-shm", "manifest.sqlite-wal",
                                  "lock", "data", "trash"};
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    std::string name = entry.path().filename();
    if (!top.count(name)) problems += "unexpected " + name + "\n";
  }
  std::set<std::string> present;
  for (const auto& entry : std::filesystem::directory_iterator(path + "/data")) {
    std::string name = entry.path().filename();
    present.insert(name);
    auto row = named.find(name);
    if (row == named.end()) {
      problems += "data/" + name + " named by no row\n";
    } else if (entry.file_size() != static_cast<std::uintmax_t>(row->second)) {
      problems += "data/" + name + " holds " + std::to_string(entry.file_size()) + " bytes, its row " +
                  std::to_string(row->second) + "\n";
    }
  }
  for (const auto& [name, size] : named) {
    if (!present.count(name)) problems += "a row names data/" + name + ", which is missing\n";
  }
  for (const auto& entry : std::filesystem::directory_iterator(path + "/trash")) {
    if (!entry.is_directory()) problems += "trash holds a file\n";
  }
  return problems;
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
    bool done = removes(seq) ? storage->removeItemForKey(keyFor(seq))
                             : storage->saveItemWithKey(keyFor(seq), valueFor(seq), fileFor(seq),
                                                        extendedFor(seq));
    if (!done) _exit(3);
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
  auto storage = TQKVStorage::initWithPath(path, TQKVStorageMode::Mixed);
  if (!storage) return "store does not open\n";

  std::vector<std::string> keys;
  for (std::uint32_t k = 0; k < kKeys; k++) keys.push_back("k" + std::to_string(k));
  // Before any read: opening alone must have left the folder in order.
  std::string problems = folderProblems(*storage, keys);

  std::string outcome = "old";
  std::optional<std::string> flightKey;
  if (expected.inFlight) flightKey = keyFor(*expected.inFlight);
  for (const auto& key : keys) {
    Stored stored = readBack(*storage, key);
    auto acked = expected.acknowledged.find(key);
    Stored old = acked == expected.acknowledged.end() ? Stored{} : storedBy(acked->second);
    if (stored == old) continue;
    if (key == flightKey && stored == storedBy(*expected.inFlight)) {
      outcome = "new";
      continue;
    }
    problems += key + (stored.value ? " reads back a wrong value or extended data\n" : " lost its value\n");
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

// One side of an overwrite: where the value lives and what extended data it carries.
struct Side {
  const char* file;      // nullptr: inline
  const char* extended;  // nullptr: none
  std::size_t size;
  std::uint8_t fill;

  Stored stored() const {
    std::optional<ns::Data> ext;
    if (extended) ext = ns::dataFromString(extended);
    return {ns::Data(size, fill), ext};
  }
  bool save(TQKVStorage& storage, const std::string& key) const {
    std::optional<std::string> name;
    if (file) name = file;
    return storage.saveItemWithKey(key, ns::Data(size, fill), name, stored().extended);
  }
};

struct KilledStep {
  const char* name;
  Side before;
  std::optional<Side> after;  // none: the key is removed
};

void PrintTo(const KilledStep& c, std::ostream* os) { *os << c.name; }

// The steps each kind of write goes through, all of which the kills must reach.
std::vector<std::string> stepsOf(const KilledStep& c) {
  if (!c.after) return {"row removed"};
  if (!c.after->file) return {"row written"};
  return {"temporary file written", "value file in place", "row written"};
}

const KilledStep kKilledSteps[] = {
    {"FileGainsExtendedDataUnderItsName", {"v", nullptr, 500, 1}, Side{"v", "new ext", 700, 2}},
    {"FileLosesExtendedDataUnderItsName", {"v", "old ext", 500, 1}, Side{"v", nullptr, 700, 2}},
    {"FileOfTheSameLengthUnderItsName", {"v", "old ext", 500, 1}, Side{"v", "new ext", 500, 2}},
    {"FileToAnotherName", {"v", nullptr, 500, 1}, Side{"w", "new ext", 700, 2}},
    {"InlineToFile", {nullptr, "old ext", 50, 1}, Side{"v", nullptr, 700, 2}},
    {"FileToInline", {"v", nullptr, 500, 1}, Side{nullptr, "new ext", 50, 2}},
    {"FileRemoved", {"v", "old ext", 500, 1}, std::nullopt},
};

class KVStorageKilledStep : public ::testing::TestWithParam<KilledStep> {};

// A writer killed right after each step of an overwrite or a removal leaves the key whole: its
// old value with its old extended data, or the new with the new (a removal may also leave it
// absent). A neighbour's value stays, and opening the store tidies the folder.
TEST_P(KVStorageKilledStep, LeavesTheKeyOldOrNewWhole) {
  const KilledStep& c = GetParam();
  const Side neighbour{"n", "neighbour ext", 300, 9};
  for (const std::string& step : stepsOf(c)) {
    SCOPED_TRACE("killed after " + step);
    TempFolder folder;
    const std::string path = folder / "store";
    ASSERT_EQ(testkit::reportFromChild([&] {
                auto storage = TQKVStorage::initWithPath(path, TQKVStorageMode::Mixed);
                bool saved = storage && c.before.save(*storage, "k") && neighbour.save(*storage, "n");
                return std::string(saved ? "saved" : "refused");
              }),
              "saved");

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto storage = TQKVStorage::initWithPath(path, TQKVStorageMode::Mixed);
      if (!storage) _exit(2);
      storage->setStepHook([&](std::string_view done) {
        if (done == step) ::raise(SIGKILL);
      });
      bool ok = c.after ? c.after->save(*storage, "k") : storage->removeItemForKey("k");
      _exit(ok ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the step was never reached, status " << status;

    std::string report = testkit::reportFromChild([&] {
      auto storage = TQKVStorage::initWithPath(path, TQKVStorageMode::Mixed);
      if (!storage) return std::string("store does not open");
      std::string problems = folderProblems(*storage, {"k", "n"});
      if (readBack(*storage, "n") != neighbour.stored()) problems += "the neighbour changed\n";
      Stored k = readBack(*storage, "k");
      Stored old = c.before.stored();
      Stored fresh = c.after ? c.after->stored() : Stored{};
      if (k == old) return problems + "old";
      if (k == fresh) return problems + "new";
      if (!k.value) return problems + "lost";
      auto describe = [&](const std::optional<ns::Data>& part, const std::optional<ns::Data>& a,
                          const std::optional<ns::Data>& b) {
        return std::string(part == a ? "old" : part == b ? "new" : "other");
      };
      return problems + "torn: " + describe(k.value, old.value, fresh.value) + " value, " +
             describe(k.extended, old.extended, fresh.extended) + " extended data";
    });
    EXPECT_TRUE(report == "old" || report == "new") << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, KVStorageKilledStep, ::testing::ValuesIn(kKilledSteps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
