#include "testing/FakeWallet.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/uikit/Application.h"

namespace testkit {

void FakeWallet::install() { ui::Application::sharedApplication()->installApp(kScheme); }

void FakeWallet::remove() { ui::Application::sharedApplication()->removeApp(kScheme); }

bool FakeWallet::installed() {
  return ui::Application::sharedApplication()->canOpenURL(std::string(kScheme) + "://");
}

std::optional<FakeWallet::HandOff> FakeWallet::takeHandOff() {
  const auto& opened = ui::Application::sharedApplication()->openedURLs();
  // The list may have been cleared since.
  if (seen_ > opened.size()) seen_ = 0;
  const std::string prefix = std::string(kScheme) + "://paylaneclient/?";
  while (seen_ < opened.size()) {
    const std::string& url = opened[seen_++];
    if (url.rfind(prefix, 0) != 0) continue;
    auto text = ns::percentDecode(url.substr(prefix.size()));
    if (!text) continue;
    ns::Value payload = ns::JSONSerialization::JSONObjectWithData(*text);
    const std::string* scheme = payload["fromAppUrlScheme"].asString();
    if (!scheme) continue;
    const std::string* data = payload["dataString"].asString();
    return HandOff{*scheme, data ? *data : std::string()};
  }
  return std::nullopt;
}

std::string FakeWallet::returnUrl(const std::string& returnScheme, const std::string& status,
                                  const std::string& memo, const std::string& result) {
  std::string query = "ResultStatus={" + status + "};memo={" + memo + "};result={" + result + "}";
  return returnScheme + "://safepay/?" +
         ns::percentEncode(query, ns::AllowedCharacters::urlQueryAllowed());
}

std::string FakeWallet::paidResult(const HandOff& handOff) {
  std::string order = handOff.dataString;
  std::size_t context = order.rfind("&bizcontext=");
  if (context != std::string::npos) order.erase(context);
  // Quoted values ("k=\"v\"") in the older form, plain ones in the newer.
  const bool quoted =
      order.find("\"&") != std::string::npos || (!order.empty() && order.back() == '"');
  return order + (quoted ? "&success=\"true\"" : "&success=true");
}

bool FakeWallet::answer(const HandOff& handOff, const std::string& status, const std::string& memo,
                        const std::string& result) {
  auto app = ui::Application::sharedApplication();
  app->resignActive();
  const std::string given = result.empty() && status == "9000" ? paidResult(handOff) : result;
  bool taken = app->handleOpenURL(returnUrl(handOff.returnScheme, status, memo, given));
  app->becomeActive();
  return taken;
}

}  // namespace testkit
