// Cost of the refresh controls on every scroll step: a scroll view with a pull-down header and an
// automatic footer against the bare scroll view, over the same offsets.
#include <benchmark/benchmark.h>

#include "platformsdk/uikit/TQRefreshAutoNormalFooter.h"
#include "platformsdk/uikit/TQRefreshNormalHeader.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"
#include "testing/UiDriver.h"

namespace {

void scroll(benchmark::State& state, bool withControls) {
  testkit::UiDriver ui;
  auto window = ui.showWindow();
  auto view = ui::make<ui::ScrollView>(cg::Rect{{0, 0}, {320, 480}});
  view->setContentSize({320, 1000});
  window->addSubview(view);
  if (withControls) {
    TQRefresh::setTQ_header(
        *view, TQRefreshHeader::headerWithRefreshingBlock<TQRefreshNormalHeader>([] {}));
    TQRefresh::setTQ_footer(
        *view, TQRefreshFooter::footerWithRefreshingBlock<TQRefreshAutoNormalFooter>([] {}));
  }
  ui.settle();
  view->beginDrag();
  double y = 0;
  for (auto _ : state) {
    // Up and down between the top and just short of the footer's trigger line.
    y = y >= 500 ? 0 : y + 1;
    view->dragTo({0, y});
  }
  view->endDrag();
  ui.settle();
  state.SetItemsProcessed(state.iterations());
}

void BM_ScrollBare(benchmark::State& state) { scroll(state, false); }
void BM_ScrollWithHeaderAndFooter(benchmark::State& state) { scroll(state, true); }

BENCHMARK(BM_ScrollBare)->Iterations(100000);
BENCHMARK(BM_ScrollWithHeaderAndFooter)->Iterations(100000);

}  // namespace
