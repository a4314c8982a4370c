#include "tools/h5run/WebPages.h"

#include "platform/webkit/LegacyWebView.h"
#include "platform/webkit/WebView.h"
#include "testing/UiDriver.h"
#include "testing/UiWebDriver.h"

namespace h5run {

namespace {

bool showsPage(const std::optional<ns::Url>& url) {
  return url && !url->absoluteString().empty() && url->absoluteString() != "about:blank";
}

}  // namespace

bool webPagesPainted(testkit::UiDriver& ui) {
  bool all = true;
  bool front = true;
  // Every page is asked at once, so their answers come together. The front-most web view must
  // have painted a page even before its load started (a pay page that just opened); the others
  // only when they show one.
  ui.findFirst([&all, &front](const ui::View& found) {
    auto& view = const_cast<ui::View&>(found);
    if (auto* page = dynamic_cast<wk::LegacyWebView*>(&view)) {
      if (front || showsPage(page->request().URL())) all = page->hasPainted() && all;
      front = false;
    } else if (auto* modern = dynamic_cast<wk::WebView*>(&view)) {
      if (front || showsPage(modern->URL())) all = modern->hasPainted() && all;
      front = false;
    }
    return false;
  });
  return all;
}

bool tapInPage(testkit::UiDriver& ui, const std::string& text) {
  auto page = std::dynamic_pointer_cast<wk::LegacyWebView>(ui.findByClassName("UIWebView"));
  // A person cannot reach a page that a window in front covers.
  if (!page || page->isLoading() || !ui.canTap(page)) return false;
  // The finger lands on the button as the display delivers it: the page gets a trusted click and
  // the view hears the player.
  return testkit::UiWebDriver().tapText(*page, text);
}

}  // namespace h5run
