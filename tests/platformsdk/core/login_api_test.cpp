/*
 * Sends the TQLoginAPI requests to the fake platform server and checks both directions: the path,
 * front end and parameters that go out, and which block runs with what when the reply is a
 * success, a refusal, unreadable or never comes. The requests() table supplies the calls, and
 * LoginApiTest::send() runs one of them with a fresh Result that its blocks fill in. Many
 * parameters come from the shared ShareVale state, and login replies write the token and box
 * address back into it, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "platform/foundation/Describe.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"

namespace {

using coretest::keysOf;
using coretest::onMessage;
using coretest::onMessageCode;
using coretest::onModel;
using coretest::Result;
using coretest::str;
using testkit::FakePlatformServer;
using Front = FakePlatformServer::FrontEnd;
using ns::Value;

// Each request of the API, sent with fixed arguments; the blocks record into `r`.
struct Request {
  // Tests find a row or label a failure by this name, so it must be unique in the table.
  const char* name;
  const char* path;
  // In this table Main stands for a JSON body, whose key order can be checked, and Plain for a
  // form.
  Front frontEnd;
  // The blocks keep a reference to `r`, so the Result passed in has to outlive the request and not
  // just this call.
  std::function<void(Result& r)> send;
  // The parameters expected, in order, with the shared state of the fixture.
  std::vector<std::pair<std::string, Value>> keys;
};

// Tests compare values with this to find which parameter carries the advertising identifier,
// because its key differs: it is "e" in the logins and "d" in the logout.
const char* kAd = coretest::PlatformServerTest::kAdId;

// The order of the rows is relied on: the unreachable-server test pairs them with its expectations
// by index, and the role request is fetched as row 7, counted from 0. A new row belongs at the
// end, with a matching entry in that test.
std::vector<Request> requests() {
  using namespace TQLoginAPI;
  return {
      {"phone login",
       "Login/telregister",
       Front::Main,
       [](Result& r) {
         doPhoneYzmLoginWithNumber(str("13800000000"), str("4321"), onModel(r), onMessageCode(r));
       },
       {{"z", str("13800000000")},
        {"c", str("3")},
        {"d", str("g7")},
        {"e", str(kAd)},
        {"f", str("ch9")},
        {"x", str("app3")},
        {"h", str("12.4")},
        {"i", str("4321")}}},
      {"token login",
       "Login/auto_login",
       Front::Main,
       [](Result& r) { doNoPwdLoginWithSuccess(onModel(r), onMessageCode(r)); },
       {{"z", str("alice")},
        {"b", str("")},
        {"c", str("3")},
        {"d", str("g7")},
        {"e", str(kAd)},
        {"f", str("ch9")},
        {"x", str("app3")},
        {"tk", str("tok0")}}},
      {"sms code",
       "Sdkhome/yzm",
       Front::Plain,
       [](Result& r) {
         // The only row that goes to the Plain front end, so its key order is not checked.
         getSdkCodeWithNumber(str("13800000000"), str("alice"), str("8"), onModel(r), onMessage(r));
       },
       {{"sj", str("13800000000")}, {"username", str("alice")}, {"type", str("8")}}},
      {"password login",
       "login/dologin",
       Front::Main,
       [](Result& r) { LonginWithUsername(str("bob"), str("pw1"), onModel(r), onMessageCode(r)); },
       {{"z", str("bob")},
        {"b", str("pw1")},
        {"c", str("3")},
        {"d", str("g7")},
        {"e", str(kAd)},
        {"f", str("ch9")},
        {"x", str("app3")}}},
      {"register",
       "login/register",
       Front::Main,
       [](Result& r) { registerNewWithUsername(str("bob"), str("pw1"), onModel(r), onMessage(r)); },
       {{"z", str("bob")},
        {"b", str("pw1")},
        {"c", str("3")},
        {"d", str("g7")},
        {"e", str(kAd)},
        {"f", str("ch9")},
        {"x", str("app3")},
        {"h", str("12.4")}}},
      {"real name",
       "login/idcheck",
       Front::Main,
       [](Result& r) {
         // The name is the first argument but goes out second, under "r", after the number under
         // "id". The user under "i" comes from the shared state.
         postRealNameToServerWithRealName(str("张三"), str("110101199001011234"), onModel(r),
                                          onMessage(r));
       },
       {{"id", str("110101199001011234")},
        {"r", str("张三")},
        {"i", str("alice")},
        {"g", str("g7")}}},
      {"notice",
       "Sdkmsg/getmsg",
       Front::Main,
       [](Result& r) { GetNoticeWithSuccess(onModel(r), onMessageCode(r)); },
       {{"z", str("alice")}, {"b", str("ch9")}, {"c", str("g7")}}},
      {"role",
       "User/setRole",
       Front::Main,
       [](Result& r) {
         // The long names are the caller's; the request renames them, for instance "roleLevel" to
         // "e" and "zoneName" to "x". The empty "ext" must still be sent, as an empty "h", and not
         // dropped.
         Value info(ns::Dictionary{{"roleId", str("r1")},
                                   {"roleName", str("勇者")},
                                   {"roleLevel", str("30")},
                                   {"zoneId", str("z2")},
                                   {"zoneName", str("二区")},
                                   {"ext", str("")}});
         // The success block of this request takes no model, so it counts the success itself where
         // the other rows use onModel.
         SetRoleInfoWithInfoDic(
             info, [&r] { ++r.successes; }, onMessage(r));
       },
       {{"z", str("alice")},
        {"b", str("g7")},
        {"c", str("r1")},
        {"d", str("勇者")},
        {"e", str("30")},
        {"f", str("z2")},
        {"x", str("二区")},
        {"h", str("")},
        {"i", str("app3")},
        {"xh", str("alice_1")}}},
      {"online time",
       "login/setTime",
       Front::Main,
       [](Result& r) { doUploadUserOlineTimeBlock(onMessage(r)); },
       {{"n", str("alice")}, {"g", str("g7")}}},
      {"logout",
       "login/logout",
       Front::Main,
       [](Result&) { LonginOutSendToService(); },
       {{"z", str("alice")},
        {"b", str("3")},
        {"c", str("g7")},
        {"e", str("ch9")},
        {"f", str("app3")},
        {"h", str("12.4")},
        {"d", str(kAd)}}},
  };
}

class LoginApiTest : public coretest::PlatformServerTest {
 protected:
  LoginApiTest() {
    auto s = ShareVale::sharedInstance();
    // These two show up in the table as "tk" of the token login and "xh" of the role request; the
    // base fixture sets up the rest of the shared state.
    s->setLoginToken(str("tok0"));
    s->setSubUserName(str("alice_1"));
  }

  // Sends one request and runs the loop until one of its blocks ran, or, for a request expected
  // to stay silent, until it is done. The results live as long as the test, so a late block
  // cannot write into a dead one.
  Result send(const std::function<void(Result&)>& request, bool silent = false) {
    // Adding at the end of a deque leaves references to its older elements valid, so blocks of
    // earlier requests can still write to their own Result. A vector could move them when it
    // grows.
    Result& r = results_.emplace_back();
    request(r);
    if (silent) {
      // No block will end the wait here, so the loop runs until the request is done; a block that
      // runs by mistake is then seen in the counts.
      settle();
    } else {
      runUntil([&r] { return r.calls() > 0; });
    }
    // The caller gets a copy, so whatever a block writes after this point is not seen by the test.
    return r;
  }

 private:
  std::deque<Result> results_;
};

TEST_F(LoginApiTest, EachRequestSendsItsKeysInOrder) {
  for (const Request& request : requests()) {
    SCOPED_TRACE(request.name);
    server.clearLog();
    // The status does not matter for the parameters; the reply only has to end the request. For
    // the online time a status of 0 means that no block runs, and the logout has none at all.
    server.answer(request.path, FakePlatformServer::zbc(0));
    // The path is a plain character pointer, so one side is made a string to compare the text and
    // not the addresses.
    send(request.send, request.path == std::string("login/logout") ||
                           request.path == std::string("login/setTime"));
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, request.path);
    EXPECT_EQ(received[0].frontEnd, request.frontEnd);
    ns::Dictionary expected;
    std::vector<std::string> order;
    for (const auto& [key, value] : request.keys) {
      // The dictionary is for comparing the values, the separate list for comparing the order in
      // which the keys were filled in.
      expected.setObject(key, value);
      order.push_back(key);
    }
    EXPECT_TRUE(received[0].parameters.isEqual(Value(expected)))
        << ns::describe(received[0].parameters);
    // A form's keys go out sorted; only the JSON body shows the fill order.
    if (request.frontEnd == Front::Main) {
      EXPECT_EQ(keysOf(received[0].parameters), order);
    }
  }
}

TEST_F(LoginApiTest, WithoutAdvertisingIdentifierTheKeyIsLeftOut) {
  // Changes a copy of the current profile and installs it, so the other device values stay as the
  // fixture set them.
  dev::DeviceProfile profile = *dev::DeviceProfile::current();
  profile.advertisingIdentifier = std::nullopt;
  dev::DeviceProfile::setCurrent(profile);
  for (const Request& request : requests()) {
    bool hasAdKey = false;
    for (const auto& [key, value] : request.keys) hasAdKey |= value.isEqual(str(kAd));
    // Five rows carry the identifier: the phone, token and password logins, the registration and
    // the logout. The others have nothing to leave out.
    if (!hasAdKey) continue;
    SCOPED_TRACE(request.name);
    server.clearLog();
    send(request.send, std::string(request.path) == "login/logout");
    Value params = sent();
    for (const auto& [key, value] : request.keys) {
      // A key must be missing exactly when its value would have been the identifier. For the phone
      // login "e" has to be nil while "d", the game value "g7", is still there. The empty "b" of
      // the token login counts as present, since an empty string is not nil.
      EXPECT_EQ(params[key].isNil(), value.isEqual(str(kAd))) << key;
    }
  }
}

TEST_F(LoginApiTest, UnreachableServerGivesFixedMessages) {
  unplug();
  struct Expect {
    const char* name;
    std::optional<std::string> message;  // nullopt: no block at all
    // True for the requests whose failure block takes a code as well as a message.
    bool withCode;
  };
  const Expect expects[] = {
      {"phone login", "服务器错误", true},  {"token login", "无法连接服务器", true},
      {"sms code", "服务器错误", false},    {"password login", "服务器错误", true},
      {"register", "服务器错误", false},    {"real name", "服务器错误", false},
      {"notice", "服务器错误", true},       {"role", "服务器错误", false},
      {"online time", std::nullopt, false}, {"logout", std::nullopt, false},
  };
  auto all = requests();
  // The two lists are walked by one index, so a row added to only one of them has to stop the test
  // here; the name check in the loop catches rows that were swapped.
  ASSERT_EQ(all.size(), std::size(expects));
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].name);
    ASSERT_STREQ(all[i].name, expects[i].name);
    // A row without a message expects no block, so it is sent as silent; waiting for a call would
    // never end well.
    Result r = send(all[i].send, !expects[i].message);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.failures, expects[i].message ? 1 : 0);
    // The checks below read the optional message, which is not there for the silent rows.
    if (!expects[i].message) continue;
    EXPECT_TRUE(r.message.isEqual(Value(*expects[i].message))) << ns::describe(r.message);
    // The code for a failed connection is the string "501", not a number. The notice request
    // therefore gives "501", while the role request, whose block takes only a message, leaves the
    // code nil.
    EXPECT_TRUE(r.code.isEqual(expects[i].withCode ? str("501") : Value())) << ns::describe(r.code);
  }
  // A logout that never reached the server keeps the user.
  EXPECT_TRUE(ShareVale::sharedInstance()->userName().isEqual(str("alice")));
}

TEST_F(LoginApiTest, RefusalsPassTheServersMessageAndStatus) {
  // Where the message comes from depends on the request: the logins read "x", the registration "d"
  // even though "b" is filled too, and the real-name check "b". The notice and role requests
  // replace the server's text with a fixed one. The code keeps the type the reply used, so 3 stays
  // a number and "2" a string.
  struct Case {
    const char* name;
    Value reply;
    Value message;
    Value code;
  } cases[] = {
      {"password login", FakePlatformServer::zbc(3, {{"x", str("密码错误")}}), str("密码错误"),
       Value(3)},
      {"phone login", FakePlatformServer::zbc(str("2"), {{"x", str("验证码错误")}}),
       str("验证码错误"), str("2")},
      {"token login", FakePlatformServer::zbc(0, {{"x", str("过期")}}), str("过期"), Value(0)},
      {"register", FakePlatformServer::zbc(0, {{"b", str("b?")}, {"d", str("用户名已存在")}}),
       str("用户名已存在"), Value()},
      {"real name", FakePlatformServer::zbc(0, {{"b", str("身份证号错误")}}), str("身份证号错误"),
       Value()},
      {"notice", FakePlatformServer::codeMsgData(0, str("no")), str("获取失败"), Value(0)},
      {"role", FakePlatformServer::codeMsgData(0, str("bad role")), str("信息错误"), Value()},
      {"sms code", FakePlatformServer::abc(0, str("手机号错误")), str("手机号错误"), Value()},
  };
  auto all = requests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are listed in another order than the table and cover only part of it, so the row
    // is found by name.
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const Request& r) { return std::string(r.name) == c.name; });
    // Ends the test on a misspelt name, before the iterator is used.
    ASSERT_NE(it, all.end());
    server.answer(it->path, c.reply);
    Result r = send(it->send);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.failures, 1);
    EXPECT_TRUE(r.message.isEqual(c.message)) << ns::describe(r.message);
    EXPECT_TRUE(r.code.isEqual(c.code)) << ns::describe(r.code);
  }
}

TEST_F(LoginApiTest, UndecodableReplyOrErrorPageFailsWithServerError) {
  // The player reads something; the code stays what the reply carried (none).
  for (const testkit::Reply& reply :
       {testkit::Reply::text("not a scrambled body"), testkit::Reply::text("error", "text/plain", 500)}) {
    SCOPED_TRACE(reply.status);
    // Sends the reply as given, without the encoding that the other replies in this test file get
    // from the helpers.
    server.answerRaw("login/dologin", reply);
    Result r = send([](Result& r) {
      TQLoginAPI::LonginWithUsername(str("bob"), str("pw1"), onModel(r), onMessageCode(r));
    });
    EXPECT_EQ(r.failures, 1);
    EXPECT_TRUE(r.message.isEqual(str("服务器错误"))) << ns::describe(r.message);
    // Unlike an unreachable server, which gives "501", a reply that arrived but could not be read
    // has no code to pass on.
    EXPECT_TRUE(r.code.isNil());
  }
}

TEST_F(LoginApiTest, LoginsKeepTokenAndBoxAddress) {
  auto s = ShareVale::sharedInstance();
  // Status 1 as a number is a success here, and the string "1" in the password login below counts
  // the same. The number 1 in "frz" is what makes isMustRZ true.
  server.answer("Login/telregister",
                FakePlatformServer::zbc(1, {{"b", str("u13800")},
                                            {"c", str("pw")},
                                            {"d", str("sig")},
                                            {"e", str("1700000000")},
                                            {"tk", str("tok1")},
                                            {"url", str("https://box.example/a")},
                                            {"frz", Value(1)},
                                            {"nrz", str("2")}}));
  Result r = send([](Result& r) {
    TQLoginAPI::doPhoneYzmLoginWithNumber(str("13800000000"), str("1"), onModel(r),
                                          onMessageCode(r));
  });
  ASSERT_EQ(r.successes, 1);
  // The cast gives null if the request built another kind of model, which the next line turns into
  // a clear failure.
  auto login = std::dynamic_pointer_cast<LoginResult>(r.model);
  ASSERT_TRUE(login);
  EXPECT_TRUE(login->userName.isEqual(str("u13800")));
  EXPECT_TRUE(login->sign.isEqual(str("sig")));
  EXPECT_TRUE(login->isMustRZ);
  EXPECT_TRUE(s->loginToken().isEqual(str("tok1")));
  EXPECT_TRUE(s->iosWapBoxUrl.isEqual(str("https://box.example/a")));

  // The password login keeps the box address but not a token.
  server.answer("login/dologin", FakePlatformServer::zbc(str("1"), {{"b", str("bob")},
                                                                    {"tk", str("tok2")},
                                                                    {"url", str("https://b/2")}}));
  // Reusing `r` is harmless, because it is a copy and the blocks write to the element held by the
  // fixture.
  r = send([](Result& r) {
    TQLoginAPI::LonginWithUsername(str("bob"), str("pw1"), onModel(r), onMessageCode(r));
  });
  EXPECT_EQ(r.successes, 1);
  // The reply did carry "tok2", so this shows that the password login ignores it and leaves the
  // token of the phone login in place.
  EXPECT_TRUE(s->loginToken().isEqual(str("tok1")));
  EXPECT_TRUE(s->iosWapBoxUrl.isEqual(str("https://b/2")));

  // The token login replaces the token.
  server.answer("Login/auto_login", FakePlatformServer::zbc(1, {{"tk", str("tok3")}}));
  r = send([](Result& r) { TQLoginAPI::doNoPwdLoginWithSuccess(onModel(r), onMessageCode(r)); });
  EXPECT_EQ(r.successes, 1);
  EXPECT_TRUE(s->loginToken().isEqual(str("tok3")));
}

TEST_F(LoginApiTest, SuccessRepliesBuildTheirModels) {
  // On success the same key "d" that explains a refusal fills the message, and "b" the user name.
  server.answer(
      "login/register",
      FakePlatformServer::zbc(1, {{"b", str("new1")}, {"c", str("pw9")}, {"d", str("注册成功")}}));
  Result r = send([](Result& r) {
    TQLoginAPI::registerNewWithUsername(str("new1"), str("pw9"), onModel(r), onMessage(r));
  });
  ASSERT_EQ(r.successes, 1);
  auto reg = std::dynamic_pointer_cast<RegisterResult>(r.model);
  ASSERT_TRUE(reg);
  EXPECT_TRUE(reg->userName.isEqual(str("new1")));
  EXPECT_TRUE(reg->mesage.isEqual(str("注册成功")));

  // Empty data is still a success and must produce a model.
  server.answer("Sdkmsg/getmsg",
                FakePlatformServer::codeMsgData(1, str("ok"), Value(ns::Dictionary{})));
  r = send([](Result& r) { TQLoginAPI::GetNoticeWithSuccess(onModel(r), onMessageCode(r)); });
  EXPECT_EQ(r.successes, 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<GetNotice>(r.model));

  server.answer("login/idcheck", FakePlatformServer::zbc(1, {{"frz", Value(1)}}));
  r = send([](Result& r) {
    TQLoginAPI::postRealNameToServerWithRealName(str("张三"), str("1"), onModel(r), onMessage(r));
  });
  ASSERT_EQ(r.successes, 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<rzResult>(r.model)->isMustRZ);

  server.answer("Sdkhome/yzm", FakePlatformServer::abc(1, str("sent")));
  r = send([](Result& r) {
    TQLoginAPI::getSdkCodeWithNumber(str("138"), str("alice"), str("5"), onModel(r), onMessage(r));
  });
  ASSERT_EQ(r.successes, 1);
  auto base = std::dynamic_pointer_cast<TQBaseResponse>(r.model);
  // The success text is fixed by the API; the server's own "sent" is not passed on.
  EXPECT_TRUE(base->mesage.isEqual(str("验证码已发送")));

  server.answer("User/setRole", FakePlatformServer::codeMsgData(1, str("ok")));
  // Row 7 is the role request, taken from the table because its info dictionary is long.
  r = send(requests()[7].send);
  EXPECT_EQ(r.successes, 1);
  // There is no model to look at, so the counts are the whole result.
  EXPECT_EQ(r.failures, 0);
}

TEST_F(LoginApiTest, OnlineTimeActsOnlyOnStop) {
  // This request has only a message block, so every call it makes is recorded as a failure.
  auto report = [](Result& r) { TQLoginAPI::doUploadUserOlineTimeBlock(onMessage(r)); };
  // Each of these replies has a text in "b", so the silence is due to the status and not to a
  // missing message. Only -2 makes the block run, here sent as a string.
  for (const Value& z : {Value(1), Value(0), Value(-1)}) {
    server.answer("login/setTime", FakePlatformServer::zbc(z, {{"b", str("x")}}));
    EXPECT_EQ(send(report, true).calls(), 0) << ns::describe(z);
  }
  server.answer("login/setTime",
                FakePlatformServer::zbc(str("-2"), {{"b", str("今日游戏时间已用完")}}));
  // Not silent this time: the send waits until the block has run, and it has its own Result, so
  // nothing from the loop above is counted.
  Result r = send(report);
  EXPECT_EQ(r.failures, 1);
  EXPECT_TRUE(r.message.isEqual(str("今日游戏时间已用完")));
}

TEST_F(LoginApiTest, LogoutClearsTheUserOnAnyAnswer) {
  // Both a refusal status and an HTTP 500, yet the user is cleared, because an answer came.
  // Without any connection the user stays, as the unreachable-server test checks.
  server.answer("login/logout", FakePlatformServer::zbc(0), 500);
  TQLoginAPI::LonginOutSendToService();
  // The logout has no block to wait for, so the wait is on the effect itself. The name becomes an
  // empty string, not nil.
  runUntil([] { return ShareVale::sharedInstance()->userName().isEqual(str("")); });
}

TEST_F(LoginApiTest, SavedAccountsMoveTheUserToTheEnd) {
  auto result = [](const char* name, const char* pwd) {
    LoginResult r;
    r.userName = str(name);
    r.urserPwd = str(pwd);
    return r;
  };
  TQLoginAPI::userLoginInfoWriteToLocal(result("a", "1"));
  TQLoginAPI::userLoginInfoWriteToLocal(result("b", "2"));
  // Saving "a" again removes its old entry and appends the new one: a/1, b/2 becomes b/2, a/3, so
  // the password is updated and the latest user is last.
  TQLoginAPI::userLoginInfoWriteToLocal(result("a", "3"));
  // The comparison covers the whole stored list, so the defaults must hold no accounts when the
  // test starts.
  Value stored = ns::UserDefaults::standardUserDefaults()->objectForKey("TQ_accounts");
  ns::Array expected;
  // Each account is stored as a two-element array, name first and password second.
  for (auto [n, p] : {std::pair{"b", "2"}, std::pair{"a", "3"}}) {
    ns::Array pair;
    pair.push_back(str(n));
    pair.push_back(str(p));
    expected.push_back(Value(std::move(pair)));
  }
  EXPECT_TRUE(stored.isEqual(Value(std::move(expected)))) << ns::describe(stored);
}

}  // namespace
