/*
 * Tracks one reload, back or forward in a WebKitGTK view and refuses navigations within it that
 * would post a form again. begin records the target, the list's "changed" signal marks a back or
 * forward as arrived, and the answer to a trivial script then clears the step. While the step is
 * active, decide judges navigations and may leave the next entry to visit in onward_.
 */
#include "platform/webkit/HistoryStep.h"

#include <cstring>

namespace wk::engine {

HistoryStep::HistoryStep(WebKitWebView* view) : view_(view) {
  listChanged_ = g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed",
                                  G_CALLBACK(onListChanged), this);
}

HistoryStep::~HistoryStep() {
  g_signal_handler_disconnect(webkit_web_view_get_back_forward_list(view_), listChanged_);
  forget();
  *self_ = nullptr;
}

void HistoryStep::begin(Kind kind, WebKitBackForwardListItem* item) {
  // This drops the references in onward_ and item_, so a caller passing an entry taken from
  // onward() must hold its own.
  forget();
  const char* target =
      item ? webkit_back_forward_list_item_get_uri(item) : webkit_web_view_get_uri(view_);
  // Without an address no step is active, as the previous one is already forgotten.
  if (!target) return;
  active_ = true;
  kind_ = kind;
  target_ = target;
  item_ = item ? WEBKIT_BACK_FORWARD_LIST_ITEM(g_object_ref(item)) : nullptr;
  arrived_ = item == nullptr;
  steppedOn_ = false;
  ++id_;
}

void HistoryStep::asked() {
  if (active_ && arrived_) endAfterRoundTrip();
}

void HistoryStep::forget() {
  onward_.reset();
  if (item_) g_object_unref(item_);
  item_ = nullptr;
  active_ = false;
}

HistoryStep::Resend HistoryStep::decide(WebKitNavigationType type, const char* method) {
  if (!active_) return Resend::None;
  const bool historyStep =
      type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || type == WEBKIT_NAVIGATION_TYPE_RELOAD;
  // A step with "POST" counts as a resend; one with "GET" or no method does not.
  const bool resend = type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED ||
                      (historyStep && method && std::strcmp(method, "GET") != 0);
  if (!resend) return Resend::None;
  if (kind_ == Kind::Reload || steppedOn_) return Resend::Refused;
  steppedOn_ = true;
  onward_.reset();
  // Found by its place in the list, wherever the engine has put the current entry by now.
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  const int length = static_cast<int>(webkit_back_forward_list_get_length(list));
  // Positions are relative to the current entry, so both directions are searched. Going back with
  // the target at -1 gives -2 as the entry beyond; once the target is current, at 0, it gives -1.
  for (int n = -length; n <= length; ++n) {
    if (webkit_back_forward_list_get_nth_item(list, n) != item_) continue;
    WebKitBackForwardListItem* beyond =
        webkit_back_forward_list_get_nth_item(list, kind_ == Kind::Back ? n - 1 : n + 1);
    if (beyond) onward_ = Item(WEBKIT_BACK_FORWARD_LIST_ITEM(g_object_ref(beyond)), g_object_unref);
    break;
  }
  return Resend::RefusedStepOn;
}

void HistoryStep::onListChanged(WebKitBackForwardList* list, WebKitBackForwardListItem*, gpointer,
                                gpointer data) {
  auto* step = static_cast<HistoryStep*>(data);
  if (!step->active_ || step->arrived_) return;
  if (webkit_back_forward_list_get_current_item(list) != step->item_) return;
  step->arrived_ = true;
  step->endAfterRoundTrip();
}

void HistoryStep::endAfterRoundTrip() {
  struct Ask {
    std::weak_ptr<HistoryStep*> step;
    unsigned id;
  };
  webkit_web_view_evaluate_javascript(
      view_, "0", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        auto held = ask->step.lock();
        HistoryStep* step = held ? *held : nullptr;
        // A failed script ends the step too, but a late answer for step 4 leaves step 5 alone.
        if (step && step->active_ && step->id_ == ask->id) step->forget();
      },
      new Ask{self_, id_});
}

}  // namespace wk::engine
