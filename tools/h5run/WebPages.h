// What the demo run's scripted player needs of the web pages on the screen and cannot reach
// itself (the shared testing library does not link the web engine): whether they have painted,
// and a tap on a button inside the pay page in front. Main thread.
#pragma once

#include <string>

namespace testkit {
class UiDriver;
}

namespace h5run {

// Whether the web pages on the screen have painted, as the web views tell it (hasPainted): the
// front-most web view's page, and every other view's that shows a page (not a view that never
// loaded one, nor a blank page). Asks the pages that have not.
bool webPagesPainted(testkit::UiDriver& ui);

// Clicks, in the page of the front-most older web view (the payment pages), the button or link
// whose text is `text`; answers whether the page had one. Nothing while the page loads or while
// something in front of the page would take a touch there.
bool tapInPage(testkit::UiDriver& ui, const std::string& text);

}  // namespace h5run
