/*
 * Pins how the SDK's value objects turn loosely typed dictionaries into typed fields and back into
 * dictionaries made mostly of texts. Input may hold a number where a text belongs, a text where a
 * number belongs, or nothing at all, and the cases fix what each of these reads as. Most tests
 * build an object from a dictionary, check its fields, then check what getPropertys() writes. The
 * error tests also fix the codes and default messages that callers receive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "gamesdk/SAppInfo.h"
#include "gamesdk/SError.h"
#include "gamesdk/SErrorPlatform.h"
#include "gamesdk/SPayInfo.h"
#include "gamesdk/SRoleInfo.h"
#include "gamesdk/SUser.h"
#include "platform/foundation/Error.h"

namespace {

using ns::Dictionary;
using ns::Value;

TEST(RoleInfo, ReadsTextsNumbersAndNullTextsAndWritesTextsBack) {
  SRoleInfo role(Dictionary{{"roleId", "r-1"},
                            {"roleName", "勇者 Ann"},
                            {"roleLevel", "12"},
                            {"roleVipLevel", 3},
                            {"zoneId", 7},
                            {"zoneName", "(null)"},
                            {"balance", "12.5"},
                            {"fightValue", "900"}});
  EXPECT_EQ(role.roleId, "r-1");
  EXPECT_EQ(role.roleLevel, 12u);
  EXPECT_EQ(role.roleVipLevel, 3);
  EXPECT_EQ(role.zoneId, "7") << "a number where a text belongs keeps its digits";
  // A text field keeps "(null)" as it stands; in a number field the same text reads as zero, as
  // the next test shows.
  EXPECT_EQ(role.zoneName, "(null)");
  EXPECT_FLOAT_EQ(role.balance, 12.5f);
  EXPECT_FALSE(role.partyName);

  Value back = role.getPropertys();
  // Numbers come back as texts, so the 3 given for roleVipLevel returns as "3". isNewRole was not
  // in the input but is still written, as "0".
  Dictionary expected{{"roleId", "r-1"},     {"roleName", "勇者 Ann"}, {"roleLevel", "12"},
                      {"roleVipLevel", "3"}, {"zoneId", "7"},          {"zoneName", "(null)"},
                      {"balance", "12.5"},   {"isNewRole", "0"},       {"fightValue", "900"}};
  EXPECT_EQ(back, Value(expected)) << "the missing partyName is left out";
  for (const auto& [key, value] : *back.asDictionary()) EXPECT_TRUE(value.isString()) << key;
}

TEST(RoleInfo, NumberKeysThatWentThroughTextFormattingReadAsZero) {
  // One SPayInfo covers both groups of keys, since it reads the role keys as well as the product
  // keys. Text that does not start with a number converts to 0 rather than failing.
  SPayInfo pay(Dictionary{{"roleLevel", "(null)"},
                          {"roleVipLevel", "(null)"},
                          {"balance", "(null)"},
                          {"productPrice", "(null)"},
                          {"productCount", "(null)"},
                          {"productType", "(null)"},
                          {"coinRate", "(null)"}});
  EXPECT_EQ(pay.roleLevel, 0u);
  EXPECT_EQ(pay.roleVipLevel, 0);
  EXPECT_EQ(pay.balance, 0.0f);
  EXPECT_EQ(pay.productPrice, 0.0f);
  EXPECT_EQ(pay.productCount, 0u);
  EXPECT_EQ(pay.productType, 0u);
  EXPECT_EQ(pay.coinRate, 0u);
}

TEST(RoleInfo, IsNewRoleOnlyForTheIntegerValueOne) {
  // The value is converted to an integer and compared with 1: "2" gives 2 and the text "true"
  // gives 0, so both are false, while the boolean true counts as 1.
  struct Case {
    Value value;
    bool expected;
  } cases[] = {{"1", true},     {1, true},    {true, true},    {"2", false},
               {"true", false}, {"0", false}, {Value(), false}};
  for (const auto& c : cases) {
    Dictionary d;
    // A nil value stands for an absent key, so the last case builds the role from an empty
    // dictionary.
    if (!c.value.isNil()) d.setObject("isNewRole", c.value);
    SRoleInfo role(d);
    EXPECT_EQ(role.isNewRole, c.expected) << ns::Value(d).stringValue();
    EXPECT_EQ(role.getPropertys()["isNewRole"], Value(c.expected ? "1" : "0"));
  }
}

TEST(PayInfo, ReadsRoleAndProductKeysAndWritesThemBack) {
  SPayInfo pay(Dictionary{{"roleId", "r"},
                          {"productId", "p1"},
                          {"productName", "60 gems"},
                          {"productPrice", 6.0},
                          {"productCount", "-1"},
                          {"productType", 2},
                          {"coinRate", "10"},
                          {"extendInfo", "x=1"}});
  EXPECT_EQ(pay.roleId, "r");
  EXPECT_EQ(pay.productCount, std::numeric_limits<std::uint64_t>::max())
      << "an unsigned property keeps the platform's wrap of -1";
  Value d = pay.getPropertys();
  // A whole price is written without a fraction: 6.0 becomes "6".
  EXPECT_EQ(d["productPrice"], Value("6"));
  EXPECT_EQ(d["productCount"], Value("18446744073709551615"));
  EXPECT_EQ(d["productType"], Value("2"));
  EXPECT_EQ(d["coinRate"], Value("10"));
  EXPECT_EQ(d["extendInfo"], Value("x=1"));
  // orderType was not given but is written with its default, whereas the missing productDesc below
  // is left out.
  EXPECT_EQ(d["orderType"], Value("0"));
  EXPECT_EQ(d["roleId"], Value("r"));
  EXPECT_TRUE(d["productDesc"].isNil());
}

TEST(PayInfo, OrderTypeIsTheTextOfItsValueOrZero) {
  struct Case {
    Value value;
    std::string expected;
  } cases[] = {{Value(), "0"}, {3, "3"}, {"vip", "vip"}, {Value::null(), "<null>"}};
  for (const auto& c : cases) {
    Dictionary d;
    if (!c.value.isNil()) d.setObject("orderType", c.value);
    EXPECT_EQ(SPayInfo(d).orderType, c.expected);
  }
}

TEST(PayInfo, FloatsUseTheShortestTextOfTheFloat) {
  // Widening the float 0.1 to a double before printing would show digits such as 0.10000000149.
  // 1234567 is below 2^24, so a float holds it exactly, and it must not turn into exponent form.
  SPayInfo pay(Dictionary{{"productPrice", "0.1"}, {"balance", 1234567.0}});
  EXPECT_EQ(pay.getPropertys()["productPrice"], Value("0.1"));
  EXPECT_EQ(pay.getPropertys()["balance"], Value("1234567"));
}

TEST(AppInfo, DirectionLanguageAndMarket) {
  struct Case {
    Dictionary params;
    std::uint64_t direction;
    std::int64_t language;
    std::uint64_t market;
  } cases[] = {
      {{{"name", "Game"}, {"shortName", "g"}, {"direction", "1"}}, 1, -1, 0},
      {{{"direction", "2"}}, 1, -1, 0},
      {{{"direction", "0"}, {"language", "4"}, {"marketingArea", 3}}, 0, 4, 3},
      {{{"language", 0}, {"marketingArea", "(null)"}}, 0, 0, 0},
      {{}, 0, -1, 0},
  };
  for (const auto& c : cases) {
    SAppInfo info(c.params);
    EXPECT_EQ(info.direction(), c.direction);
    EXPECT_EQ(info.language(), c.language);
    EXPECT_EQ(info.marketingArea(), c.market);
  }
  SAppInfo named(Dictionary{{"name", "Game"}, {"shortName", "g"}});
  // copy() returns a base pointer, so the cast proves that the copy kept the derived type and not
  // just the data.
  auto copy = std::dynamic_pointer_cast<SAppInfo>(named.copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->shortName(), "g");
  EXPECT_EQ(copy->name(), "Game");
}

TEST(User, OnlySetFieldsAndTheTwoNumbers) {
  SUser user;
  user.userId = "u1";
  // Unset texts are left out, but the two numbers have no unset state and are written as "0".
  EXPECT_EQ(user.getPropertys(),
            Value(Dictionary{{"userId", "u1"}, {"platformId", "0"}, {"appId", "0"}}));
  user.platformId = 7;
  user.extend = Dictionary{{"vip", 1}};
  user.acToken = "t";
  Value d = user.getPropertys();
  EXPECT_EQ(d["platformId"], Value("7"));
  // extend stays a nested dictionary with its number intact; it is not turned into text as
  // platformId is.
  EXPECT_EQ(d["extend"], Value(Dictionary{{"vip", 1}}));
  EXPECT_EQ(d["acToken"], Value("t"));
}

TEST(EntityBase, BaseHasNoDictionaryAndCopiesRebuildFromOrigin) {
  SEntityBase base(Dictionary{{"a", 1}});
  EXPECT_TRUE(base.getPropertys().isNil());
  EXPECT_FALSE(base.stringValue());
  EXPECT_EQ(base.copy()->origin(), Value(Dictionary{{"a", 1}}));

  // This error is built from a code and a message instead of a dictionary, and its copy must still
  // carry both.
  SError error(12, std::string("登录取消"));
  EXPECT_EQ(error.stringValue(), "{\n\tcode : 12,\n\tmessage : 登录取消\n}");
  auto copy = std::dynamic_pointer_cast<SError>(error.copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->code(), 12);
  EXPECT_EQ(copy->message(), "登录取消");
}

TEST(Errors, PlatformErrorTable) {
  struct Case {
    SErrorPtr error;
    long long code;
    std::string message;
  } cases[] = {
      {SErrorPlatform::getInitFailure(std::nullopt), 30, "初始化失败"},
      {SErrorPlatform::getInitFailure("boom"), 30, "boom"},
      {SErrorPlatform::getLoginFailure(), 11, "登录失败"},
      {SErrorPlatform::getLoginCancel(), 12, "登录取消"},
      {SErrorPlatform::getAccountSwitchFailure(), 13, "账号切换失败"},
      {SErrorPlatform::getAccountSwitchCancel(), 14, "账号切换取消"},
      {SErrorPlatform::getPayFailure(), 21, "支付失败"},
      {SErrorPlatform::getPayCancel(), 22, "支付取消"},
      {SErrorPlatform::getPayError(std::nullopt), 21, "支付失败"},
      {SErrorPlatform::getPayError("余额不足"), 21, "余额不足"},
      {SErrorPlatform::getCustomError(std::nullopt), -1, "其他错误"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error->code(), c.code);
    EXPECT_EQ(c.error->getPropertys(),
              Value(Dictionary{{"code", std::to_string(c.code)}, {"message", c.message}}));
  }
  // This compares pointers: both errors hold code 11 and the same message, yet they must be
  // separate objects.
  EXPECT_NE(SErrorPlatform::getLoginFailure(), SErrorPlatform::getLoginFailure())
      << "each call makes a new error";
}

TEST(Errors, FromPlatformErrorAndWithoutMessage) {
  ns::Error platform("NSURLErrorDomain", -1001,
                     Dictionary{{"NSLocalizedDescription", "The request timed out."}});
  // The code is kept with its sign and the message comes from the localized description; the
  // domain does not appear in the result.
  auto error = SError::errorWithError(platform);
  EXPECT_EQ(error->getPropertys(),
            Value(Dictionary{{"code", "-1001"}, {"message", "The request timed out."}}));
  // With no message the key is left out, and no default text is filled in as SErrorPlatform does.
  EXPECT_EQ(SError::errorWithCode(5, std::nullopt)->getPropertys(),
            Value(Dictionary{{"code", "5"}}));
}

}  // namespace
