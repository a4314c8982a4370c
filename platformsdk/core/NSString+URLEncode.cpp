/*
 * Builds the signed query string for a platform web page from the values ShareVale keeps and the
 * current time.
 */
#include <chrono>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platformsdk/core/NSString+URLEncode.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

namespace URLEncode {

std::string getWebViewURLArgument() {
  auto share = ShareVale::sharedInstance();
  ns::Value userName = share->userName();
  auto gameID = share->gameID();
  ns::Value gid = gameID ? ns::Value(*gameID) : ns::Value();
  ns::Value sid = share->sid();
  // Read once and used for both the signature and the query: a second reading could round to
  // another second, and the sent logintime would no longer match the signed one.
  double t =
      std::chrono::duration<double>(ns::Clock::current()->wallNow().time_since_epoch()).count();
  std::string sign =
      md5String(ns::format("username=%@&appkey=pwej@!kol&logintime=%.0f", userName, t));
  return ns::format("?gid=%@&gameid=%@&sid=%@&username=%@&logintime=%.0f&sign=%@&device=ios", gid,
                    gid, sid, userName, t, sign);
}

}  // namespace URLEncode
