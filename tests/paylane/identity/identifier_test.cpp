/*
 * Follows the device identifier through the places that keep it: the app's local dictionary, the
 * pasteboard slots shared between apps, the keychain and file stores, and older places still read.
 * DVCDevice is the facade over DVCIDCommonUDID, which looks in the local dictionary and then the
 * slots; DVCIDMain is the engine, which searches the stores and old places and makes a new record
 * when they hold nothing usable. Time, UUID and random field are fixed, so a new identifier is
 * predictable. Caches last for a process, so a test that changes stored data must start a new
 * process or reset the cache before asking again.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "IdentityFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/identity/DVCIDCommonUDID.h"
#include "paylane/identity/DVCIDHelper.h"
#include "paylane/identity/DVCIDMain.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

namespace identitytest {
namespace {

// What the engine makes from the fixture's fixed time, UUID and initial random field; any other
// random field gives a different text.
constexpr const char* kFixedId = "X14QABI0VngDAEXVgzwFTBYB";

using IdentifierTest = IdentityTest;

// Opens the sealed record in the keychain and returns it as identifier text. The result is empty
// when there is no record, and a readable phrase when the record cannot be opened, so a failed
// comparison shows which of the two happened.
std::string storedIdentifier() {
  const ns::Value store = IdentityTest::keychainStore();
  const ns::Data* packed = store["c"].asData();
  if (!packed) return {};
  const auto record = DVCIDHelper().dePack(*packed);
  return record ? ns::base64::encode(*record) : "does not open";
}

TEST_F(IdentifierTest, FirstRunMakesStoresAndPublishesThenStaysStill) {
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);

  EXPECT_EQ(storedIdentifier(), kFixedId);
  EXPECT_EQ(fileStore(), keychainStore());
  const ns::Value local = localDictionary();
  EXPECT_EQ(local["DVCID"], ns::Value(kFixedId));
  EXPECT_TRUE(local["DVCID_appUID"].isString());
  EXPECT_EQ(local["DVCID_createdTS"].asDate(), ns::Date(kFixedTime));
  EXPECT_EQ(local["DVCID_slot"], ns::Value("com.DVCID.0"));
  // The slot gets a full copy of the local dictionary, including the name of the slot itself.
  EXPECT_EQ(slot(0), local);
  EXPECT_TRUE(slot(1).isNil());
  // Passing false looks the pasteboard up without creating it, so the check cannot satisfy itself.
  const auto marker = dev::Pasteboard::pasteboardWithName("D_518825059", false);
  ASSERT_TRUE(marker);
  EXPECT_TRUE(marker->persistent());

  // Later calls, in this process and the next, read without writing anything.
  const auto before = fileSnapshot();
  // An identifier made again by mistake would now differ from kFixedId; most tests below change
  // the random field for this reason.
  setRandom(0x99999999);
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  newProcess();
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  // The snapshot includes modification times, so even rewriting the same content would show.
  EXPECT_EQ(fileSnapshot(), before);
}

TEST_F(IdentifierTest, ReinstallKeepsTheIdentifier) {
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  setRandom(0x99999999);
  randomUuids();

  // The slots still carry it: the new install adopts it and publishes in the next free slot.
  homes.reinstall();
  newProcess();
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  // Slot 0 still holds the entry of the earlier install, so the next free one is taken.
  EXPECT_EQ(localDictionary()["DVCID_slot"], ns::Value("com.DVCID.1"));

  // Without any slot the keychain alone brings it back.
  for (int i = 0; i < 2; ++i)
    dev::Pasteboard::removePasteboardWithName("com.DVCID." + std::to_string(i));
  // Both slots are gone and the reinstall drops the app's own data, which leaves the keychain as
  // the source.
  homes.reinstall();
  newProcess();
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  EXPECT_EQ(storedIdentifier(), kFixedId);
}

TEST_F(IdentifierTest, TwoAppsShareThroughTheSlots) {
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  setRandom(0x99999999);
  randomUuids();
  // Kept so that the test can return to the first app's home after visiting the second.
  const auto first = homes.app();
  switchTo(homes.secondApp());
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  EXPECT_EQ(localDictionary()["DVCID_slot"], ns::Value("com.DVCID.1"));
  EXPECT_EQ(slot(1)["DVCID"], ns::Value(kFixedId));
  // Each app publishes under its own app id while the identifier is shared; without random UUIDs
  // the two ids would be equal.
  EXPECT_NE(slot(1)["DVCID_appUID"], slot(0)["DVCID_appUID"]);
  switchTo(first);
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
}

TEST_F(IdentifierTest, TheMostFrequentSlotIdentifierWins) {
  const std::string a = identifierWithRandom(0xA);
  const std::string b = identifierWithRandom(0xB);
  // The minority identifier sits in the first slot, so taking the first one found would give the
  // wrong answer: b has one vote, a has three.
  putSlot(0, ns::Dictionary{{"DVCID", ns::Value(b)}, {"DVCID_appUID", ns::Value("app-b")}});
  for (int i = 1; i <= 3; ++i) {
    putSlot(i, ns::Dictionary{{"DVCID", ns::Value(a)}, {"DVCID_appUID", ns::Value("app-a")}});
  }
  // An entry without an identifier has no vote, and since slot 4 is free before it, it plays no
  // part in publishing either.
  putSlot(5, ns::Dictionary{{"DVCID_appUID", ns::Value("no id")}});
  EXPECT_EQ(DVCDevice::dvcid(), a);
  EXPECT_EQ(localDictionary()["DVCID_slot"], ns::Value("com.DVCID.4"));
  EXPECT_EQ(slot(4)["DVCID"], ns::Value(a));
  EXPECT_TRUE(keychainStore()["c"].isNil()) << "an adopted identifier leaves the engine alone";
}

TEST_F(IdentifierTest, MalformedSlotsAndTamperedStoresLeaveTheGoodIdentifier) {
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  const auto first = homes.app();
  // Taken before the keychain is altered, to compare with after the repair.
  const ns::Value goodStore = keychainStore();

  // Another app writes junk: the same malformed text twice, a tampered identifier twice, a number.
  std::string tampered = kFixedId;
  // Changing one character keeps the length and the Base64 alphabet, so the text is refused for
  // its content and not for its form.
  tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
  putSlot(1, ns::Dictionary{{"DVCID", ns::Value("not an identifier")}});
  putSlot(2, ns::Dictionary{{"DVCID", ns::Value("not an identifier")}});
  putSlot(3, ns::Dictionary{{"DVCID", ns::Value(tampered)}});
  // Each junk text now appears twice and the good identifier once, in slot 0; counting before
  // checking would let junk win.
  putSlot(4, ns::Dictionary{{"DVCID", ns::Value(tampered)}});
  putSlot(5, ns::Dictionary{{"DVCID", ns::Value(42)}});
  dev::Pasteboard::pasteboardWithName("com.DVCID.6", true)->setData(ns::Data{1, 2, 3}, "com.DVCID");
  // And the keychain's copy of the stored record is altered.
  ns::Data packed = *keychainStore()["c"].asData();
  // One flipped bit in the sealed bytes is enough to make the record unusable.
  packed[20] ^= 0x40;
  setKeychainStore({{"c", ns::Value(packed)}});

  setRandom(0x99999999);
  randomUuids();
  switchTo(homes.secondApp());
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  // It published over the first junk slot; the good slot and the stores are as they were.
  EXPECT_EQ(slot(0)["DVCID"], ns::Value(kFixedId));
  EXPECT_EQ(slot(1)["DVCID"], ns::Value(kFixedId));

  // The file belongs to the first app's home, so the engine must run there to find the good copy.
  switchTo(first);
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  // The engine itself finds the good copy in the file and repairs the keychain.
  EXPECT_EQ(DVCIDMain().value(), kFixedId);
  EXPECT_EQ(keychainStore(), goodStore);

  // A local dictionary whose identifier is junk counts as having none: the slots answer.
  ns::Dictionary local = *localDictionary().asDictionary();
  // The junk replaces the local identifier, and removing the slot name makes the app look for a
  // slot again.
  local.setObject("DVCID", ns::Value(tampered));
  local.removeObjectForKey("DVCID_slot");
  ns::UserDefaults::standard()->setObject(ns::Value(local), "DVCID");
  newProcess();
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  // It publishes in the first junk slot, without the junk.
  EXPECT_EQ(localDictionary()["DVCID_slot"], ns::Value("com.DVCID.2"));
  // The junk is removed but the identifier found in the slots is not written in its place, so
  // neither the local dictionary nor the new slot carries one.
  EXPECT_TRUE(localDictionary()["DVCID"].isNil());
  EXPECT_TRUE(slot(2)["DVCID"].isNil());
}

TEST_F(IdentifierTest, AllSlotsTakenPublishesNothing) {
  const std::string a = identifierWithRandom(0xA);
  // Fills every slot with a valid entry of a different app, so none is free and none may be
  // overwritten.
  for (int i = 0; i < DVCIDCommonUDID::kSlotCount; ++i) {
    putSlot(
        i, ns::Dictionary{{"DVCID", ns::Value(a)}, {"DVCID_appUID", ns::Value(std::to_string(i))}});
  }
  EXPECT_EQ(DVCDevice::dvcid(), a);
  EXPECT_EQ(localDictionary()["DVCID"], ns::Value(a));
  // The missing slot name is how the local dictionary shows that nothing was published; the
  // identifier is still adopted and kept locally.
  EXPECT_TRUE(localDictionary()["DVCID_slot"].isNil());
  EXPECT_EQ(slot(0)["DVCID_appUID"], ns::Value("0"));
}

TEST_F(IdentifierTest, ResetWipesSharedStateButNotTheOldPlaces) {
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  switchTo(homes.secondApp());
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
  // One of the engine's old places, which reset must leave alone. The value is a plain string and
  // not a sealed record, so it does not supply the identifier afterwards.
  ns::UserDefaults::standard()->setObject(ns::Value("kept"), "PK_455469921");

  DVCIDCommonUDID::reset();
  EXPECT_TRUE(slot(0).isNil());
  EXPECT_TRUE(slot(1).isNil());
  EXPECT_TRUE(localDictionary().isNil());
  EXPECT_TRUE(keychainStore()["c"].isNil());
  EXPECT_EQ(ns::UserDefaults::standard()->objectForKey("PK_455469921"), ns::Value("kept"));
  EXPECT_TRUE(dev::Pasteboard::pasteboardWithName("D_518825059", false));

  setRandom(0x99999999);
  // No new process is started in between: reset also forgets the cached answer, otherwise kFixedId
  // would come back.
  const std::string fresh = DVCDevice::dvcid();
  EXPECT_NE(fresh, kFixedId);
  EXPECT_EQ(fresh, identifierWithRandom(0x99999999));
  EXPECT_EQ(slot(0)["DVCID"], ns::Value(fresh));
}

// The order shown is user default, then store, then old pasteboard. Each step adds a source of
// higher rank while the lower ones keep their values, so the answer changes only if the order
// holds.
TEST_F(IdentifierTest, EngineLooksInTheOldPlacesInOrder) {
  const std::string fromDefaults = identifierWithRandom(1);
  const std::string fromStore = identifierWithRandom(2);
  const std::string fromPasteboard = identifierWithRandom(3);
  auto oldPasteboard = dev::Pasteboard::pasteboardWithName("D_518825059", true);

  // The old pasteboard's value is adopted and copied into the store.
  oldPasteboard->setData(packedOf(fromPasteboard), "K_1427156438");
  EXPECT_EQ(DVCIDMain().value(), fromPasteboard);
  EXPECT_EQ(storedIdentifier(), fromPasteboard);

  // The store comes before the pasteboard.
  DVCIDMain::resetCacheForTesting();
  setKeychainStore({{"c", ns::Value(packedOf(fromStore))}});
  EXPECT_EQ(DVCIDMain().value(), fromStore);

  // The user default comes first, and is not copied anywhere.
  DVCIDMain::resetCacheForTesting();
  ns::UserDefaults::standard()->setObject(ns::Value(packedOf(fromDefaults)), "PK_455469921");
  EXPECT_EQ(DVCIDMain().value(), fromDefaults);
  // The store still holds its own value although the user default won.
  EXPECT_EQ(storedIdentifier(), fromStore);

  // A value that does not open is skipped.
  DVCIDMain::resetCacheForTesting();
  ns::UserDefaults::standard()->setObject(ns::Value(ns::Data(32, 7)), "PK_455469921");
  DVCIDMain engine;
  // The single lookup reports a value that does not open with a marker of ten "e", not with an
  // empty optional; value() must recognise it and go on to the next place.
  EXPECT_EQ(engine.getDVCIDFromOldNSUserDefaults(), "eeeeeeeeee");
  EXPECT_EQ(engine.getDVCIDFromOldKeyChain(), fromStore);
  EXPECT_EQ(engine.value(), fromStore);
}

TEST_F(IdentifierTest, LocalIdentifierAnswersWithoutVisitingSlots) {
  const std::string a = identifierWithRandom(0xA);
  // An opt-out time stands beside a valid identifier here, and the identifier still answers; with
  // the time alone the app gets zeros.
  ns::UserDefaults::standard()->setObject(
      ns::Value(
          ns::Dictionary{{"DVCID", ns::Value(a)}, {"DVCID_optOutTS", ns::Value(ns::Date(1))}}),
      "DVCID");
  putSlot(0, ns::Dictionary{{"DVCID", ns::Value(identifierWithRandom(0xB))}});
  ns::ErrorPtr error;
  EXPECT_EQ(DVCIDCommonUDID::valueWithError(&error), a);
  EXPECT_FALSE(error);
  // The second call is answered from the cache and fills in an error object with code 0, so a
  // non-null error does not mean failure. The code and the returned value have to be looked at.
  EXPECT_EQ(DVCIDCommonUDID::valueWithError(&error), a);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 0);
  EXPECT_EQ(error->userInfo()["description"], ns::Value("CommonUDID in cache from first call"));
}

TEST_F(IdentifierTest, NonDictionaryLocalValueCountsAsAbsent) {
  // A string where a dictionary is expected is replaced by a new dictionary, and the call goes on
  // as on a first run.
  ns::UserDefaults::standard()->setObject(ns::Value("junk"), "DVCID");
  ns::ErrorPtr error;
  EXPECT_EQ(DVCIDCommonUDID::valueWithError(&error), kFixedId);
  EXPECT_EQ(error->domain(), "com.DVCID");
  EXPECT_EQ(error->userInfo()["description"], ns::Value("CommonUDID succesfully retrieved"));
  EXPECT_EQ(localDictionary()["DVCID"], ns::Value(kFixedId));
}

TEST_F(IdentifierTest, OptedOutAppGetsZerosUntilTheFirstCallCheckStartsOver) {
  ns::UserDefaults::standard()->setObject(
      ns::Value(ns::Dictionary{{"DVCID_optOutTS", ns::Value(ns::Date(kFixedTime))}}), "DVCID");
  ns::ErrorPtr error;
  // The opt-out answer has 40 characters where an identifier has 24, and comes with code 1.
  EXPECT_EQ(DVCIDCommonUDID::valueWithError(&error), std::string(40, '0'));
  EXPECT_EQ(error->code(), 1);
  EXPECT_NE(error->userInfo()["description"].asString()->find("is opted-out from CommonUDID as of"),
            std::string::npos);
  // The facade's first call takes the 40 zeros for a broken answer and starts over.
  DVCIDCommonUDID::resetCacheForTesting();
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
}

TEST_F(IdentifierTest, FailedGenerationGivesAMarkerAndIsTriedAgain) {
  // An identifier of 24 characters carries 18 bytes, so a record of 17 is refused and the engine
  // has no value.
  DVCIDMain::setRecordMakerForTesting([] { return ns::Data(17, 1); });
  EXPECT_EQ(DVCIDMain().value(), std::nullopt);
  // A new local dictionary cannot hold a missing identifier: the facade answers its "e" marker.
  EXPECT_EQ(DVCDevice::dvcid(), "eeeeeeeeeeeeeeeeeeeeeeee");
  EXPECT_TRUE(keychainStore()["c"].isNil());
  EXPECT_TRUE(localDictionary().isNil());
  EXPECT_TRUE(slot(0).isNil());

  DVCIDMain::setRecordMakerForTesting({});
  // Works in the same process with no cache reset: a failed attempt is not remembered, and nothing
  // was stored that could stand in the way.
  EXPECT_EQ(DVCDevice::dvcid(), kFixedId);
}

// Eight threads race for the first call. The vector has its full size before they start, so the
// references stay valid, each thread writes its own element, and all are joined before the answers
// are read.
TEST_F(IdentifierTest, ConcurrentFirstCallsAgreeOnOneIdentifier) {
  std::vector<std::string> answers(8);
  std::vector<std::thread> threads;
  for (auto& answer : answers) threads.emplace_back([&answer] { answer = DVCDevice::dvcid(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(answers.begin(), answers.end()), std::set<std::string>{kFixedId});
}

}  // namespace
}  // namespace identitytest

namespace identitytest {
namespace {

TEST_F(IdentifierTest, BundleSeedIdIsTheAccessGroupPrefix) {
  auto& keychain = sec::Keychain::shared();
  keychain.setDefaultAccessGroup("");
  EXPECT_EQ(DVCDevice::bundleSeedID(), std::nullopt);
  keychain.setDefaultAccessGroup("ABCDE12345.com.example.game");
  sec::KeychainQuery all;
  all.itemClass = sec::ItemClass::genericPassword;
  // With no other attribute set, the query matches all generic passwords, so the next call has to
  // create its item before it can read the access group.
  keychain.remove(all);
  // The seed id is the part of the access group before the first dot.
  EXPECT_EQ(DVCDevice::bundleSeedID(), "ABCDE12345");
  EXPECT_EQ(DVCDevice::bundleSeedID(), "ABCDE12345");  // the item exists now
  std::vector<sec::KeychainAttributes> items;
  all.matchLimit = sec::MatchLimit::all;
  all.returnAttributes = true;
  ASSERT_EQ(keychain.copyMatching(all, &items), sec::errSecSuccess);
  // The second call must have found the item made by the first; a second item would mean that it
  // adds one each time.
  EXPECT_EQ(items.size(), 1u);
  // The keychain is shared by the whole test process, so the group is set back to empty for the
  // tests that follow.
  keychain.setDefaultAccessGroup("");
}

}  // namespace
}  // namespace identitytest
