/*
 * Finds the text for a key by asking the bundle first and a table held in code second. Each lookup
 * reads the language anew from SDataCenter, so a changed app description counts from the next call
 * on. SLocalizedStringOrKey() wraps SLocalizedString() for callers that must have some text to
 * show.
 */
#include "gamesdk/SLocalizedString.h"

#include <map>

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SHUD.h"
#include "gamesdk/SLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/ProcessWide.h"

namespace {

const char* const kTable = "SLocalizable";

// The language folder of each text language; any other language reads the simplified one.
std::string languageFolder(long long language) {
  switch (language) {
    case 1:
      return "zh-Hant";
    case 2:
      return "en";
    case 3:
      return "th";
    case 4:
      return "ko";
    default:
      return "zh-Hans";
  }
}

}  // namespace

std::optional<std::string> SBuiltinLocalizable(const std::string& key) {
  using Table = std::map<std::string, std::string>;
  static const auto& table = ns::processWide<Table>(Table{
      {"loading", "加载中···"},
      {"verifying", "验证中···"},
      {"hint", "提示"},
      {"retry", "重试"},
      {"verify_fail", "登录验证失败，请检查网络连接或稍后重试(Token timeout)"},
      {"payment_failed", "支付失败"},
      {"confirm", "确定"},
      {"cancel", "取消"},
      {"update_now", "立即更新"},
      {"continue_the_game", "继续游戏"},
      {"verify_pay_fail", "支付验证失败"},
      {"verify_pay_fail_and_restart", "支付验证失败，请检查网络后尝试重启游戏"},
      {"error_parse_response", "解析错误"},
      {"error_network", "网络错误"},
      {"error_login_cancel", "登录取消"},
      {"error_login_fail", "登录失败"},
      {"error_pay_cancel", "支付取消"},
      {"error_pay_fail", "支付失败"},
  });
  auto found = table.find(key);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> SLocalizedString(const std::string& key) {
  auto info = SDataCenter::getInstance()->appInfo();
  // Without an app description the language is 0, which reads zh-Hans and keeps a missing key
  // quiet.
  long long language = info ? info->language() : 0;
  auto main = ns::Bundle::mainBundle();

  std::optional<std::string> text;
  // -1 names no language folder: the main bundle itself is asked.
  if (language == -1) {
    if (main) text = main->localizedStringForKey(key, "", kTable);
  } else if (main) {
    auto path = main->pathForResource(languageFolder(language), "lproj");
    if (auto folder = path ? ns::Bundle::bundleWithPath(*path) : nullptr)
      text = folder->localizedStringForKey(key, "", kTable);
  }

  // An empty text or the key itself counts as a miss. For "retry" with language 3 and no Thai
  // text, the miss is announced and the built-in "重试" is returned.
  if (!text || text->empty() || *text == key) {
    // The test is on the number, not the folder: language 5 reads zh-Hans too, yet its misses are
    // announced.
    if (language != 0 && language != -1) {
      std::string message = ns::format("本地化语言缺失，Key:%@不存在", key);
      SLog(message);
      SHUD::showErrorWithStatus(message);
    }
    return SBuiltinLocalizable(key);
  }
  return text;
}

std::string SLocalizedStringOrKey(const std::string& key) {
  return SLocalizedString(key).value_or(key);
}
