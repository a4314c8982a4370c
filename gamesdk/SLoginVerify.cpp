/*
 * Reads a login answer into fields once, in the constructor, going further or stopping early by
 * the answer's code. The title is taken from any answer, before that check. copy() parses the same
 * response again instead of copying the fields.
 */
#include "gamesdk/SLoginVerify.h"

#include "platform/foundation/TextUtils.h"

SLoginVerify::SLoginVerify(const ns::Value& response) : SHttpEntityBase(response) {
  // The parameter hides the base class's response(), hence the explicit this.
  const ns::Value& answer = this->response();
  title_ = textOf(answer.objectForKey("title"));
  const ns::Value& data = jsonData();
  if ((code() != 0 && code() != 30002) || !data.isDictionary()) return;

  antiAddictionStatus_ = static_cast<std::uint64_t>(data["anti_addiction"].integerValue());
  auto user = std::make_shared<SUser>();
  user->userId = textOf(data["uid"]);
  user->platformUserId = textOf(data["puid"]);
  user->platformId = static_cast<std::uint64_t>(data["pfid"].integerValue());
  user->token = textOf(data["token"]);
  user->appId = static_cast<std::uint64_t>(data["appid"].integerValue());
  // Kept as it stands: a text stays a text for the game, an object stays an object.
  if (const ns::Value& custom = data["custom"]; !custom.isNil()) user->extend = custom;
  user->acToken = textOf(data["ac_token"]);
  user_ = user;
  if (data["sdk"].isDictionary()) jsonSDK_ = data["sdk"];

  // The offer's fields sit beside "data" in the answer, not inside it.
  if (code() == 30002) {
    auto update = std::make_shared<SAppUpdateInfo>();
    update->versionCode = textOf(answer["vcode"]);
    update->versionName = textOf(answer["vname"]);
    // "|" stands for a line break: "a|b" becomes two lines.
    if (message()) update->content = ns::text::replaceAll(*message(), "|", "\n");
    update->url = textOf(answer["updateurl"]);
    update->isForce = answer["isforce"].integerValue() == 1;
    appUpdateInfo_ = update;
  }
}

std::shared_ptr<SHttpEntityBase> SLoginVerify::copy() const {
  return std::make_shared<SLoginVerify>(response());
}
