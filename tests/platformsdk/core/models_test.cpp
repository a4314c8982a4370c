/*
 * Builds reply dictionaries by hand, passes them to the responseWithDic of each model and checks
 * which field each key ends up in. No server or shared state is involved, so every test stands
 * alone. Fields are compared as Value objects, which keeps the number 1 and the text "1" apart.
 * The point of the checks is that the one-letter keys have no common meaning: the same letter
 * fills different fields in different models.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Describe.h"
#include "platformsdk/core/DiscountPayWay.h"
#include "platformsdk/core/GetNotice.h"
#include "platformsdk/core/LoginResult.h"
#include "platformsdk/core/NotifyServer.h"
#include "platformsdk/core/PaylaneInfo.h"
#include "platformsdk/core/PtbPay.h"
#include "platformsdk/core/RegisterResult.h"
#include "platformsdk/core/rzResult.h"

namespace {

using ns::Dictionary;
using ns::Value;

TEST(ReplyModels, LoginReplyKeepsValuesAsCarried) {
  Value reply(Dictionary{{"z", 1},
                         {"b", 123456},
                         {"c", "pw"},
                         {"d", "sig"},
                         {"e", 1700000000},
                         {"x", "登录成功"},
                         {"sid", 42},
                         {"rz", "1"},
                         {"ic", 0},
                         {"isck", "2"},
                         {"nrz", 3},
                         {"lmit", "60"},
                         {"frz", "1"}});
  auto r = LoginResult::responseWithDic(reply);
  EXPECT_EQ(r->code, Value(1));
  EXPECT_EQ(r->userName, Value(123456)) << "a number stays a number";
  EXPECT_EQ(r->urserPwd, Value("pw"));
  EXPECT_EQ(r->sign, Value("sig"));
  EXPECT_EQ(r->sinceTime, Value(1700000000));
  EXPECT_EQ(r->mesage, Value("登录成功"));
  EXPECT_EQ(r->sid, Value(42));
  EXPECT_EQ(r->rz, Value("1"));
  EXPECT_EQ(r->isCancel, Value(0));
  EXPECT_EQ(r->isck, Value("2"));
  EXPECT_EQ(r->rzStatus, Value(3));
  EXPECT_EQ(r->lmitTime, Value("60"));
  // The one field here that is converted: the text "1" under "frz" becomes a plain bool.
  EXPECT_TRUE(r->isMustRZ);

  // A nil reply still gives a model object, so callers may read its fields without a null check on
  // the pointer.
  auto empty = LoginResult::responseWithDic(Value());
  EXPECT_TRUE(empty->code.isNil());
  EXPECT_TRUE(empty->userName.isNil());
  EXPECT_FALSE(empty->isMustRZ);
}

// The flag is true for 1 as text, number or bool, and false for zero, nil, null and even an array.
// Both models that carry it must agree on each row.
TEST(ReplyModels, MustVerifyFlag) {
  struct Case {
    Value frz;
    bool must;
  } cases[] = {{"1", true},  {1, true},  {true, true},           {Value(), false},
               {"0", false}, {0, false}, {Value::null(), false}, {Value(ns::Array{}), false}};
  for (const auto& c : cases) {
    Dictionary d;
    d.setObject("frz", c.frz);
    EXPECT_EQ(LoginResult::responseWithDic(Value(d))->isMustRZ, c.must) << ns::describe(c.frz);
    EXPECT_EQ(rzResult::responseWithDic(Value(d))->isMustRZ, c.must) << ns::describe(c.frz);
  }
}

TEST(ReplyModels, KeysDifferByModel) {
  // Each text is its own key in upper case, so an expected "D" says the field was read from "d".
  Value reply(Dictionary{{"z", 1}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"x", "X"}});

  auto reg = RegisterResult::responseWithDic(reply);
  EXPECT_EQ(reg->mesage, Value("D"));
  EXPECT_EQ(reg->userPwd, Value("C"));
  // "d" is present and LoginResult would read it as the signature, but here it is the message.
  EXPECT_TRUE(reg->sign.isNil());
  EXPECT_TRUE(reg->sinceTime.isNil());

  auto rz = rzResult::responseWithDic(reply);
  EXPECT_EQ(rz->mesage, Value("B"));

  for (auto order :
       {PtbPay::responseWithDic(reply)->orderID, DiscountPayWay::responseWithDic(reply)->orderID})
    EXPECT_EQ(order, Value("B"));
  EXPECT_EQ(PtbPay::responseWithDic(reply)->mesage, Value("C"));
  EXPECT_EQ(DiscountPayWay::responseWithDic(reply)->mesage, Value("C"));

  auto plw = PaylaneInfo::responseWithDic(reply);
  EXPECT_EQ(plw->signStr, Value("C"));
  // "z" is in the reply, yet this model leaves code nil, so its callers cannot test the status
  // through it.
  EXPECT_TRUE(plw->code.isNil());

  auto notify = NotifyServer::responseWithDic(reply);
  EXPECT_EQ(notify->messge, Value("B"));
  EXPECT_EQ(notify->url, Value("C"));
  // The model has two fields with nearly the same spelling. The text goes to messge; code that
  // reads mesage gets nil.
  EXPECT_TRUE(notify->mesage.isNil());

  EXPECT_TRUE(TQBaseResponse::responseWithDic(reply)->code.isNil());
}

TEST(ReplyModels, NoticeStatusIsAlwaysText) {
  Value reply(
      Dictionary{{"code", 1},
                 {"msg", "ok"},
                 {"data", Value(Dictionary{{"content", "公告"}, {"status", 0}, {"id", 7}})}});
  auto n = GetNotice::responseWithDic(reply);
  EXPECT_EQ(n->code, Value(1));
  EXPECT_EQ(n->mesage, Value("ok"));
  EXPECT_EQ(n->content, Value("公告"));
  // The number 0 arrives as the string "0", unlike the other fields, which keep their type.
  EXPECT_EQ(n->status, "0");
  EXPECT_EQ(n->noticeId, Value(7));

  // A "data" that is not an object reads as missing fields.
  auto odd = GetNotice::responseWithDic(Value(Dictionary{{"code", 1}, {"data", "x"}}));
  EXPECT_TRUE(odd->content.isNil());
  // A missing status is the text "(null)", not an empty string, so an emptiness check would not
  // notice it.
  EXPECT_EQ(odd->status, "(null)");
}

}  // namespace
