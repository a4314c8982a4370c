/*
 * Exercises a keychain that keeps its items in a JSON file, through add, copyMatching, update and
 * remove and the status codes they return. The KeychainTest fixture supplies a fresh temporary
 * folder and a Keychain on a file inside it. Small helpers build items and queries and reduce a
 * lookup to one string, so that stored secrets can be compared in a single line. Several tests
 * open another Keychain on the same path to see what reached the disk, not what one object
 * remembers. The last test changes static state, the current device home and the shared keychain,
 * and has to reset both before it ends.
 */
#include "platform/security/Keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/device/DeviceHome.h"

namespace {

namespace fs = std::filesystem;
using namespace sec;

// Owns a uniquely named folder and deletes it with its contents on destruction, so what a test
// writes inside does not reach the next one.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in the buffer it is given, so the pattern must end
    // with them and be writable. It returns that same buffer, which path_ copies before pattern
    // goes away.
    std::string pattern = (fs::temp_directory_path() / "keychain_test.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file, so the next statement can already read the text. An existing file is overwritten.
  std::ofstream(path, std::ios::binary) << text;
}

// Leaves the access group and accessibility unset, so the keychain has to fill them in; the first
// test checks the values it picks.
KeychainAttributes password(std::string service, std::string account, std::string secret) {
  KeychainAttributes item;
  item.itemClass = ItemClass::genericPassword;
  item.service = std::move(service);
  item.account = std::move(account);
  item.valueData = ns::dataFromString(secret);
  return item;
}

// A nullopt argument leaves that field out of the query, so it does not narrow the search:
// lookup("svc", nullopt) finds both alice and bob.
KeychainQuery lookup(std::optional<std::string> service, std::optional<std::string> account) {
  KeychainQuery query;
  query.itemClass = ItemClass::genericPassword;
  // The query's service can hold text or bytes, so the optional text is unwrapped before it is
  // assigned; the account is plain optional text and moves over whole.
  if (service) query.service = *service;
  query.account = std::move(account);
  return query;
}

std::string secretOf(Keychain& keychain, KeychainQuery query) {
  query.returnData = true;
  std::vector<KeychainAttributes> results;
  if (keychain.copyMatching(query, &results) != errSecSuccess) return "<none>";
  return ns::stringFromData(results.at(0).valueData.value());
}

// GoogleTest builds a new fixture object for each test. The member order matters: file_ needs
// dir_, and keychain_ needs file_. Destruction runs the other way, so the folder goes last.
class KeychainTest : public testing::Test {
 protected:
  TempDir dir_;
  fs::path file_ = dir_ / "keychain.json";
  Keychain keychain_{file_.string(), "TEAM.com.example.game"};
};

// The steps build on each other: each expectation depends on what the earlier calls left in the
// store, so moving one changes the results after it.
TEST_F(KeychainTest, AddCopyUpdateDeleteAnswerTheStatusCodes) {
  EXPECT_EQ(keychain_.add(password("svc", "alice", "one")), errSecSuccess);
  EXPECT_EQ(keychain_.add(password("svc", "alice", "two")), errSecDuplicateItem);
  EXPECT_EQ(keychain_.add(password("svc", "bob", "three")), errSecSuccess);
  // Another access group makes another item, even with the same service and account.
  KeychainAttributes otherGroup = password("svc", "alice", "four");
  otherGroup.accessGroup = "TEAM.shared";
  EXPECT_EQ(keychain_.add(otherGroup), errSecSuccess);

  // Still "one": the refused second add must not have overwritten the secret.
  EXPECT_EQ(secretOf(keychain_, lookup("svc", "alice")), "one");
  EXPECT_EQ(secretOf(keychain_, lookup("svc", "carol")), "<none>");
  // Without a results vector the call answers by status alone, which serves as a test for
  // existence.
  EXPECT_EQ(keychain_.copyMatching(lookup("svc", "carol")), errSecItemNotFound);

  // Match all, with attributes and data: the visible items in the order they were added.
  KeychainQuery all = lookup("svc", std::nullopt);
  all.matchLimit = MatchLimit::all;
  all.returnAttributes = true;
  all.returnData = true;
  std::vector<KeychainAttributes> results;
  ASSERT_EQ(keychain_.copyMatching(all, &results), errSecSuccess);
  ASSERT_EQ(results.size(), 2u);  // the shared group's item is not this app's
  EXPECT_EQ(results[0].account, "alice");
  EXPECT_EQ(results[1].account, "bob");
  EXPECT_EQ(results[1].accessGroup, "TEAM.com.example.game");
  EXPECT_EQ(results[1].accessible, Accessibility::whenUnlocked);
  EXPECT_EQ(ns::stringFromData(*results[1].valueData), "three");
  // Attributes without data, and a match limit of one.
  all.returnData = false;
  all.matchLimit = MatchLimit::one;
  ASSERT_EQ(keychain_.copyMatching(all, &results), errSecSuccess);
  // The vector still held two results from the previous call. A size of 1 shows that copyMatching
  // replaces its contents and does not append.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].valueData);
  EXPECT_EQ(std::get<std::string>(*results[0].service), "svc");

  // An update names just the fields to change; the query picks the item. Service and account stay
  // unset here, so the item keeps its key and is found again under the same lookup.
  KeychainAttributes newSecret;
  newSecret.valueData = ns::dataFromString("uno");
  newSecret.accessible = Accessibility::whenUnlockedThisDeviceOnly;
  EXPECT_EQ(keychain_.update(lookup("svc", "alice"), newSecret), errSecSuccess);
  EXPECT_EQ(secretOf(keychain_, lookup("svc", "alice")), "uno");
  EXPECT_EQ(keychain_.update(lookup("svc", "carol"), newSecret), errSecItemNotFound);
  // Renaming bob to alice would make two equal keys: refused, nothing changed.
  KeychainAttributes rename;
  rename.account = "alice";
  EXPECT_EQ(keychain_.update(lookup("svc", "bob"), rename), errSecDuplicateItem);
  EXPECT_EQ(secretOf(keychain_, lookup("svc", "bob")), "three");

  EXPECT_EQ(keychain_.remove(lookup("svc", "alice")), errSecSuccess);
  // The item alice in TEAM.shared still exists, yet the answer is not found: a query without a
  // group does not reach a group that this keychain was not given.
  EXPECT_EQ(keychain_.remove(lookup("svc", "alice")), errSecItemNotFound);
  EXPECT_EQ(secretOf(keychain_, lookup("svc", "bob")), "three");
  // The shared group's item is reached when the query names the group.
  KeychainQuery shared = lookup("svc", "alice");
  shared.accessGroup = "TEAM.shared";
  EXPECT_EQ(secretOf(keychain_, shared), "four");
  // Once the group is declared shared, the plain lookup reaches it too. This app's own alice was
  // removed above, so "four" can only come from the shared group.
  keychain_.setSharedAccessGroups({"TEAM.shared"});
  EXPECT_EQ(secretOf(keychain_, lookup("svc", "alice")), "four");
}

TEST_F(KeychainTest, RefusesMalformedRequests) {
  KeychainAttributes noClass = password("svc", "a", "x");
  noClass.itemClass.reset();
  KeychainQuery queryWithoutClass = lookup("svc", "a");
  queryWithoutClass.itemClass.reset();
  KeychainAttributes classChange;
  // This is the class the item already has. The update is refused all the same, because naming a
  // class is not allowed even when nothing would change.
  classChange.itemClass = ItemClass::genericPassword;
  // The byte 0xff does not occur in valid UTF-8, so this account cannot be stored as text.
  KeychainAttributes badText = password("svc", "\xff\xfe", "x");
  // Must come before the cases: the updates need an existing item, so that errSecParam is about
  // the request and not about a missing target.
  ASSERT_EQ(keychain_.add(password("svc", "a", "x")), errSecSuccess);

  struct Case {
    const char* what;
    OSStatus status;
  };
  // The calls run in order while the array is built; the loop below only compares the statuses.
  // Afterwards the old secret and a count of one item show that no refused call left a trace.
  const Case cases[] = {
      {"add without class", keychain_.add(noClass)},
      {"copy without class", keychain_.copyMatching(queryWithoutClass)},
      {"update without class", keychain_.update(queryWithoutClass, password("", "", "y"))},
      {"delete without class", keychain_.remove(queryWithoutClass)},
      {"update changing the class", keychain_.update(lookup("svc", "a"), classChange)},
      {"update with nothing to change", keychain_.update(lookup("svc", "a"), {})},
      {"text that is not UTF-8", keychain_.add(badText)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, errSecParam) << c.what;
  EXPECT_EQ(secretOf(keychain_, lookup("svc", "a")), "x");
  KeychainQuery everything = lookup(std::nullopt, std::nullopt);
  everything.matchLimit = MatchLimit::all;
  everything.returnAttributes = true;
  std::vector<KeychainAttributes> results;
  keychain_.copyMatching(everything, &results);
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(KeychainTest, ServiceMayHoldBytesAndItemsMayBeFoundByGenericAttribute) {
  const ns::Data plist = ns::dataFromString("<?xml version=\"1.0\"?><plist><dict/></plist>");
  KeychainAttributes store;
  store.itemClass = ItemClass::genericPassword;
  store.generic = ns::dataFromString("Kestl");
  store.service = plist;
  store.account = "";
  store.label = "";
  store.description = "";
  // Set but empty, which differs from leaving the value unset.
  store.valueData = ns::Data{};
  ASSERT_EQ(keychain_.add(store), errSecSuccess);

  KeychainQuery byGeneric;
  byGeneric.itemClass = ItemClass::genericPassword;
  byGeneric.generic = ns::dataFromString("Kestl");
  byGeneric.returnAttributes = true;
  std::vector<KeychainAttributes> results;
  ASSERT_EQ(keychain_.copyMatching(byGeneric, &results), errSecSuccess);
  ASSERT_EQ(results.size(), 1u);
  // The service comes back as bytes because it was added as bytes; the kind is kept along with the
  // content.
  ASSERT_TRUE(std::holds_alternative<ns::Data>(*results[0].service));
  EXPECT_EQ(std::get<ns::Data>(*results[0].service), plist);
  EXPECT_EQ(results[0].generic, ns::dataFromString("Kestl"));

  // The same bytes as text name the same item.
  KeychainAttributes sameAsText = store;
  // Uniqueness goes by the content of the service, not by whether it is held as text or bytes.
  // Otherwise this add would create a second item.
  sameAsText.service = ns::stringFromData(plist);
  EXPECT_EQ(keychain_.add(sameAsText), errSecDuplicateItem);

  // Unset service and account count as empty, both in keys and in queries.
  KeychainAttributes bare;
  bare.itemClass = ItemClass::genericPassword;
  bare.account = "bundleSeedID";
  ASSERT_EQ(keychain_.add(bare), errSecSuccess);
  EXPECT_EQ(keychain_.copyMatching(lookup("", "bundleSeedID")), errSecSuccess);
  bare.service = std::string();
  EXPECT_EQ(keychain_.add(bare), errSecDuplicateItem);
}

TEST_F(KeychainTest, PersistsAcrossARestartInAPrivateFile) {
  KeychainAttributes item = password("com.example", "dev", "36-char-id");
  // These bytes are awkward for a text format: 0x00 ends a C string and 0xff is not valid UTF-8.
  // They come back intact only if the file stores them encoded.
  item.generic = ns::Data{0x00, 0xff, 0x10};
  item.service = ns::Data{0x01, 0x02};
  item.accessible = Accessibility::afterFirstUnlockThisDeviceOnly;
  item.label = "标签";
  ASSERT_EQ(keychain_.add(item), errSecSuccess);

  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type. 0600 means that the owner may read
  // and write, and group and others have no access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A new object on the same path has nothing in memory, so what it returns must have come from
  // the file.
  Keychain restarted(file_.string(), "TEAM.com.example.game");
  KeychainQuery query;
  query.itemClass = ItemClass::genericPassword;
  query.account = "dev";
  query.returnAttributes = true;
  query.returnData = true;
  std::vector<KeychainAttributes> results;
  ASSERT_EQ(restarted.copyMatching(query, &results), errSecSuccess);
  const KeychainAttributes& back = results.at(0);
  EXPECT_EQ(back.service, item.service);
  EXPECT_EQ(back.generic, item.generic);
  EXPECT_EQ(back.accessible, item.accessible);
  EXPECT_EQ(back.label, item.label);
  EXPECT_EQ(back.accessGroup, "TEAM.com.example.game");
  EXPECT_EQ(back.valueData, item.valueData);

  // A change made through one object is seen by the other (two apps on one device).
  EXPECT_EQ(restarted.remove(lookup(std::nullopt, "dev")), errSecSuccess);
  // keychain_ added the item itself, so a copy remembered in memory would still find it. The
  // expected answer requires looking at the file again.
  EXPECT_EQ(keychain_.copyMatching(lookup(std::nullopt, "dev")), errSecItemNotFound);
  // Only the keychain file is left: no temporary files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(KeychainTest, ACorruptFileIsReportedAndKeptAside) {
  // Each text fails at a different point: broken JSON, an array in place of an object, a number
  // where the account should be text, data that does not decode, and a format number that is not
  // accepted.
  const std::string cases[] = {
      "{\"format\":1,\"items\":[{\"class\":\"genericPassword\",\"acc",  // cut short
      "[1, 2, 3]",
      "{\"format\":1,\"items\":[{\"class\":\"genericPassword\",\"account\":7}]}",
      "{\"format\":1,\"items\":[{\"class\":\"genericPassword\",\"data\":\"not base64!\"}]}",
      "{\"format\":2,\"items\":[]}",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i]);
    TempDir dir;
    const fs::path file = dir / "keychain.json";
    writeText(file, cases[i]);
    Keychain keychain(file.string());

    testing::internal::CaptureStderr();
    EXPECT_EQ(keychain.copyMatching(lookup(std::nullopt, std::nullopt)), errSecItemNotFound);
    // Asked twice on purpose: the log check below expects the damage to be reported for the first
    // read and not again for the second.
    EXPECT_EQ(keychain.copyMatching(lookup(std::nullopt, std::nullopt)), errSecItemNotFound);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("corrupt"), std::string::npos) << log;
    // The first and last position of the word are equal only if it occurs exactly once; the check
    // above has ruled out that it is absent.
    EXPECT_EQ(log.find("corrupt"), log.rfind("corrupt")) << "reported once: " << log;
    EXPECT_EQ(readText(file), cases[i]) << "reading does not touch the file";

    testing::internal::CaptureStderr();
    EXPECT_EQ(keychain.add(password("s", "a", "fresh")), errSecSuccess);
    testing::internal::GetCapturedStderr();
    // The first write is what moves the damaged file aside, byte for byte; the new item then goes
    // into a fresh keychain.json.
    EXPECT_EQ(readText(dir / "keychain.json.corrupt"), cases[i]);
    EXPECT_EQ(secretOf(keychain, lookup("s", "a")), "fresh");
    // secretOf takes a non-const reference, which a temporary Keychain cannot bind to.
    // Dereferencing the unique_ptr gives an lvalue that lives until the end of the statement.
    EXPECT_EQ(secretOf(*std::make_unique<Keychain>(file.string()), lookup("s", "a")), "fresh");
  }

  // A second corrupt file does not replace the first one kept aside.
  writeText(file_, "first");
  testing::internal::CaptureStderr();
  keychain_.add(password("s", "a", "1"));
  // Overwrites the file behind the back of keychain_, which has just saved a good one. The next
  // add has to notice the new content, and since the name ending in .corrupt is taken, it uses
  // .corrupt.1.
  writeText(file_, "second");
  keychain_.add(password("s", "b", "2"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(readText(dir_ / "keychain.json.corrupt"), "first");
  EXPECT_EQ(readText(dir_ / "keychain.json.corrupt.1"), "second");
}

TEST_F(KeychainTest, InjectedFailuresLeaveTheStoreAlone) {
  ASSERT_EQ(keychain_.add(password("s", "a", "kept")), errSecSuccess);
  keychain_.setFailureForTesting(KeychainOperation::write, errSecInteractionNotAllowed);
  EXPECT_EQ(keychain_.add(password("s", "b", "x")), errSecInteractionNotAllowed);
  // These attributes include a class, which update otherwise refuses with errSecParam. The
  // injected status is expected instead, so it takes precedence over that check.
  EXPECT_EQ(keychain_.update(lookup("s", "a"), password("s", "a", "changed")),
            errSecInteractionNotAllowed);
  EXPECT_EQ(keychain_.remove(lookup("s", "a")), errSecInteractionNotAllowed);
  EXPECT_EQ(secretOf(keychain_, lookup("s", "a")), "kept");
  keychain_.setFailureForTesting(KeychainOperation::read, errSecAuthFailed);
  EXPECT_EQ(keychain_.copyMatching(lookup("s", "a")), errSecAuthFailed);
  // Setting errSecSuccess clears an injected failure. Reads and writes are set separately, which
  // is why the lookup above still found "kept" while writes were failing.
  keychain_.setFailureForTesting(KeychainOperation::read, errSecSuccess);
  keychain_.setFailureForTesting(KeychainOperation::write, errSecSuccess);
  EXPECT_EQ(keychain_.add(password("s", "b", "x")), errSecSuccess);

  // Files that cannot be written or read give errors, never success.
  Keychain unwritable("/proc/self/no-such-folder/keychain.json");
  // Here the parent is keychain.json itself, a regular file written by the adds above. The path
  // can never lead to a store, so reading gives an error too, not "not found".
  Keychain underAFile((dir_ / "keychain.json" / "nested").string());
  testing::internal::CaptureStderr();
  EXPECT_EQ(unwritable.add(password("s", "a", "x")), errSecIO);
  EXPECT_EQ(unwritable.copyMatching(lookup("s", "a")), errSecItemNotFound);
  EXPECT_EQ(underAFile.add(password("s", "a", "x")), errSecNotAvailable);
  EXPECT_EQ(underAFile.copyMatching(lookup("s", "a")), errSecNotAvailable);
  testing::internal::GetCapturedStderr();
}

TEST_F(KeychainTest, ConcurrentWritersLoseNothing) {
  // Two app objects on the same file, four threads each.
  Keychain secondApp(file_.string(), "TEAM.com.example.game");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference, which holds because the threads are joined before those objects go
    // away.
    threads.emplace_back([&, t] {
      Keychain& keychain = t % 2 ? keychain_ : secondApp;
      for (int i = 0; i < 10; ++i) {
        // Accounts such as "3-7" are unique per thread and round, so a duplicate status cannot
        // occur; 8 threads times 10 items make the 80 expected below. Odd threads use keychain_,
        // even ones secondApp.
        const std::string account = std::to_string(t) + "-" + std::to_string(i);
        ASSERT_EQ(keychain.add(password("svc", account, account)), errSecSuccess);
        ASSERT_EQ(secretOf(keychain, lookup("svc", account)), account);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Keychain restarted(file_.string());
  KeychainQuery all = lookup("svc", std::nullopt);
  all.matchLimit = MatchLimit::all;
  all.returnAttributes = true;
  std::vector<KeychainAttributes> results;
  ASSERT_EQ(restarted.copyMatching(all, &results), errSecSuccess);
  EXPECT_EQ(results.size(), 80u);
}

TEST(SharedKeychain, LivesInTheDeviceHomeUnlessSetUpElsewhere) {
  TempDir dir;
  auto home = std::make_shared<dev::DeviceHome>((dir / "device").string());
  dev::DeviceHome::setCurrent(home);
  Keychain::setUpShared("", "TEAM.app");
  Keychain& shared = Keychain::shared();
  // The path is expected inside the keychain folder of the device home that was made current
  // above.
  EXPECT_EQ(shared.filePath(), home->keychainFolder() + "/keychain.json");
  ASSERT_EQ(shared.add(password("svc", "a", "x")), errSecSuccess);
  EXPECT_TRUE(fs::exists(shared.filePath()));
  EXPECT_EQ(secretOf(*std::make_unique<Keychain>(shared.filePath()), lookup("svc", "a")), "x");

  // Another device: the shared keychain follows it.
  auto otherHome = std::make_shared<dev::DeviceHome>((dir / "other").string());
  dev::DeviceHome::setCurrent(otherHome);
  // The same reference now looks in the other device's folder, so the path has to be worked out at
  // the time of use and not fixed during setup.
  EXPECT_EQ(shared.copyMatching(lookup("svc", "a")), errSecItemNotFound);

  Keychain::setUpShared((dir / "chosen.json").string());
  // The reference obtained before the second setup is still used, so setUpShared must reconfigure
  // the existing object and not replace it.
  ASSERT_EQ(shared.add(password("svc", "a", "y")), errSecSuccess);
  EXPECT_TRUE(fs::exists(dir / "chosen.json"));
  // The static state would otherwise still name a folder that TempDir is about to delete, and
  // later tests would inherit it.
  Keychain::setUpShared("");
  dev::DeviceHome::setCurrent(nullptr);
}

}  // namespace
