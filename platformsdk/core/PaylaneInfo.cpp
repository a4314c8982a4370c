/*
 * Keeps the signed order text from "c" as it came and digs an order number out of it for logs.
 */
#include "platformsdk/core/PaylaneInfo.h"

#include <optional>

#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/TextUtils.h"

std::shared_ptr<PaylaneInfo> PaylaneInfo::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<PaylaneInfo>();
  response->signStr = dic["c"];
  return response;
}

std::string PaylaneInfo::orderNumber() const {
  const std::string* order = signStr.asString();
  if (!order) return std::string();
  auto valueOf = [&](std::string_view key) { return ns::text::pairValue(*order, "&", key); };
  if (auto number = valueOf("out_trade_no")) return *number;
  auto content = valueOf("biz_content");
  if (!content) return std::string();
  // Text that fails to decode is parsed as it stands; a value such as
  // %7B%22out_trade_no%22%3A%22A17%22%7D first becomes {"out_trade_no":"A17"}.
  std::string json = ns::percentDecode(*content).value_or(*content);
  const std::string* number =
      ns::JSONSerialization::JSONObjectWithData(json)["out_trade_no"].asString();
  return number ? *number : std::string();
}
