/*
 * Builds a short-keyed dictionary for each account request from the arguments and the shared state
 * behind share(), posts it and sorts the reply by its status into the success or failure block.
 * The logins update the token or box address in that state, but none of them stores the user name
 * there. The automatic login, real-name check, notice, logout, role report and online-time report
 * read the name from it, so it must be set before they are called. The saved-accounts list at the
 * end is local and sends nothing.
 */
#include <optional>
#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQRequestParts.h"

namespace TQLoginAPI {
namespace {

using namespace TQRequestParts;

// The keys the three logins start with after the user name (and password).
void addDeviceKeys(ns::Dictionary& d) {
  // Registration uses these keys too. They belong to these endpoints only: the logout sends the
  // same values one letter earlier, with the phone type under "b" and the game ID under "c".
  // Callers must not reuse c, d, e, f or x for something else, since a second setObject would
  // replace the value.
  auto s = share();
  d.setObject("c", text(s->phoneType()));
  d.setObject("d", text(s->gameID()));
  d.setObject("e", advertisingId());
  d.setObject("f", text(s->chanelid()));
  d.setObject("x", text(s->appID()));
}

}  // namespace

void doPhoneYzmLoginWithNumber(const ns::Value& number, const ns::Value& code, LoginSuccess success,
                               CodeFailure failed) {
  ns::Dictionary d;
  d.setObject("z", number);
  addDeviceKeys(d);
  d.setObject("h", text(share()->version()));
  d.setObject("i", code);
  postMain(
      "Login/telregister", std::move(d),
      [success, failed](const ns::Value& reply) {
        if (reply["z"].intValue() == 1) {
          // Token and box address are stored before the block runs, so the block can already use
          // them.
          share()->setLoginToken(reply["tk"]);
          share()->iosWapBoxUrl = reply["url"];
          if (success) success(LoginResult::responseWithDic(reply));
        } else if (failed) {
          failed(said(reply["x"]), reply["z"]);
        }
      },
      serverError(failed));
}

void doNoPwdLoginWithSuccess(LoginSuccess success, CodeFailure failed) {
  auto s = share();
  ns::Dictionary d;
  d.setObject("z", s->userName());
  // The token under "tk" stands in for the password, which goes out as empty text so that its key
  // is still present.
  d.setObject("b", text(""));
  addDeviceKeys(d);
  d.setObject("tk", s->loginToken());
  postMain(
      "Login/auto_login", std::move(d),
      [success, failed](const ns::Value& reply) {
        if (reply["z"].intValue() == 1) {
          // The next automatic login sends this new token, so it has to replace the old one before
          // the caller goes on.
          share()->setLoginToken(reply["tk"]);
          if (success) success(LoginResult::responseWithDic(reply));
        } else if (failed) {
          failed(said(reply["x"]), reply["z"]);
        }
      },
      [failed](const ns::ErrorPtr&) {
        if (failed) failed(text("无法连接服务器"), kUnreachableCode);
      });
}

void getSdkCodeWithNumber(const ns::Value& number, const ns::Value& name, const ns::Value& type,
                          std::function<void(const std::shared_ptr<TQBaseResponse>&)> success,
                          MessageFailure failed) {
  ns::Dictionary d;
  d.setObject("sj", number);
  d.setObject("username", name);
  d.setObject("type", type);
  // This endpoint goes through the form-encoded front end, and its reply has a layout of its own:
  // the status is under "a" and the refusal text under "b".
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Sdkhome/yzm", ns::Value(std::move(d)),
      [success, failed](const ns::Value& reply) {
        if (reply["a"].intValue() == 1) {
          // The response is built here and not read from the reply, so it carries the fixed
          // message and no code.
          auto response = std::make_shared<TQBaseResponse>();
          response->mesage = text("验证码已发送");
          if (success) success(response);
        } else if (failed) {
          failed(said(reply["b"]));
        }
      },
      serverError(failed));
}

void LonginWithUsername(const ns::Value& userName, const ns::Value& passWorld, LoginSuccess success,
                        CodeFailure failed) {
  ns::Dictionary d;
  d.setObject("z", userName);
  d.setObject("b", passWorld);
  addDeviceKeys(d);
  postMain(
      "login/dologin", std::move(d),
      [success, failed](const ns::Value& reply) {
        if (reply["z"].intValue() == 1) {
          // This login keeps the box address but leaves the stored login token as it was.
          share()->iosWapBoxUrl = reply["url"];
          if (success) success(LoginResult::responseWithDic(reply));
        } else if (failed) {
          failed(said(reply["x"]), reply["z"]);
        }
      },
      serverError(failed));
}

void registerNewWithUsername(const ns::Value& userName, const ns::Value& passWorld,
                             std::function<void(const std::shared_ptr<RegisterResult>&)> success,
                             MessageFailure failed) {
  ns::Dictionary d;
  d.setObject("z", userName);
  d.setObject("b", passWorld);
  addDeviceKeys(d);
  // The version goes out here and with the phone-code login, but not with the password login.
  d.setObject("h", text(share()->version()));
  postMain(
      "login/register", std::move(d),
      [success, failed](const ns::Value& reply) {
        if (reply["z"].intValue() == 1) {
          if (success) success(RegisterResult::responseWithDic(reply));
        } else if (failed) {
          failed(said(reply["d"]));
        }
      },
      serverError(failed));
}

void postRealNameToServerWithRealName(const ns::Value& realName, const ns::Value& userNumber,
                                      std::function<void(const std::shared_ptr<rzResult>&)> success,
                                      MessageFailure failed) {
  auto s = share();
  ns::Dictionary d;
  // "id" is the number the user typed in, while "i" is the account name from the shared state.
  d.setObject("id", userNumber);
  d.setObject("r", realName);
  d.setObject("i", s->userName());
  d.setObject("g", text(s->gameID()));
  postMain(
      "login/idcheck", std::move(d),
      [success, failed](const ns::Value& reply) {
        if (reply["z"].intValue() == 1) {
          if (success) success(rzResult::responseWithDic(reply));
        } else if (failed) {
          failed(said(reply["b"]));
        }
      },
      serverError(failed));
}

void GetNoticeWithSuccess(std::function<void(const std::shared_ptr<GetNotice>&)> success,
                          CodeFailure failed) {
  auto s = share();
  ns::Dictionary d;
  d.setObject("z", s->userName());
  d.setObject("b", text(s->chanelid()));
  d.setObject("c", text(s->gameID()));
  postMain(
      "Sdkmsg/getmsg", std::move(d),
      [success, failed](const ns::Value& reply) {
        // The status is under "code" here and in the role report, not under "z".
        if (reply["code"].intValue() == 1) {
          if (success) success(GetNotice::responseWithDic(reply));
        } else if (failed) {
          failed(text("获取失败"), reply["code"]);
        }
      },
      serverError(failed));
}

void LonginOutSendToService() {
  auto s = share();
  ns::Dictionary d;
  d.setObject("z", s->userName());
  d.setObject("b", text(s->phoneType()));
  d.setObject("c", text(s->gameID()));
  d.setObject("e", text(s->chanelid()));
  d.setObject("f", text(s->appID()));
  d.setObject("h", text(s->version()));
  d.setObject("d", advertisingId());
  // A reply that comes back after another account logged in must not clear that account's
  // name: only the name the logout was sent for is cleared.
  ns::Value sentFor = s->userName();
  postMain(
      "login/logout", std::move(d),
      [sentFor](const ns::Value&) {
        // The name is read again when the answer arrives. If A logs out and B logs in before the
        // reply, the comparison is B against A and B stays. On a transport failure the name is
        // kept as well.
        if (share()->userName().isEqual(sentFor)) share()->setUserName(text(""));
      },
      [](const ns::ErrorPtr&) {});
}

void SetRoleInfoWithInfoDic(const ns::Value& info, std::function<void()> success,
                            MessageFailure failed) {
  auto s = share();
  ns::Dictionary d;
  d.setObject("z", s->userName());
  d.setObject("b", text(s->gameID()));
  // The game's info keys are mapped to the server's letters here. The user name, game ID, app ID
  // and sub-user name come from the shared state, so the info cannot override them.
  d.setObject("c", info["roleId"]);
  d.setObject("d", info["roleName"]);
  d.setObject("e", info["roleLevel"]);
  d.setObject("f", info["zoneId"]);
  d.setObject("x", info["zoneName"]);
  d.setObject("h", info["ext"]);
  d.setObject("i", text(s->appID()));
  d.setObject("xh", s->subUserName());
  postMain(
      "User/setRole", std::move(d),
      [success, failed](const ns::Value& reply) {
        if (reply["code"].intValue() == 1) {
          if (success) success();
        } else if (failed) {
          // A refusal gives this fixed text; the server's own message is not read.
          failed(text("信息错误"));
        }
      },
      serverError(failed));
}

void doUploadUserOlineTimeBlock(std::function<void(const ns::Value& message)> block) {
  auto s = share();
  ns::Dictionary d;
  d.setObject("n", s->userName());
  d.setObject("g", text(s->gameID()));
  postMain(
      "login/setTime", std::move(d),
      [block](const ns::Value& reply) {
        // A status of 1, for example, ends here silently, so the report can be repeated without
        // the caller handling ordinary replies.
        if (reply["z"].intValue() == -2 && block) block(reply["b"]);
      },
      [](const ns::ErrorPtr&) {});
}

// Saving is a read, change and write back of the whole list. With [[a, 1], [b, 2]] stored, a
// result for a with password 3 gives [[b, 2], [a, 3]], so the latest login is the last entry.
void userLoginInfoWriteToLocal(const LoginResult& result) {
  auto defaults = ns::UserDefaults::standardUserDefaults();
  const std::string key = "TQ_accounts";
  if (defaults->objectForKey(key).isNil()) defaults->setObject(ns::Value(ns::Array{}), key);
  ns::Array accounts;
  // A stored value that is not a list leaves this copy empty, and the save below then replaces it.
  if (const ns::Array* stored = defaults->objectForKey(key).asArray()) accounts = *stored;
  for (auto it = accounts.begin(); it != accounts.end(); ++it) {
    if ((*it)[std::size_t{0}].isEqual(result.userName)) {
      accounts.erase(it);
      // The erase invalidates the iterator, so the loop must stop here. One removal is enough, as
      // each save takes out the earlier pair of that name.
      break;
    }
  }
  // A nil name or password cannot sit in a list; keep the pair's shape with empty texts.
  auto orEmpty = [](const ns::Value& v) { return v.isNil() ? text("") : v; };
  // The order matters: the search above compares element 0 as the name.
  ns::Array pair;
  pair.push_back(orEmpty(result.userName));
  pair.push_back(orEmpty(result.urserPwd));
  accounts.push_back(ns::Value(std::move(pair)));
  defaults->setObject(ns::Value(std::move(accounts)), key);
  defaults->synchronize();
}

}  // namespace TQLoginAPI
