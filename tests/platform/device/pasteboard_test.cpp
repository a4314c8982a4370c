/*
 * Exercises the pasteboard class against temporary device folders. The fixture sets up the homes
 * and collects reported problems, and the tests then write through one board object and read back
 * through another. Calling resetForTesting() stands for a process restart: it drops the boards
 * held in memory, so a later lookup can only succeed from what is on disk. Named boards are
 * expected to live as files shared by the apps of one device, while the general board exists in
 * memory alone.
 */
#include "platform/device/Pasteboard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/device/DeviceHome.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "testing/TestHomes.h"

namespace {

namespace fs = std::filesystem;
using dev::Pasteboard;
using ns::dataFromString;

// The handler captures this fixture, so TearDown clears it before the fixture goes away; otherwise
// a later report would write into a destroyed vector.
class PasteboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Pasteboard::setProblemHandler(
        [this](const std::string& problem) { problems.push_back(problem); });
  }
  void TearDown() override { Pasteboard::setProblemHandler(nullptr); }

  // Dereferences the listing without a check, so the pasteboard folder must be readable when this
  // is called.
  std::vector<std::string> filesInFolder() const {
    return *ns::FileManager::defaultManager().contentsOfDirectoryAtPath(
        homes.device()->pasteboardFolder());
  }

  h5test::TestHomes homes;
  // Messages in the order they were reported. Tests that expect no trouble check at the end that
  // this is still empty.
  std::vector<std::string> problems;
};

// The second argument decides whether a missing board is made. An empty name gives null even when
// making is allowed, and repeated lookups give the same object, not an equal copy.
TEST_F(PasteboardTest, NamedPasteboardsAreMadeOnlyWhenAskedTo) {
  EXPECT_EQ(Pasteboard::pasteboardWithName("com.DVCID.0", false), nullptr);
  EXPECT_EQ(Pasteboard::pasteboardWithName("", true), nullptr);
  auto made = Pasteboard::pasteboardWithName("com.DVCID.0", true);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name(), "com.DVCID.0");
  EXPECT_EQ(made->numberOfItems(), 0u);
  EXPECT_FALSE(made->persistent());
  EXPECT_EQ(Pasteboard::pasteboardWithName("com.DVCID.0", false), made);
  EXPECT_EQ(Pasteboard::pasteboardWithName("com.DVCID.0", true), made);

  // Gives the board some content first, so that the removal has something to delete and the empty
  // folder checked below means something.
  made->setData(dataFromString("v"), "com.DVCID");
  Pasteboard::removePasteboardWithName("com.DVCID.0");
  EXPECT_EQ(Pasteboard::pasteboardWithName("com.DVCID.0", false), nullptr);
  EXPECT_TRUE(filesInFolder().empty());
  // A removed pasteboard still held reads empty and does not come back by being written.
  EXPECT_FALSE(made->dataForPasteboardType("com.DVCID"));
  // The held object outlives its removal, and writing to it must not bring the name back.
  made->setString("late");
  EXPECT_EQ(Pasteboard::pasteboardWithName("com.DVCID.0", false), nullptr);
  // Made again, it starts empty.
  auto again = Pasteboard::pasteboardWithName("com.DVCID.0", true);
  EXPECT_NE(again, made);
  EXPECT_EQ(again->numberOfItems(), 0u);
  Pasteboard::removePasteboardWithName("never-made");  // harmless
  EXPECT_TRUE(problems.empty());
}

TEST_F(PasteboardTest, ItemsAndTypes) {
  auto board = Pasteboard::pasteboardWithName("items", true);
  EXPECT_FALSE(board->string());
  board->setString("账号：甲\n乙");
  EXPECT_EQ(board->string(), "账号：甲\n乙");
  EXPECT_EQ(board->pasteboardTypes(), std::vector<std::string>{Pasteboard::kTextType});

  // Includes a zero byte and 0xff, so storage that treats the data as a C string or as UTF-8 text
  // would fail the comparison.
  ns::Data binary = {0, 1, 0xff};
  board->setData(binary, "K_1427156438");  // replaces the text
  EXPECT_FALSE(board->string());
  EXPECT_EQ(board->dataForPasteboardType("K_1427156438"), binary);
  EXPECT_FALSE(board->dataForPasteboardType("other"));

  // Adds one item holding two types, not two items: the count goes from 1 to 2, and both "a" and
  // "b" sit in items()[1].
  board->addItems({{{"a", dataFromString("1")}, {"b", dataFromString("2")}}});
  EXPECT_EQ(board->numberOfItems(), 2u);
  // Typed reads look at the first item only.
  EXPECT_FALSE(board->dataForPasteboardType("a"));
  EXPECT_EQ(board->items()[1].at("b"), dataFromString("2"));
  board->setItems({});
  EXPECT_EQ(board->numberOfItems(), 0u);
  // Each of the four writes counts once: setString, setData, addItems and setItems, where even
  // emptying the board is a change. Reads do not count.
  EXPECT_EQ(board->changeCount(), 4);
}

TEST_F(PasteboardTest, SurvivesARestartAndIsSharedByAppsOfTheDevice) {
  // Kept so that the test can switch back to the first app after acting as the second.
  auto first = ns::AppHome::current();
  auto board = Pasteboard::pasteboardWithName("com.DVCID.7", true);
  board->setPersistent(true);
  // The type "x" carries empty data on purpose. Below it must come back as an empty value, which
  // is different from the type being absent.
  board->setItems({{{"com.DVCID", dataFromString("archive")}, {"x", {}}},
                   {{Pasteboard::kTextType, dataFromString("second")}}});

  // A second app on the device, in a fresh process: nothing of the first is in memory.
  homes.use(homes.secondApp());
  Pasteboard::resetForTesting();
  auto seen = Pasteboard::pasteboardWithName("com.DVCID.7", false);
  ASSERT_TRUE(seen);
  // A different object proves that the content was loaded again and not taken from the board still
  // held here.
  EXPECT_NE(seen, board);
  EXPECT_TRUE(seen->persistent());
  EXPECT_EQ(seen->changeCount(), 2);
  ASSERT_EQ(seen->numberOfItems(), 2u);
  EXPECT_EQ(seen->dataForPasteboardType("com.DVCID"), dataFromString("archive"));
  EXPECT_EQ(seen->dataForPasteboardType("x"), ns::Data{});
  EXPECT_EQ(seen->items()[1].at(Pasteboard::kTextType), dataFromString("second"));

  // Its write is seen by the first app, and survives a reinstall of it.
  seen->setString("from the second app");
  homes.use(first);
  // This object was made before the second app wrote, so the new text can only come from the
  // shared storage and not from what the object held earlier.
  EXPECT_EQ(board->string(), "from the second app");
  homes.reinstall();
  Pasteboard::resetForTesting();
  EXPECT_EQ(Pasteboard::pasteboardWithName("com.DVCID.7", false)->string(), "from the second app");
  EXPECT_TRUE(problems.empty());
}

TEST_F(PasteboardTest, AnotherDeviceHasItsOwnPasteboards) {
  Pasteboard::pasteboardWithName("shared", true)->setString("device one");
  // Constructing a second set of homes is enough to switch the current device. No reset happens in
  // between, so the board of the first device, still in memory, must not answer for the same name
  // here.
  h5test::TestHomes otherDevice;
  EXPECT_EQ(Pasteboard::pasteboardWithName("shared", false), nullptr);
}

TEST_F(PasteboardTest, NamesNeverLeaveThePasteboardFolder) {
  // Both long names exceed the 200-byte limit on file names checked below and differ only in their
  // last character, so plainly cutting them off would put two boards in one file.
  std::string longName(300, 'n');
  const std::vector<std::string> names = {"../escape", "..",   ".",      "a/b",         "/abs",
                                          "x%2Fy",     "名字", longName, longName + "2"};
  // All boards are written before the first is read back. Each value contains its own name, so two
  // names sharing a file would show up as a wrong value as well as a missing file.
  for (const auto& name : names) {
    Pasteboard::pasteboardWithName(name, true)->setString("value of " + name);
  }
  Pasteboard::resetForTesting();
  for (const auto& name : names) {
    auto board = Pasteboard::pasteboardWithName(name, false);
    ASSERT_TRUE(board) << name;
    EXPECT_EQ(board->string(), "value of " + name);
  }
  auto files = filesInFolder();
  EXPECT_EQ(files.size(), names.size());
  for (const auto& file : files) {
    EXPECT_LE(file.size(), 200u);
    EXPECT_EQ(file.find('/'), std::string::npos);
  }
  // Nothing was written outside the folder.
  EXPECT_EQ(*ns::FileManager::defaultManager().contentsOfDirectoryAtPath(homes.device()->root()),
            (std::vector<std::string>{"Pasteboards"}));
}

TEST_F(PasteboardTest, ADamagedFileReadsAsEmptyAndIsReported) {
  auto board = Pasteboard::pasteboardWithName("slot", true);
  board->setData(dataFromString("good"), "t");
  std::string file = homes.device()->pasteboardFolder() + "/" + filesInFolder().front();
  auto& fm = ns::FileManager::defaultManager();
  // The damaged variants are made from a real file, so each differs from a valid one in a single
  // respect.
  ns::Data valid = *fm.contentsAtPath(file);

  ns::Data truncated(valid.begin(), valid.end() - 1);
  ns::Data trailing = valid;
  trailing.push_back(0);
  ns::Data hugeCount = valid;
  // The offset counts back from the end over the type "t" and the value "good", so changing either
  // one in this test moves the byte.
  hugeCount[hugeCount.size() - 18] = 0xff;  // the item count's high byte
  ns::Data otherName = valid;
  // Only a letter's case changes and the length stays the same, so the reader has to compare the
  // stored name with the one asked for.
  otherName[9] = 'S';  // the name stored inside: "Slot"
  struct Case {
    const char* label;
    ns::Data bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", dataFromString("not a pasteboard at all")},
      {"truncated", truncated},
      {"trailing", trailing},
      {"item count", hugeCount},
      {"other name", otherName},
  };
  // Every round clears the earlier reports, damages the file and resets, so the board is read
  // afresh from the bad bytes. The lookup still finds it although making is not allowed, because
  // the file exists.
  for (const auto& c : cases) {
    problems.clear();
    ASSERT_TRUE(fm.writeToFile(file, c.bytes, true));
    Pasteboard::resetForTesting();
    auto reopened = Pasteboard::pasteboardWithName("slot", false);
    ASSERT_TRUE(reopened) << c.label;
    EXPECT_EQ(reopened->numberOfItems(), 0u) << c.label;
    EXPECT_FALSE(reopened->dataForPasteboardType("t")) << c.label;
    ASSERT_EQ(problems.size(), 1u) << c.label;  // told once, not on every read
    EXPECT_NE(problems[0].find("slot"), std::string::npos) << problems[0];
    // A write replaces the damaged file.
    reopened->setData(dataFromString("mended"), "t");
    Pasteboard::resetForTesting();
    EXPECT_EQ(Pasteboard::pasteboardWithName("slot", false)->dataForPasteboardType("t"),
              dataFromString("mended"))
        << c.label;
  }
  // No reset comes before this read, so a board already looked up must notice that its file has
  // changed underneath it.
  ASSERT_TRUE(fm.writeToFile(file, valid, true));
  EXPECT_EQ(Pasteboard::pasteboardWithName("slot", false)->dataForPasteboardType("t"),
            dataFromString("good"));
}

TEST_F(PasteboardTest, GeneralPasteboardStaysInMemory) {
  auto general = Pasteboard::generalPasteboard();
  EXPECT_EQ(Pasteboard::generalPasteboard(), general);
  EXPECT_FALSE(general->string());
  general->setString("复制成功");
  EXPECT_EQ(Pasteboard::generalPasteboard()->string(), "复制成功");
  // The folder stays empty after a write to the general board, which is why the reset below loses
  // the text.
  EXPECT_TRUE(filesInFolder().empty());
  Pasteboard::resetForTesting();
  EXPECT_FALSE(Pasteboard::generalPasteboard()->string());
}

}  // namespace
