// The app's longest run-loop turn (the longest time it answers nothing: no tap, timer or reply)
// while a web cashier opens and its page loads, while a page is pushed on it (the open a page's
// "pushWindow" makes) and loads, and while the game page's view is made and its page loads.
// Baseline: the engine's own floor, one turn that makes a view and asks it for a page through the
// engine's C API. Each iteration's longest turn is its (manual) time; the counters: "worst_ms" the
// longest turn of all iterations, "loaded_ms" the mean time from the call until the page was
// there, "call_ms" the mean time of the call itself. The process's first game page view, which
// starts the engine, is measured once at set-up and reported on its own; the others run with the
// engine started (the app's game page has started it by the time a cashier opens), each after a
// second of idle loop, as opens come far apart in the app. Run under a display (xvfb-run).
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ZUGameWebViewController.h"
#include "paylane/pay/MQPWebService.h"
#include "paylane/pay/MQPWebVC.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Label.h"
#include "testing/FakePaymentGateway.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Notes the real time between two runs of a work item that posts itself again: each gap is one
// turn of the app's loop (the item runs once per turn, whatever else the turn did).
class TurnMeter {
 public:
  TurnMeter() { tick(state_); }
  ~TurnMeter() { state_->on = false; }
  double longestMs() const { return state_->longest; }

 private:
  struct State {
    bool on = true;
    std::optional<SteadyClock::time_point> last;
    double longest = 0;
  };
  static void tick(const std::shared_ptr<State>& state) {
    if (!state->on) return;
    const auto now = SteadyClock::now();
    if (state->last) {
      state->longest = std::max(
          state->longest, std::chrono::duration<double, std::milli>(now - *state->last).count());
    }
    state->last = now;
    ns::RunLoop::main()->post([state] { tick(state); });
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

const char* kGamePage = R"(<!doctype html><title>game</title><p>game</p>)";

struct World {
  World() {
    const std::string bundle = homes.root() + "/Main.app";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.game</string>"
           "<key>CFBundleVersion</key><string>42</string></dict></plist>\n";
    std::filesystem::copy(testkit::sourceTreePath("resources/PaylaneSDK.bundle"),
                          bundle + "/PaylaneSDK.bundle", std::filesystem::copy_options::recursive);
    ns::Bundle::setMainBundlePath(bundle);
    ns::UserDefaults::standardUserDefaults()->registerDefaults(
        ns::Dictionary{{"UserAgent", ns::Value("BenchAgent/1.0")}});
    window = ui.showWindow();
    gateway.server().route("GET", ZUGameWebViewController::kGamePagePath,
                           testkit::Reply::text(kGamePage, "text/html"));
    ZUGameWebViewController::setGamePageAddress(
        gateway.server().url(ZUGameWebViewController::kGamePagePath));
    ZUGameWebViewController::setPageObserver(
        {[this](const std::string&) { ++gameLoads; }, {}, {}, {}});
    // The process's first web view, as the app makes it at launch: the engine starts with it.
    firstGameView = std::make_shared<ZUGameWebViewController>();
    {
      TurnMeter meter;
      const auto start = SteadyClock::now();
      ns::RunLoop::main()->post([this] {
        const auto begin = SteadyClock::now();
        firstGameView->view();
        firstCallMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count();
      });
      if (ns::RunLoop::main()->runUntil([this] { return gameLoads > 0; }, 60s)) {
        firstTurnMs = meter.longestMs();
        firstLoadedMs =
            std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
      }
    }
    // The engine started, as the game page has started it before any cashier opens.
    if (!open("Warm") || !closeCashier()) ready = false;
  }

  std::shared_ptr<MQPWebVC> page() const { return service->currentWebVC(); }
  bool titled(const std::string& title) const {
    auto p = page();
    return p && p->titleLabel() && p->titleLabel()->text() == title;
  }
  bool open(const std::string& title) {
    return service->openWithUrl(gateway.cashierUrl("title=" + title), "", std::nullopt, 0) &&
           ns::RunLoop::main()->runUntil([&] { return titled(title); }, 60s);
  }
  bool closeCashier() {
    service->closeNow();
    ui.settle();
    return !service->naviVC();
  }
  // The loop idle for a while: what the last step left behind (the engine's own work) settles.
  static void rest() {
    ns::RunLoop::main()->runUntil([] { return false; }, 1s);
  }

  h5test::TestHomes homes;
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  testkit::FakePaymentGateway gateway;
  std::shared_ptr<MQPWebService> service =
      std::make_shared<MQPWebService>("PaylaneSDK.bundle", "3.5.7");
  int gameLoads = 0;
  bool ready = true;
  std::shared_ptr<ZUGameWebViewController> firstGameView;
  std::optional<double> firstTurnMs;
  double firstLoadedMs = 0;
  double firstCallMs = 0;
};

World& world() {
  static World* w = new World();  // lives for the process: the engine may still call into it
  return *w;
}

struct Figures {
  double worst = 0;   // the longest turn of all iterations
  double loaded = 0;  // sum over the iterations: from the call until the page was there
  double call = 0;    // sum over the iterations: the call itself (the open, the view made)
};

// Runs `step` as one work item of the main loop and the loop until `done` holds; that iteration's
// longest turn is its time.
bool measure(benchmark::State& state, const std::function<void()>& step,
             const std::function<bool()>& done, Figures& figures) {
  TurnMeter meter;
  const auto start = SteadyClock::now();
  ns::RunLoop::main()->post([&] {
    const auto begin = SteadyClock::now();
    step();
    figures.call += std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count();
  });
  if (!ns::RunLoop::main()->runUntil(done, 60s)) return false;
  figures.loaded += std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
  figures.worst = std::max(figures.worst, meter.longestMs());
  state.SetIterationTime(meter.longestMs() / 1000);
  return true;
}

void report(benchmark::State& state, const Figures& figures) {
  const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["worst_ms"] = figures.worst;
  state.counters["loaded_ms"] = figures.loaded / n;
  state.counters["call_ms"] = figures.call / n;
}

void BM_CashierOpens(benchmark::State& state) {
  auto& w = world();
  if (!w.ready) state.SkipWithError("no cashier");
  Figures figures;
  int n = 0;
  for (auto _ : state) {
    World::rest();
    const std::string title = "Open" + std::to_string(++n);
    bool shown = false;
    if (!measure(
            state,
            [&] {
              shown = w.service->openWithUrl(w.gateway.cashierUrl("title=" + title), "",
                                             std::nullopt, 0);
            },
            [&] { return shown && w.titled(title); }, figures)) {
      state.SkipWithError("the cashier's page did not load");
      break;
    }
    w.closeCashier();
  }
  report(state, figures);
}

void BM_PagePushed(benchmark::State& state) {
  auto& w = world();
  if (!w.ready) state.SkipWithError("no cashier");
  Figures figures;
  int n = 0;
  for (auto _ : state) {
    const std::string title = "Push" + std::to_string(++n);
    if (!w.open("Under" + std::to_string(n))) {
      state.SkipWithError("the cashier's page did not load");
      break;
    }
    World::rest();
    if (!measure(
            state,
            [&] {
              w.service->openWithUrl(w.gateway.cashierUrl("title=" + title), "", std::nullopt, 0);
            },
            [&] { return w.titled(title); }, figures)) {
      state.SkipWithError("the pushed page did not load");
      break;
    }
    w.closeCashier();
  }
  report(state, figures);
}

void BM_GamePageViewMade(benchmark::State& state) {
  auto& w = world();
  Figures figures;
  for (auto _ : state) {
    World::rest();
    std::shared_ptr<ZUGameWebViewController> controller;
    const int before = w.gameLoads;
    if (!measure(
            state,
            [&] {
              controller = std::make_shared<ZUGameWebViewController>();
              controller->view();  // the view loads: the game page's web view, its first load
            },
            [&] { return w.gameLoads > before; }, figures)) {
      state.SkipWithError("the game page did not load");
      break;
    }
  }
  report(state, figures);
}

// The first game page view of the process, engine start included (measured once, at set-up).
void BM_FirstGamePageViewOfTheProcess(benchmark::State& state) {
  auto& w = world();
  if (!w.firstTurnMs) state.SkipWithError("the game page did not load");
  for (auto _ : state) state.SetIterationTime(w.firstTurnMs.value_or(0) / 1000);
  report(state, {w.firstTurnMs.value_or(0), w.firstLoadedMs, w.firstCallMs});
}

// The engine alone: a view made and asked for the same page in one turn of our loop.
void BM_RawViewAndLoad(benchmark::State& state) {
  auto& w = world();
  Figures figures;
  for (auto _ : state) {
    World::rest();
    struct Raw {
      WebKitWebView* view = nullptr;
      GtkWidget* window = nullptr;
      bool finished = false;
      ~Raw() {
        if (window) gtk_widget_destroy(window);
        if (view) g_object_unref(view);
      }
    } raw;
    auto onLoad = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
      if (event == WEBKIT_LOAD_FINISHED) static_cast<Raw*>(data)->finished = true;
    };
    const std::string url = w.gateway.server().url(ZUGameWebViewController::kGamePagePath);
    if (!measure(
            state,
            [&] {
              raw.view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
              raw.window = gtk_offscreen_window_new();
              gtk_container_add(GTK_CONTAINER(raw.window), GTK_WIDGET(raw.view));
              gtk_widget_show_all(raw.window);
              g_signal_connect(raw.view, "load-changed", G_CALLBACK(onLoad), &raw);
              webkit_web_view_load_uri(raw.view, url.c_str());
            },
            [&] { return raw.finished; }, figures)) {
      state.SkipWithError("the page did not load");
      break;
    }
    g_signal_handlers_disconnect_by_data(raw.view, &raw);
  }
  report(state, figures);
}

}  // namespace

BENCHMARK(BM_FirstGamePageViewOfTheProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_RawViewAndLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_CashierOpens)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_PagePushed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_GamePageViewMade)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
