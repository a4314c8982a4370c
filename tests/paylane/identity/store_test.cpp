/*
 * Tests the store that keeps one dictionary twice, in a keychain item and in a file under the
 * documents folder. Opening compares the two copies and repairs them, with the keychain preferred
 * unless it is missing, unreadable or holds an entry the caller's check rejects. Changes are
 * written out by commit. Tests plant each copy directly, open the store, then read both copies
 * back through the fixture. Planting a keychain copy needs an item to update, so an opening comes
 * first.
 */
#include <gtest/gtest.h>

#include "IdentityFixture.h"
#include "paylane/identity/DVCIDPersistentConf.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/Keychain.h"

namespace identitytest {
namespace {

using StoreTest = IdentityTest;

// An empty check means that entries are not judged one by one.
std::shared_ptr<DVCIDPersistentConf> open(DVCIDPersistentConf::EntryCheck check = {}) {
  return DVCIDPersistentConf::initWithIdentifier(std::string("Kestl"), std::move(check));
}

std::string filePath() { return ns::AppHome::current()->documents() + "/.DVCSystemConfig/Kestl"; }

// Creates the folder itself, so a file can be planted whether or not a store has been opened in
// this home.
void writeFile(const ns::Dictionary& dict) {
  ns::FileManager::defaultManager().createDirectoryAtPath(
      ns::AppHome::current()->documents() + "/.DVCSystemConfig", true);
  ASSERT_TRUE(ns::PropertyList::writeToFile(ns::Value(dict), filePath(), true));
}

TEST_F(StoreTest, FirstOpeningWritesAnEmptyDictionaryToTheKeychain) {
  EXPECT_FALSE(DVCIDPersistentConf::initWithIdentifier(std::nullopt));
  EXPECT_FALSE(DVCIDPersistentConf::initWithIdentifier(std::string()));
  auto store = open();
  ASSERT_TRUE(store);
  EXPECT_EQ(keychainStore(), ns::Value(ns::Dictionary{}));
  EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(
      ns::AppHome::current()->documents() + "/.DVCSystemConfig"));

  store->setObject(ns::Value(ns::Data{1, 2}), "c");
  // Setting nil adds no entry: the dictionary expected below holds just "c".
  store->setObject(ns::Value(), "ignored");
  store->commit();
  const ns::Value expected(ns::Dictionary{{"c", ns::Value(ns::Data{1, 2})}});
  EXPECT_EQ(keychainStore(), expected);
  EXPECT_EQ(fileStore(), expected);
  EXPECT_EQ(open()->objectForKey("c"), ns::Value(ns::Data{1, 2}));
}

TEST_F(StoreTest, CommitWithNothingChangedWritesNothing) {
  auto store = open();
  store->setObject(ns::Value("a"), "k");
  store->commit();
  const auto before = fileSnapshot();
  store->commit();
  // A freshly opened store must also count as unchanged, so opening two equal copies and
  // committing leaves the files alone.
  open()->commit();
  EXPECT_EQ(fileSnapshot(), before);
}

TEST_F(StoreTest, OpeningBringsTheTwoCopiesInLine) {
  enum class Item { absent, dictionary, garbage };
  struct Case {
    const char* name;
    Item item;
    std::optional<ns::Dictionary> file;  // nil: no file
    ns::Dictionary expected;
  };
  const ns::Dictionary a{{"k", ns::Value("a")}};
  const ns::Dictionary b{{"k", ns::Value("b")}};
  const Case cases[] = {
      {"keychain wins over a different file", Item::dictionary, b, a},
      {"file fills a missing keychain item", Item::absent, b, b},
      {"unparsable keychain falls back to the file", Item::garbage, b, b},
      {"unparsable keychain and no file", Item::garbage, std::nullopt, {}},
  };
  // With no generic value set, this query is not tied to one store, so each case starts without
  // leftovers from the one before.
  sec::KeychainQuery all;
  all.itemClass = sec::ItemClass::genericPassword;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sec::Keychain::shared().remove(all);
    ns::FileManager::defaultManager().removeItemAtPath(filePath());
    if (c.item != Item::absent) {
      open();  // creates the item
      if (c.item == Item::dictionary) {
        setKeychainStore(a);
      } else {
        sec::KeychainQuery q = all;
        q.generic = ns::dataFromString("Kestl");
        sec::KeychainAttributes garbage;
        // The item exists and its service is still bytes, but they do not parse, which is a
        // different path from a missing item.
        garbage.service = ns::dataFromString("not a property list");
        ASSERT_EQ(sec::Keychain::shared().update(q, garbage), sec::errSecSuccess);
      }
    }
    // Written after the set-up opening, which would otherwise already have met this file and
    // brought the copies in line before the case begins.
    if (c.file) writeFile(*c.file);
    auto store = open();
    EXPECT_EQ(store->objectForKey("k"), c.expected["k"]);
    EXPECT_EQ(keychainStore(), ns::Value(c.expected));
    // Without a planted file the case checks the keychain copy alone and leaves open whether a
    // file appears.
    if (c.file) {
      EXPECT_EQ(fileStore(), ns::Value(c.expected));
    }
  }
}

TEST_F(StoreTest, AnEntryTheKeychainHoldsInBadFormIsTakenFromTheFile) {
  // Judges just the key "c" and lets other keys pass, so "x" shows that a rejected entry does not
  // cost the keychain its remaining ones.
  auto check = [](const std::string& key, const ns::Value& value) {
    return key != "c" || value == ns::Value("good");
  };
  open();
  setKeychainStore({{"c", ns::Value("tampered")}, {"x", ns::Value(1)}});
  writeFile({{"c", ns::Value("good")}});
  auto store = open(check);
  // The result is merged by entry: "c" comes from the file, while "x", which the file lacks, comes
  // from the keychain.
  EXPECT_EQ(store->objectForKey("c"), ns::Value("good"));
  EXPECT_EQ(store->objectForKey("x"), ns::Value(1));
  EXPECT_EQ(keychainStore()["c"], ns::Value("good"));
  EXPECT_EQ(fileStore()["c"], ns::Value("good"));

  // With no good copy in the file, the keychain's stays (the caller skips it).
  setKeychainStore({{"c", ns::Value("tampered")}});
  writeFile({{"c", ns::Value("also bad")}});
  EXPECT_EQ(open(check)->objectForKey("c"), ns::Value("tampered"));
}

TEST_F(StoreTest, ResetEmptiesAndDeletesTheItem) {
  auto store = open();
  store->setObject(ns::Value("a"), "k");
  store->commit();
  store->reset();
  // The same object must forget its entries too, or a later commit could write them back.
  EXPECT_TRUE(store->objectForKey("k").isNil());
  EXPECT_TRUE(keychainStore().isNil());
}

}  // namespace
}  // namespace identitytest
