/*
 * Exercises ns::UserDefaults against real property list files in a temporary folder. Values go
 * into memory first and reach the file on synchronize; a second store opened on the same path
 * plays the part of a restarted app. Lookups pass from stored values to registered ones, and
 * AppleLanguages is present in every store, which is why the expected counts are one higher than
 * the keys set. The standard store also depends on global state, the current app home and main
 * bundle, which the fixture puts back after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace {

namespace fs = std::filesystem;
using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::UserDefaults;
using ns::Value;

class UserDefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Only the root folder is made here. The "prefs" folder in file_ does not exist yet, so a
    // store has to create it in order to write.
    std::string pattern = (fs::temp_directory_path() / "user_defaults_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    file_ = root_ + "/prefs/app.plist";
  }
  void TearDown() override {
    // Resetting writes pending changes of the standard store, so it has to come before the app
    // home is cleared and the folder is deleted.
    UserDefaults::resetStandardUserDefaults();
    ns::AppHome::setCurrent(nullptr);
    ns::Bundle::setMainBundlePath("");
    ns::Bundle::setPreferredLanguagesProvider(nullptr);
    fs::remove_all(root_);
  }

  // Returns the raw bytes of a file. One that cannot be opened gives an empty string, so callers
  // compare with expected content rather than rely on an error.
  std::string fileText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string root_, file_;
};

TEST_F(UserDefaultsTest, SynchronizedValuesSurviveARestart) {
  Dictionary record{{"reqId", Value("r1")}, {"retryCount", Value(2)}};
  {
    // The inner block ends the store's life before the file is read again. Destruction does not
    // save: "late", set after synchronize, must be missing afterwards.
    UserDefaults defaults(file_);
    EXPECT_TRUE(defaults.setObject(Value(Array{Value(record)}), "SRequestCache"));
    defaults.setBool(true, "ZUNSUSERDAFAULTS_PROTOCOL_AGREE");
    defaults.setDouble(1700000000.5, "rKrMJgyAEbVtSQGi");
    defaults.setObject(Value(Data{1, 2, 3}), "PK_455469921");
    defaults.setObject(Value(ns::Date(1700000000)), "TQRefreshHeaderLastUpdatedTimeKey");
    // Set and removed before any write, so the key must never show up in the file.
    defaults.setObject(Value("gone before the write"), "temporary");
    defaults.removeObjectForKey("temporary");
    EXPECT_TRUE(defaults.synchronize());
    defaults.setObject(Value("never synchronized"), "late");
  }
  // Values come back with their types: data as bytes, the date as a date, and the double with its
  // .5 intact.
  UserDefaults restarted(file_);
  EXPECT_TRUE(restarted.arrayForKey("SRequestCache").isEqual(Value(Array{Value(record)})));
  EXPECT_TRUE(restarted.boolForKey("ZUNSUSERDAFAULTS_PROTOCOL_AGREE"));
  EXPECT_EQ(restarted.doubleForKey("rKrMJgyAEbVtSQGi"), 1700000000.5);
  EXPECT_EQ(restarted.dataForKey("PK_455469921"), (Data{1, 2, 3}));
  EXPECT_EQ(
      restarted.objectForKey("TQRefreshHeaderLastUpdatedTimeKey").asDate()->timeIntervalSince1970(),
      1700000000);
  EXPECT_TRUE(restarted.objectForKey("temporary").isNil());
  EXPECT_TRUE(restarted.objectForKey("late").isNil());
  // The file is an ordinary property list.
  EXPECT_TRUE(
      ns::PropertyList::dictionaryWithContentsOfFile(file_)["ZUNSUSERDAFAULTS_PROTOCOL_AGREE"]
          .isBool());

  // Removing a key and synchronizing removes it from the file too.
  restarted.setObject(Value(), "SRequestCache");
  EXPECT_TRUE(restarted.synchronize());
  EXPECT_TRUE(UserDefaults(file_).objectForKey("SRequestCache").isNil());
}

TEST_F(UserDefaultsTest, RegistrationDomainIsSearchedLastAndNeverWritten) {
  UserDefaults defaults(file_);
  defaults.registerDefaults(
      Dictionary{{"UserAgent", Value("Mozilla/5.0 PaylaneSDK")}, {"count", Value(5)}});
  EXPECT_EQ(defaults.stringForKey("UserAgent"), "Mozilla/5.0 PaylaneSDK");
  defaults.setInteger(7, "count");
  EXPECT_EQ(defaults.integerForKey("count"), 7);
  // Removal affects only the stored 7, so the registered 5 shows through again.
  defaults.removeObjectForKey("count");
  EXPECT_EQ(defaults.integerForKey("count"), 5);
  // A second registration merges with the first: count changes to 6, and UserAgent stays, as the
  // total of three keys shows.
  defaults.registerDefaults(Dictionary{{"count", Value(6)}});
  EXPECT_EQ(defaults.integerForKey("count"), 6);
  EXPECT_EQ(defaults.dictionaryRepresentation().count(), 3u);  // UserAgent, count, AppleLanguages

  // Gives synchronize something to write, so that the search for UserAgent looks at a file with
  // content.
  defaults.setBool(true, "other");
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(fileText(file_).find("UserAgent"), std::string::npos);
  EXPECT_TRUE(UserDefaults(file_).objectForKey("UserAgent").isNil());
}

TEST_F(UserDefaultsTest, TypedGettersTreatWrongTypesAsAbsent) {
  UserDefaults defaults(file_);
  // Text that starts with digits converts as far as it can: "12abc" reads as 12, and as true.
  // "YES" reads as 0 but is still true.
  defaults.setObject(Value("12abc"), "text");
  defaults.setObject(Value("YES"), "yes");
  defaults.setObject(Value(42), "number");
  defaults.setObject(Value(2.5), "real");
  defaults.setObject(Value(true), "flag");
  defaults.setObject(Value(Array{Value(1)}), "list");
  defaults.setObject(Value(Dictionary{{"a", Value(1)}}), "map");
  defaults.setObject(Value(Data{7}), "bytes");

  // One row per key, with the answer of each getter. Scalars convert into one another, so 42 reads
  // as "42" and true as "1", but containers and data give nil, 0 or false through the scalar
  // getters, exactly like a missing key.
  struct Case {
    const char* key;
    std::optional<std::string> string;
    long long integer;
    bool flag;
    double real;
    bool isArray, isDictionary, isData;
  } cases[] = {
      {"text", "12abc", 12, true, 12, false, false, false},
      {"yes", "YES", 0, true, 0, false, false, false},
      {"number", "42", 42, true, 42, false, false, false},
      {"real", "2.5", 2, true, 2.5, false, false, false},
      {"flag", "1", 1, true, 1, false, false, false},
      {"list", std::nullopt, 0, false, 0, true, false, false},
      {"map", std::nullopt, 0, false, 0, false, true, false},
      {"bytes", std::nullopt, 0, false, 0, false, false, true},
      {"missing", std::nullopt, 0, false, 0, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(defaults.stringForKey(c.key), c.string) << c.key;
    EXPECT_EQ(defaults.integerForKey(c.key), c.integer) << c.key;
    EXPECT_EQ(defaults.boolForKey(c.key), c.flag) << c.key;
    EXPECT_EQ(defaults.doubleForKey(c.key), c.real) << c.key;
    EXPECT_EQ(defaults.arrayForKey(c.key).isArray(), c.isArray) << c.key;
    EXPECT_EQ(defaults.dictionaryForKey(c.key).isDictionary(), c.isDictionary) << c.key;
    EXPECT_EQ(defaults.dataForKey(c.key).has_value(), c.isData) << c.key;
  }

  // Values that are not property lists are refused, with a log line, and leave the old value.
  ns::LogCapture logged;
  EXPECT_FALSE(defaults.setObject(Value::null(), "number"));
  // The null sits inside an array, so the check has to look into containers and not only at the
  // outer value.
  EXPECT_FALSE(defaults.setObject(Value(Array{Value(1), Value::null()}), "number"));
  EXPECT_EQ(defaults.integerForKey("number"), 42);
  // One line for each refused call.
  EXPECT_EQ(logged.lines().size(), 2u);
}

TEST_F(UserDefaultsTest, CorruptFileStartsEmptyAndIsKeptAside) {
  // An ofstream does not create folders, and here the broken file must exist before any store is
  // opened.
  fs::create_directories(fs::path(file_).parent_path());
  // The first text breaks off in the middle; the second is complete, but its top level is an
  // array, and a store needs a dictionary. Both count as corrupt.
  for (const std::string& broken :
       {std::string("<plist><dict><key>a</key>"), std::string("<plist><array/></plist>")}) {
    // In the second round this overwrites the good file left by the first, and the new .corrupt
    // copy must replace the older one.
    std::ofstream(file_, std::ios::binary) << broken;
    ns::LogCapture logged;
    UserDefaults defaults(file_);
    EXPECT_TRUE(logged.contains(file_ + ".corrupt")) << testing::PrintToString(logged.lines());
    EXPECT_EQ(defaults.dictionaryRepresentation().count(), 1u);  // only the global AppleLanguages
    EXPECT_EQ(fileText(file_ + ".corrupt"), broken);
    // The broken file is moved rather than copied, so the original name is free for the next
    // write.
    EXPECT_FALSE(fs::exists(file_));
    defaults.setObject(Value("fresh"), "k");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(file_).stringForKey("k"), "fresh");
  }
}

TEST_F(UserDefaultsTest, StandardStoreFollowsTheAppHomeAndBundleIdentifier) {
  // The folder needs an Info.plist because the standard store takes its file name from the bundle
  // identifier, here com.h5shell.game.plist.
  fs::create_directories(root_ + "/bundle");
  Dictionary info{{"CFBundleIdentifier", Value("com.h5shell.game")}};
  ASSERT_TRUE(ns::PropertyList::writeToFile(Value(info), root_ + "/bundle/Info.plist", true));
  ns::Bundle::setMainBundlePath(root_ + "/bundle");
  auto home = std::make_shared<ns::AppHome>(root_ + "/home1");
  ns::AppHome::setCurrent(home);

  auto standard = UserDefaults::standardUserDefaults();
  // Both accessors must return the same object, not two stores over one file.
  EXPECT_EQ(standard, UserDefaults::standard());
  EXPECT_EQ(standard->filePath(), home->preferences() + "/com.h5shell.game.plist");
  standard->setObject(Value("alice"), "TQ_username");
  // A restart: pending changes are written, and the next store reads the file.
  UserDefaults::resetStandardUserDefaults();
  auto again = UserDefaults::standardUserDefaults();
  // The old pointer is still held here, so the new store cannot reuse its address and the
  // comparison is meaningful.
  EXPECT_NE(again, standard);
  EXPECT_EQ(again->stringForKey("TQ_username"), "alice");

  // A reinstall: a new app home has an empty store.
  ns::AppHome::setCurrent(std::make_shared<ns::AppHome>(root_ + "/home2"));
  // No reset is called after the home changes; the next request must notice the new home by itself
  // and open the store there.
  EXPECT_FALSE(UserDefaults::standardUserDefaults()->stringForKey("TQ_username"));

  // AppleLanguages follows the provider's list in its order, without being stored or registered by
  // the test.
  ns::Bundle::setPreferredLanguagesProvider([] { return std::vector<std::string>{"th-TH", "en"}; });
  EXPECT_TRUE(UserDefaults::standardUserDefaults()
                  ->arrayForKey("AppleLanguages")
                  .isEqual(Value(Array{Value("th-TH"), Value("en")})));
}

TEST_F(UserDefaultsTest, ConcurrentUseKeepsEveryWrite) {
  UserDefaults defaults(file_);
  std::vector<std::thread> threads;
  // Four threads write 50 keys each. The thread number is part of the key, so no write replaces
  // another and a lost one shows up in the count.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&defaults, t] {
      for (int i = 0; i < 50; ++i) {
        defaults.setInteger(i, "t" + std::to_string(t) + "_" + std::to_string(i));
        (void)defaults.integerForKey("t0_0");
        // Runs at i = 0, 10, 20, 30 and 40, so files are written while other threads are still
        // changing values.
        if (i % 10 == 0) defaults.synchronize();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Keys set after a thread's last synchronize at 40 may exist only in memory, so one more write
  // is needed once all threads have joined.
  ASSERT_TRUE(defaults.synchronize());
  UserDefaults restarted(file_);
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(restarted.integerForKey("t" + std::to_string(t) + "_49"), 49);
  // 4 times 50 keys plus AppleLanguages makes 201. This covers the keys that the loop above does
  // not read one by one.
  EXPECT_EQ(restarted.dictionaryRepresentation().count(), 4u * 50 + 1);
}

}  // namespace
