// A reload, back or forward that the embedder asked of a view, from the call until the engine has
// asked for every navigation the step causes. The engine has asked for them before it answers a
// script sent once the step reached the web process: a reload at once, a back or forward once the
// history's current entry is the one it goes to. That answer ends the step. Internal to
// platform/webkit (includes the engine's header); main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace wk::engine {

class HistoryStep {
 public:
  enum class Kind { Reload, Back, Forward };

  explicit HistoryStep(WebKitWebView* view);
  ~HistoryStep();
  HistoryStep(const HistoryStep&) = delete;
  HistoryStep& operator=(const HistoryStep&) = delete;

  // Begins a step to `item` (nullptr for a reload: the page shown), forgetting the one before;
  // then ask the engine for it, and call asked().
  void begin(Kind kind, WebKitBackForwardListItem* item);
  void asked();
  void forget();
  bool active() const { return active_; }
  Kind kind() const { return kind_; }
  // The engine's address of the page the step goes to.
  const std::string& target() const { return target_; }
  // Numbers the steps: a step begun later has a higher number.
  unsigned id() const { return id_; }

  // What becomes of a navigation the engine asks for while the step is active. One that would
  // send a form's body again is the step's (an app's view has no one to ask whether to post
  // again): refused. The engine marks a reload of a posted page as a resubmission, and a step onto
  // a posted entry (the page's or a frame's) as a back or forward with the form's method. The
  // first refusal of a back or forward goes on past the posted entry, the same way.
  enum class Resend { None, Refused, RefusedStepOn };
  Resend decide(WebKitNavigationType type, const char* method);
  // After RefusedStepOn: the entry beyond the posted one, the same way; nullptr when the list
  // ends there (the page shown stays). Go to it as a step of its own.
  using Item = std::shared_ptr<WebKitBackForwardListItem>;
  Item onward() const { return onward_; }

 private:
  static void onListChanged(WebKitBackForwardList* list, WebKitBackForwardListItem*, gpointer,
                            gpointer data);
  void endAfterRoundTrip();

  WebKitWebView* view_;
  gulong listChanged_ = 0;
  bool active_ = false;
  Kind kind_ = Kind::Reload;
  std::string target_;
  WebKitBackForwardListItem* item_ = nullptr;  // back or forward: the entry it goes to
  bool arrived_ = false;                       // the list's current entry is that one now
  unsigned id_ = 0;
  bool steppedOn_ = false;
  Item onward_;
  // Outlives this object inside a pending round trip, which then finds it gone.
  std::shared_ptr<HistoryStep*> self_ = std::make_shared<HistoryStep*>(this);
};

}  // namespace wk::engine
