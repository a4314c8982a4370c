/*
 * Checks the 18-byte identifier record in its three forms: raw, as 24 characters of Base64 text,
 * and packed, which is the record behind a four-byte model hash, encrypted. Known answers hold
 * these formats still. The refusal tests then damage the input at different layers: length, record
 * bytes, model hash, cipher blocks and text. Expected values rest on the fixture's time, random
 * bytes and model, so the order of steps matters wherever a test changes one of them.
 */
#include <gtest/gtest.h>

#include "IdentityFixture.h"
#include "paylane/identity/DVCIDAES.h"
#include "paylane/identity/DVCIDBaseUtils.h"
#include "paylane/identity/DVCIDHelper.h"
#include "paylane/identity/DVCIDMain.h"
#include "paylane/identity/DVCIDTypeConvert.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Base64.h"
#include "platform/security/Digest.h"

namespace identitytest {
namespace {

// Sample key material with known answers: digits, lower-case and upper-case letters, repeated.
std::string sampleMaterial() {
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Each round adds 62 characters, so five rounds give 310, cut back to 256. The last piece is
  // "01234567".
  std::string material;
  while (material.size() < 256) material += alphabet;
  return material.substr(0, 256);
}

ns::Data fromHex(const std::string& hex) {
  ns::Data out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Replaces the whole profile, so fields other than the model code fall back to their defaults.
void setModel(const std::string& model) {
  dev::DeviceProfile profile;
  profile.modelCode = model;
  dev::DeviceProfile::setCurrent(profile);
}

using RecordTest = IdentityTest;

TEST_F(RecordTest, RecordOfFixedInputs) {
  const ns::Data record = DVCIDMain::generateDvcid();
  // Read as 5f5e1000 (time, 1600000000), 12345678 (random), 03 00, 45d5833c, and the check value
  // 054c1601. The HMAC below runs over the first 14 bytes, everything before the check value.
  EXPECT_EQ(cc::hexString(record), "5f5e100012345678030045d5833c054c1601");
  EXPECT_EQ(DVCIDBaseUtils::hmacBase64Value(ns::Data(record.begin(), record.begin() + 14),
                                            "c3e9a1f07b4d62e85a0c7f1b93d4e6a28f0b5c7d1e3a"),
            "To2dkDIX5/jhksdfNyq23+PZDzw=");
  EXPECT_EQ(DVCIDTypeConvert::NSData2Base64(record), "X14QABI0VngDAEXVgzwFTBYB");
  EXPECT_TRUE(DVCIDHelper::isValidRecord(record));
}

TEST_F(RecordTest, TimeFieldSaturates) {
  clock->setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  EXPECT_EQ(cc::hexString(DVCIDMain::generateDvcid()).substr(0, 8), "00000000");
  // 5000000000 does not fit in 32 bits. Plain truncation would give 2a05f200, a believable but
  // wrong time, so the field has to stop at its maximum; likewise -5 has to stop at zero.
  clock->setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(5000000000LL)));
  EXPECT_EQ(cc::hexString(DVCIDMain::generateDvcid()).substr(0, 8), "ffffffff");
}

TEST_F(RecordTest, PackedValueOfTheSampleKey) {
  const DVCIDHelper helper(sampleMaterial());
  EXPECT_EQ(helper.aesKey().size(), 354u);
  // These 16 characters are the Base64 of "0123456789ab", the first 12 characters of the material.
  EXPECT_EQ(helper.aesKey().substr(0, 16), "MDTkUwY6But7DAWs");
  const ns::Data record = fromHex("5f5e100012345678030045d5833c054c1601");
  const auto packed = helper.pack(record);
  ASSERT_TRUE(packed);
  EXPECT_EQ(cc::hexString(*packed),
            "77d93ee57684bed72e5682efe94ccbcafd5c4b23270757e2fe93c9aaa7c9c405");
  EXPECT_EQ(helper.dePack(*packed), record);
  // The built-in key is another one, and it is not stored anywhere.
  EXPECT_NE(DVCIDHelper().pack(record), packed);
}

// A record an earlier release packed with the built-in key (on the fixture's "iPhone10,3") still
// opens to its identifier: the key can never change without losing every stored identifier.
TEST_F(RecordTest, ARecordStoredByAnEarlierReleaseStillOpens) {
  const ns::Data stored =
      fromHex("2246da0a70b7eb22643e327fca50a264d8be471f1f641677ada9338ae0c31c09");
  const ns::Data record = fromHex("5f5e100012345678030045d5833c054c1601");
  EXPECT_EQ(DVCIDHelper().dePack(stored), record);
  EXPECT_EQ(DVCIDMain().NSData2Str(stored), "X14QABI0VngDAEXVgzwFTBYB");
  // Packing must also be repeatable: the same record, key and model give the same bytes, with
  // nothing random mixed in.
  EXPECT_EQ(cc::hexString(*DVCIDHelper().pack(record)), cc::hexString(stored));
}

TEST_F(RecordTest, UnpackingRefusesWhatIsNotAGoodRecordOfThisModel) {
  const DVCIDHelper helper;
  const ns::Data record = DVCIDMain::generateDvcid();
  const ns::Data packed = *helper.pack(record);
  // A second record with another random number, needed below for the spliced case.
  setRandom(0x0badf00d);
  const ns::Data other = *helper.pack(DVCIDMain::generateDvcid());
  const ns::Data modelHash = fromHex("6c2b5beb");  // "iPhone10,3"

  // Encrypts any head and body with the helper's own key, skipping pack(). Decryption then works,
  // and a refusal has to come from the checks that dePack makes on the plain bytes.
  auto seal = [&](const ns::Data& head, const ns::Data& body) {
    ns::Data plain = head;
    plain.insert(plain.end(), body.begin(), body.end());
    return *DVCIDAES::AES256EncryptWithKey(plain, helper.aesKey());
  };
  ns::Data altered = record;
  // Byte 5 lies in the random field, so the check value at the end no longer fits the bytes before
  // it.
  altered[5] ^= 1;
  // Four hash bytes and 18 record bytes make 22, which encrypt to two 16-byte blocks. The first
  // block comes from one record and the second, where the check value was sealed, from the other.
  ns::Data spliced(packed.begin(), packed.begin() + 16);
  spliced.insert(spliced.end(), other.begin() + 16, other.end());

  struct Case {
    const char* name;
    ns::Data packed;
  };
  // The right plain length is 4 + 18 = 22 bytes, so the first two cases miss it by one on either
  // side.
  const Case refused[] = {
      {"21 bytes", seal(modelHash, ns::Data(record.begin(), record.end() - 1))},
      {"23 bytes", seal(modelHash,
                        [&] {
                          ns::Data r = record;
                          r.push_back(0);
                          return r;
                        }())},
      {"altered record", seal(modelHash, altered)},
      {"another model's hash", seal(fromHex("cff4a627"), record)},
      {"blocks of two records", spliced},
      {"garbage", ns::Data(32, 0x41)},
      {"empty", {}},
  };
  for (const auto& c : refused) EXPECT_FALSE(helper.dePack(c.packed)) << c.name;

  EXPECT_EQ(helper.dePack(seal(ns::Data(4, 0), record)), record) << "zero hash opens anywhere";

  // The same sealed value does not open on another model, but the zero-hash form does.
  setModel("x86_64");
  // The value was packed under "iPhone10,3", so its hash does not match the current model.
  EXPECT_FALSE(helper.dePack(packed));
  EXPECT_EQ(helper.dePack(seal(ns::Data(4, 0), record)), record);
}

TEST_F(RecordTest, IdentifierTextsAreCheckedByTheirRecord) {
  const std::string good = identifierWithRandom(1);
  EXPECT_TRUE(DVCIDHelper::recordFromIdentifier(good));
  std::string tampered = good;
  // Character 3 carries the low six bits of the third byte, part of the time field. The condition
  // makes sure the character really changes, whatever it was.
  tampered[3] = tampered[3] == 'A' ? 'B' : 'A';
  // In turn: empty, 23 characters, padded so that it decodes to 17 bytes, 18 bytes whose check
  // value does not fit, and a character outside the Base64 alphabet.
  const char* refused[] = {"", "X14QABI0VngDAEXVgzwFTBY",
                           "X14QABI0VngDAEXVgzwFTBY=", "dddddddddddddddddddddddd",
                           "X14QABI0VngDAEXVgzwFTBY!"};
  for (const char* text : refused) EXPECT_FALSE(DVCIDHelper::recordFromIdentifier(text)) << text;
  EXPECT_FALSE(DVCIDHelper::recordFromIdentifier(tampered));
}

}  // namespace
}  // namespace identitytest
