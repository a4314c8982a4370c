// The account requests of the platform SDK: phone-code, token and password logins, the SMS code,
// registration, the real-name check, the login notice, logout, the role report and the online-time
// report. Each builds its parameters (a nil value leaves its key out), posts them through one of
// the two front ends, reads the reply's status with intValue and calls exactly one of its blocks
// on the main queue (the logout and the online-time report may call none). The server's refusals
// pass its own message and status on; a transport failure gives a fixed message. No retries.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platformsdk/core/GetNotice.h"
#include "platformsdk/core/LoginResult.h"
#include "platformsdk/core/RegisterResult.h"
#include "platformsdk/core/TQBaseResponse.h"
#include "platformsdk/core/rzResult.h"

namespace TQLoginAPI {

// (message) and (message, code): either may be nil when the reply did not decode; the code is
// the reply's status as it carried it, or the text "501" when the server was unreachable.
using MessageFailure = std::function<void(const ns::Value& message)>;
using CodeFailure = std::function<void(const ns::Value& message, const ns::Value& code)>;

using LoginSuccess = std::function<void(const std::shared_ptr<LoginResult>&)>;

// "Login/telregister". Keeps the reply's "tk" as the login token and "url" as the box address.
void doPhoneYzmLoginWithNumber(const ns::Value& number, const ns::Value& code, LoginSuccess success,
                               CodeFailure failed);
// "Login/auto_login" with the kept login token; keeps the new token.
void doNoPwdLoginWithSuccess(LoginSuccess success, CodeFailure failed);
// "Sdkhome/yzm" through the plain front end. `type`: "8" phone login, "5" forgotten password,
// "4" bind phone, "7" unbind phone.
void getSdkCodeWithNumber(const ns::Value& number, const ns::Value& name, const ns::Value& type,
                          std::function<void(const std::shared_ptr<TQBaseResponse>&)> success,
                          MessageFailure failed);
// "login/dologin". Keeps the reply's "url" as the box address.
void LonginWithUsername(const ns::Value& userName, const ns::Value& passWorld, LoginSuccess success,
                        CodeFailure failed);
// "login/register"; a refusal passes the reply's "d".
void registerNewWithUsername(const ns::Value& userName, const ns::Value& passWorld,
                             std::function<void(const std::shared_ptr<RegisterResult>&)> success,
                             MessageFailure failed);
// "login/idcheck" for the current user.
void postRealNameToServerWithRealName(const ns::Value& realName, const ns::Value& userNumber,
                                      std::function<void(const std::shared_ptr<rzResult>&)> success,
                                      MessageFailure failed);
// "Sdkmsg/getmsg"; a refusal gives "获取失败" with the reply's code.
void GetNoticeWithSuccess(std::function<void(const std::shared_ptr<GetNotice>&)> success,
                          CodeFailure failed);
// "login/logout". Any answer clears the kept user name; the reply is not read, failures are silent.
void LonginOutSendToService();
// "User/setRole" with the info keys "roleId", "roleName", "roleLevel", "zoneId", "zoneName", "ext".
void SetRoleInfoWithInfoDic(const ns::Value& info, std::function<void()> success,
                            MessageFailure failed);
// "login/setTime". The block runs only when the server says play must stop (status -2), with its
// message; anything else, failures included, does nothing.
void doUploadUserOlineTimeBlock(std::function<void(const ns::Value& message)> block);
// Saved-accounts list "TQ_accounts" in the standard defaults: [user name, password] pairs, the
// result's user moved to the end.
void userLoginInfoWriteToLocal(const LoginResult& result);

}  // namespace TQLoginAPI
