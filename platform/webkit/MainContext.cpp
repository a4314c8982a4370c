#include "platform/webkit/MainContext.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace wk {

namespace {

// GLib's prepare/query/check/dispatch cycle, split along the run loop's source steps.
class GlibSource : public ns::RunLoopSource {
 public:
  explicit GlibSource(GMainContext* context) : context_(context) {}

  bool prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
    if (depth_ > 0) return false;  // dispatching already: GLib's own nesting rules apply
    gint priority = G_PRIORITY_DEFAULT;
    bool ready = g_main_context_prepare(context_, &priority);
    priority_ = priority;
    gint timeout = -1;
    for (;;) {
      gint n = g_main_context_query(context_, priority_, &timeout, gfds_.data(),
                                    static_cast<gint>(gfds_.size()));
      if (static_cast<std::size_t>(n) <= gfds_.size()) {
        used_ = static_cast<std::size_t>(n);
        break;
      }
      gfds_.resize(static_cast<std::size_t>(n));
    }
    for (std::size_t i = 0; i < used_; ++i) {
      fds.push_back(pollfd{gfds_[i].fd, static_cast<short>(gfds_[i].events), 0});
    }
    timeoutMs = timeout;
    prepared_ = true;
    return ready || timeout == 0;
  }

  bool check(std::span<const pollfd> fds) override {
    if (!prepared_) return false;
    prepared_ = false;
    for (std::size_t i = 0; i < used_ && i < fds.size(); ++i) {
      gfds_[i].revents = static_cast<gushort>(fds[i].revents);
    }
    return g_main_context_check(context_, priority_, gfds_.data(), static_cast<gint>(used_));
  }

  void dispatch() override {
    ++depth_;
    g_main_context_dispatch(context_);
    --depth_;
  }

 private:
  GMainContext* context_;
  std::vector<GPollFD> gfds_ = std::vector<GPollFD>(16);
  std::size_t used_ = 0;
  gint priority_ = G_PRIORITY_DEFAULT;
  bool prepared_ = false;
  int depth_ = 0;
};

bool installed = false;
ns::Duration displayWaitBound = std::chrono::seconds(5);
ns::Duration waitedThisTurnSoFar = ns::Duration::zero();

const char* const kNoDisplay = "no display for the web views (run under xvfb-run)";

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A display the toolkit could reach: X11 by DISPLAY, or Wayland when the backend is not forced to
// X11 (the headless default is).
bool displayNamed() {
  return !environment("DISPLAY").empty() ||
         (environment("GDK_BACKEND") != "x11" && !environment("WAYLAND_DISPLAY").empty());
}

// The display named, for the log.
std::string displayName() {
  std::string name = environment("DISPLAY");
  return name.empty() ? environment("WAYLAND_DISPLAY") : name;
}

// GTK keeps nothing of a failed start: each call tries to open the default display again.
void openDisplay() {
  if (!displayNamed()) ns::Exception::raise("NSInternalInconsistencyException", kNoDisplay);
  using Clock = std::chrono::steady_clock;
  const auto deadline = ns::addSaturating(Clock::now(), displayWaitBound);
  auto pause = std::chrono::milliseconds(100);
  for (int attempt = 1;; ++attempt) {
    if (gtk_init_check(nullptr, nullptr)) return;
    const bool again = Clock::now() + pause <= deadline;
    ns::log("web views: the display \"" + displayName() + "\" could not be opened (attempt " +
            std::to_string(attempt) + "); " +
            (again ? "trying again in " + std::to_string(pause.count()) + " ms" : std::string("giving up")));
    if (!again) ns::Exception::raise("NSInternalInconsistencyException", kNoDisplay);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(1000));
  }
}

void setDefaultEnvironment() {
  // Headless defaults; a developer may override each one from the environment.
  setenv("NO_AT_BRIDGE", "1", 0);
  setenv("GDK_BACKEND", "x11", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
}

}  // namespace

void MainContext::install() {
  if (installed) return;
  if (!ns::isMainThread()) {
    ns::Exception::raise("NSInternalInconsistencyException", "web views run on the main thread");
  }
  setDefaultEnvironment();
  openDisplay();
  // The toolkit has taken the locale from the environment (setlocale(LC_ALL, "")). Text and
  // messages may follow it, but numbers stay in C: no library in the process then writes or reads
  // a decimal comma (our own formatting does not depend on this).
  std::setlocale(LC_NUMERIC, "C");
  GMainContext* context = g_main_context_default();
  g_main_context_acquire(context);  // held for the process: this thread owns the context
  ns::RunLoop::main()->addSource(std::make_shared<GlibSource>(context));
  ns::RunLoop::main()->addTurnObserver([] { waitedThisTurnSoFar = ns::Duration::zero(); });
  installed = true;
}

bool MainContext::isInstalled() { return installed; }

ns::Duration MainContext::displayWait() { return displayWaitBound; }

void MainContext::setDisplayWait(ns::Duration wait) { displayWaitBound = std::max(wait, ns::Duration::zero()); }

ns::Duration MainContext::waitedThisTurn() {
  return ns::RunLoop::main()->inTurn() ? waitedThisTurnSoFar : ns::Duration::zero();
}

bool MainContext::iterateUntil(const std::function<bool()>& done, ns::Duration realTimeout) {
  install();
  if (done()) return true;
  const auto start = std::chrono::steady_clock::now();
  bool timedOut = false;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(realTimeout).count();
  guint timer = g_timeout_add(static_cast<guint>(std::clamp<long long>(ms, 0, 1LL << 30)),
                              [](gpointer flag) -> gboolean {
                                *static_cast<bool*>(flag) = true;
                                return G_SOURCE_REMOVE;
                              },
                              &timedOut);
  GMainContext* context = g_main_context_default();
  while (!done() && !timedOut) g_main_context_iteration(context, TRUE);
  if (!timedOut) g_source_remove(timer);
  // Code that runs the loop itself (a test between its runs) holds no turn of the app's.
  if (ns::RunLoop::main()->inTurn()) waitedThisTurnSoFar += std::chrono::steady_clock::now() - start;
  return done();
}

}  // namespace wk
