/*
 * Plays the paying app's part on the shared application object. The calling app's hand-offs are
 * read from the application's list of opened URLs, where each payload is percent-encoded JSON
 * after a fixed prefix. A test takes a hand-off, then passes it to the static answer side, which
 * builds the return URL and delivers it between resign and become active. The only state kept per
 * object is the position reached in the URL list.
 */
#include "testing/FakeWallet.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/uikit/Application.h"

namespace testkit {

void FakeWallet::install() { ui::Application::sharedApplication()->installApp(kScheme); }

void FakeWallet::remove() {
  auto app = ui::Application::sharedApplication();
  app->removeApp(kScheme);
  app->removeApp(kPageScheme);
}

// Leaves kScheme as it is, so after an earlier install() both schemes stay registered until
// remove().
void FakeWallet::installForPages() {
  ui::Application::sharedApplication()->installApp(kPageScheme);
}

std::string FakeWallet::pageLink(const std::string& order, const std::string& returnScheme) {
  ns::Value payload = ns::Dictionary{{"dataString", ns::Value(order)},
                                     {"fromAppUrlScheme", ns::Value(returnScheme)},
                                     {"requestType", ns::Value("SafePay")}};
  // Escaping all but alphanumerics keeps an order's own "&", "=" and quotes from reading as URL
  // syntax; takeHandOff() decodes them again.
  return std::string(kPageScheme) + "://paylaneclient/?" +
         ns::percentEncode(ns::JSONSerialization::stringWithJSONObject(payload).value_or("{}"),
                           ns::AllowedCharacters::alphanumerics());
}

// Asks for kScheme only; installForPages() does not count here.
bool FakeWallet::installed() {
  return ui::Application::sharedApplication()->canOpenURL(std::string(kScheme) + "://");
}

std::optional<FakeWallet::HandOff> FakeWallet::takeHandOff() {
  const auto& opened = ui::Application::sharedApplication()->openedURLs();
  // The list may have been cleared since.
  if (seen_ > opened.size()) seen_ = 0;
  const std::string prefixes[] = {std::string(kScheme) + "://paylaneclient/?",
                                  std::string(kPageScheme) + "://paylaneclient/?"};
  while (seen_ < opened.size()) {
    // The position moves on before the checks, so a skipped URL is not looked at again.
    const std::string& url = opened[seen_++];
    const std::string* prefix = nullptr;
    for (const auto& p : prefixes) {
      // The "://" in each prefix keeps the short page scheme from matching a URL of the longer
      // kScheme.
      if (url.rfind(p, 0) == 0) prefix = &p;
    }
    if (!prefix) continue;
    auto text = ns::percentDecode(url.substr(prefix->size()));
    if (!text) continue;
    ns::Value payload = ns::JSONSerialization::JSONObjectWithData(*text);
    const std::string* scheme = payload["fromAppUrlScheme"].asString();
    // Without a return scheme there is no way back to the app, so the URL is skipped; a missing
    // order only gives an empty dataString.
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

// For example, k="v"&bizcontext="x" becomes k="v"&success="true", and k=v becomes
// k=v&success=true.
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
  // Only status 9000 gets a made-up result; with other statuses an empty result stays empty.
  const std::string given = result.empty() && status == "9000" ? paidResult(handOff) : result;
  bool taken = app->handleOpenURL(returnUrl(handOff.returnScheme, status, memo, given));
  app->becomeActive();
  return taken;
}

}  // namespace testkit
