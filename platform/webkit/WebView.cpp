/*
 * Wraps a WebKitGTK web view as a platform view with delegates, navigation objects and script
 * evaluation. The engine's signals arrive in Impl's static functions, which copy what they need
 * and mostly post the rest to the main loop, where the delegates are asked or told. Decisions and
 * script dialogs travel along in shared holders and are answered later from a completion handler.
 * A load call leaves a Navigation in pending, and the engine's start event moves it to current.
 * The view owns Impl through impl_, while posted work holds the view weakly, so what is still
 * queued when the view dies does nothing.
 */
#include "platform/webkit/WebView.h"

#include <mutex>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/ContentManager.h"
#include "platform/uikit/ViewRenderer.h"
#include "platform/webkit/Engine.h"
#include "platform/webkit/HistoryStep.h"
#include "platform/webkit/MainContext.h"
#include "platform/webkit/Once.h"
#include "platform/webkit/PageFetch.h"

namespace wk {

namespace {

FrameInfo mainFrameOf(WebView& view) { return engine::mainFrameInfo(view.URL()); }

// Copies the address and the HTTP method only; headers and body stay behind in the engine's
// request. A null request is accepted and leaves the method at its default.
ns::UrlRequest requestFrom(WebKitURIRequest* request) {
  ns::UrlRequest out(ns::Url::URLWithString(request ? webkit_uri_request_get_uri(request) : ""));
  if (request) {
    if (const char* method = webkit_uri_request_get_http_method(request)) out.setHTTPMethod(method);
  }
  return out;
}

ns::ErrorPtr viewError(long code, const std::string& text) {
  return ns::Error::errorWithDomain(WKErrorDomain, code,
                                    ns::Dictionary{{ns::LocalizedDescriptionKey, ns::Value(text)}});
}

}  // namespace

// Holds the engine side of one view: the host window, the widget, the signal ids and the state of
// the running navigation. The signal functions get a raw pointer to this object, so the signals
// must be disconnected before it is freed.
struct WebView::Impl {
  // An evaluation waiting for the engine: answered once, by the engine, the timer or the view's end.
  struct Evaluation {
    std::weak_ptr<WebView> view;
    EvaluationHandler done;
    // Created with a reference of its own, which the destructor drops. The engine gets the same
    // object, so cancelling it here ends the wait there.
    GCancellable* cancellable = g_cancellable_new();
    // Id of the GLib timeout source, 0 when none is running. The timer's callback sets it to 0
    // itself, because its source is removed by the callback's return value.
    guint timer = 0;
    bool answered = false;
    ~Evaluation() { g_object_unref(cancellable); }
    // The first answer wins and later ones are dropped, so the engine's late result after a
    // timeout does no harm. The timer is stopped here, which also frees the weak pointer it
    // carries. The handler is moved into the posted task, which holds nothing of the view, so it
    // can still run after the view is gone.
    void answer(ns::Value result, ns::ErrorPtr error) {
      if (answered) return;
      answered = true;
      if (timer) g_source_remove(timer);
      timer = 0;
      ns::RunLoop::main()->post([done = std::move(done), result = std::move(result),
                                 error = std::move(error)] {
        if (done) done(result, error);
      });
    }
  };

  WebView* owner;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<gulong> handlers;
  // There is one slot: a second load call made before the engine starts the first replaces it, and
  // the start event then picks up the later navigation.
  NavigationPtr pending;  // returned by a load call, used when the engine starts it
  NavigationPtr current;
  // Set by a failure and cleared by the next start. The engine reports a finish after a failed
  // load too, and this flag keeps the delegate from hearing of both.
  bool failed = false;
  // Weak on purpose: the engine's callback data owns an evaluation, and this list only lets the
  // destructor find those still waiting. Expired entries are swept out when the next script is
  // evaluated.
  std::vector<std::weak_ptr<Evaluation>> evaluations;
  std::unique_ptr<PageFetch> fetch;
  std::unique_ptr<engine::PaintWatch> paint;
  std::unique_ptr<engine::InputWatch> input;
  // A reload, back or forward of the embedder's, until the engine has asked for what it causes.
  std::unique_ptr<engine::HistoryStep> step;

  // Gives an empty pointer when no shared_ptr owns the view, which includes the time inside its
  // constructor and destructor. A post made then finds no view and does nothing.
  std::weak_ptr<WebView> weakOwner() const {
    auto object = owner->weak_from_this().lock();
    return std::static_pointer_cast<WebView>(object);
  }

  // Names this view as the sender of the controller's messages (the engine does not tell).
  NavigationPtr begin(WebView& self) {
    // A controller can be shared by several views through their configuration, so this names the
    // view that most recently began a load, not a fixed owner.
    self.configuration_->userContentController->impl().lastView = weakOwner();
    pending = std::make_shared<Navigation>();
    return pending;
  }

  // Runs `fn` with the view on the main loop, after what the engine reported before.
  void post(std::function<void(WebView&)> fn) {
    // Captures a weak pointer, so a queued task doesn't prolong the view's life. While the task
    // runs, the locked pointer keeps the view alive, even if a delegate drops its own reference.
    ns::RunLoop::main()->post([weak = weakOwner(), fn = std::move(fn)] {
      if (auto self = weak.lock()) fn(*self);
    });
  }

  // Returns TRUE on each path, which tells the engine that the decision is taken care of here, now
  // or later. New windows and refused form resends are answered within the signal; the others wait
  // for the delegate in a posted task that shares the held decision.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto held = std::make_shared<engine::PolicyDecision>(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      held->answer(false);  // scripts open no windows here
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      WebKitURIRequest* engineRequest = webkit_navigation_action_get_request(action);
      // A form's resend that a step of the embedder's causes is refused before the delegate hears
      // of it; a back or forward then goes on past the posted entry.
      const auto resend = impl->step->decide(
          webkit_navigation_action_get_navigation_type(action),
          engineRequest ? webkit_uri_request_get_http_method(engineRequest) : nullptr);
      if (resend != engine::HistoryStep::Resend::None) {
        auto onward = impl->step->onward();
        if (resend == engine::HistoryStep::Resend::RefusedStepOn && onward) {
          // The further step is posted, so it starts only after this decision has been refused
          // below. Kind and target entry are captured now, because the step object may have
          // changed by the time the task runs. The task follows the same order as goBack: a new
          // pending navigation, begin, the engine call, then asked.
          impl->post([kind = impl->step->kind(), onward](WebView& self) {
            self.impl_->begin(self);
            self.impl_->step->begin(kind, onward.get());
            webkit_web_view_go_to_back_forward_list_item(self.impl_->view, onward.get());
            self.impl_->step->asked();
          });
        }
        held->answer(false);
        return TRUE;
      }
      NavigationAction out;
      out.request = requestFrom(engineRequest);
      // Values 0 to 4 are cast directly. The engine's 5, its "other", fails the range test and
      // becomes NavigationType::Other, as would a kind added later.
      int type = static_cast<int>(webkit_navigation_action_get_navigation_type(action));
      // The engine's kinds share the platform's numbering; its "other" is the last one.
      out.navigationType = type >= 0 && type <= 4 ? static_cast<NavigationType>(type) : NavigationType::Other;
      const char* frameName = webkit_navigation_action_get_frame_name(action);
      FrameInfo target;
      target.mainFrame = frameName == nullptr;
      target.request = out.request;
      out.targetFrame = target;
      impl->post([held, out](WebView& self) {
        // Captured values are const in this lambda, so a copy is made to fill in the source frame.
        // That frame is read from the view's address when the task runs, not when the signal came.
        auto action = out;
        action.sourceFrame = mainFrameOf(self);
        auto handler = detail::exactlyOnce<NavigationActionPolicy>(
            [held](NavigationActionPolicy policy) { held->answer(policy == NavigationActionPolicy::Allow); },
            [held] { held->answer(false); }, "webView:decidePolicyForNavigationAction:decisionHandler:");
        // Without a delegate the navigation is allowed. With one, the load waits until the handler
        // is called, which may be long after this task has returned.
        if (auto delegate = self.navigationDelegate()) {
          delegate->webViewDecidePolicyForNavigationAction(self, action, std::move(handler));
        } else {
          handler(NavigationActionPolicy::Allow);
        }
      });
      return TRUE;
    }
    // The two other decision types have returned above, so what remains is a response decision and
    // the cast holds. The response is converted into plain values here, and the posted task needs
    // only those and the held decision.
    auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
    NavigationResponse out;
    out.response = engine::responseFrom(response);
    out.forMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
    out.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
    impl->post([held, out](WebView& self) {
      auto handler = detail::exactlyOnce<NavigationResponsePolicy>(
          [held](NavigationResponsePolicy policy) { held->answer(policy == NavigationResponsePolicy::Allow); },
          [held] { held->answer(false); }, "webView:decidePolicyForNavigationResponse:decisionHandler:");
      if (auto delegate = self.navigationDelegate()) {
        delegate->webViewDecidePolicyForNavigationResponse(self, out, std::move(handler));
      } else {
        handler(NavigationResponsePolicy::Allow);
      }
    });
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // Done inside the signal, ahead of the posted delegate call, so the paint watch has already
    // been restarted when the delegate hears of the start or the commit.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) impl->paint->restart();
    impl->post([event](WebView& self) {
      auto& impl = *self.impl_;
      auto delegate = self.navigationDelegate();
      switch (event) {
        case WEBKIT_LOAD_STARTED:
          // Takes the navigation a load call returned, so the embedder sees the same object in its
          // delegate calls. A load the page began itself, such as a clicked link, has no pending
          // one and gets a new object.
          impl.current = impl.pending ? impl.pending : std::make_shared<Navigation>();
          impl.pending.reset();
          impl.failed = false;
          if (delegate) delegate->webViewDidStartProvisionalNavigation(self, impl.current);
          break;
        case WEBKIT_LOAD_REDIRECTED:
          if (delegate) delegate->webViewDidReceiveServerRedirectForProvisionalNavigation(self, impl.current);
          break;
        case WEBKIT_LOAD_COMMITTED:
          if (delegate) delegate->webViewDidCommitNavigation(self, impl.current);
          break;
        case WEBKIT_LOAD_FINISHED:
          // The failure was posted before this event, so its flag is already set when the finish
          // is handled.
          if (!impl.failed && delegate) delegate->webViewDidFinishNavigation(self, impl.current);
          break;
      }
    });
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* failingUri,
                               GError* error, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    // The GError and the address belong to the engine and last only for the signal, so they are
    // converted before posting.
    auto converted = engine::errorFromGError(error, failingUri ? failingUri : "");
    // The event tells how far the load had come: a failure in the started or redirected phase is
    // provisional, one after the commit is not. The two go to different delegate methods.
    bool provisional = event != WEBKIT_LOAD_COMMITTED;
    impl->post([converted, provisional](WebView& self) {
      auto& impl = *self.impl_;
      impl.failed = true;
      // A failure can come with no start seen before it. The delegate still gets a navigation
      // object rather than null.
      if (!impl.current) impl.current = std::make_shared<Navigation>();
      auto delegate = self.navigationDelegate();
      if (!delegate) return;
      if (provisional) {
        delegate->webViewDidFailProvisionalNavigation(self, impl.current, converted);
      } else {
        delegate->webViewDidFailNavigation(self, impl.current, converted);
      }
    });
    return TRUE;  // no error page: the previous page stays, as on the platform
  }

  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      // The engine's own question: answered "leave" here and now (the engine closes a dialog
      // handled within the signal itself).
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      return TRUE;
    }
    // The dialog outlives the signal through this holder, and the page's script stays blocked
    // until close is called on it. Each completion path below therefore ends in close.
    auto held = std::make_shared<engine::ScriptDialog>(dialog);
    std::string message = webkit_script_dialog_get_message(dialog) ? webkit_script_dialog_get_message(dialog) : "";
    std::optional<std::string> defaultText;
    // Only a prompt has a default text, and the engine's getter may be called for that type alone.
    // An absent default stays distinct from an empty one.
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
      if (const char* text = webkit_script_dialog_prompt_get_default_text(dialog)) defaultText = text;
    }
    impl->post([held, type, message, defaultText](WebView& self) {
      auto delegate = self.uiDelegate();
      auto frame = mainFrameOf(self);
      // With no delegate set, a plain UIDelegate shared by all views answers with the base class's
      // behaviour, so the panel calls below need no null test.
      static wk::UIDelegate fallback;
      wk::UIDelegate& ui = delegate ? *delegate : fallback;
      switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
          ui.webViewRunJavaScriptAlertPanelWithMessage(
              self, message, frame,
              detail::exactlyOnce<>(std::function<void()>([held] { held->close(); }), [held] { held->close(); },
                                    "webView:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:"));
          break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
          ui.webViewRunJavaScriptConfirmPanelWithMessage(
              self, message, frame,
              detail::exactlyOnce<bool>(
                  [held](bool ok) {
                    // The choice must be set before close, since closing is what lets the page's
                    // confirm() return with it.
                    webkit_script_dialog_confirm_set_confirmed(held->dialog, ok);
                    held->close();
                  },
                  [held] {
                    webkit_script_dialog_confirm_set_confirmed(held->dialog, FALSE);
                    held->close();
                  },
                  "webView:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:"));
          break;
        // Alert and confirm have their own cases and the unload question was answered above, so
        // this is the prompt.
        default:
          ui.webViewRunJavaScriptTextInputPanelWithPrompt(
              self, message, defaultText, frame,
              detail::exactlyOnce<std::optional<std::string>>(
                  [held](std::optional<std::string> text) {
                    if (text) webkit_script_dialog_prompt_set_text(held->dialog, text->c_str());
                    held->close();
                  },
                  [held] { held->close(); },
                  "webView:runJavaScriptTextInputPanelWithPrompt:defaultText:initiatedByFrame:completionHandler:"));
          break;
      }
    });
    return TRUE;
  }

  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<Impl*>(data)->post([](WebView& self) {
      if (auto delegate = self.navigationDelegate()) delegate->webViewWebContentProcessDidTerminate(self);
    });
  }

  // Runs once for each script handed to the engine, also after a cancel. It touches the evaluation
  // but not the view, so it may come after the view has been destroyed.
  static void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Evaluation>*>(data);
    // Takes a shared copy before the heap holder is deleted, which keeps the evaluation alive to
    // the end of this function.
    auto evaluation = *holder;
    delete holder;
    GError* error = nullptr;
    // Called even when the answer is already given, because it hands over the result or error that
    // must be released below.
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (evaluation->answered) {
      // Answered already (timed out, or the view ended).
    } else if (error) {
      // A script that threw gets the exception code, a result the engine can't pass on gets the
      // unsupported type code, and the rest, a cancel among them, is reported as unknown.
      long code = g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED)
                      ? WKErrorJavaScriptExceptionOccurred
                      : WKErrorUnknown;
      if (g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)) {
        code = WKErrorJavaScriptResultTypeIsUnsupported;
      }
      evaluation->answer({}, viewError(code, engine::describe(error)));
    } else {
      bool tooLarge = false;
      // The size flag separates a value that was too large from one that is truly nil, which would
      // otherwise look alike to the caller.
      ns::Value converted = engine::valueFromJs(value, kMaxResultBytes, &tooLarge);
      if (tooLarge) {
        evaluation->answer({}, viewError(WKErrorResultTooLarge, "the script's result is too large"));
      } else {
        evaluation->answer(std::move(converted), nullptr);
      }
    }
    if (error) g_error_free(error);
    if (value) g_object_unref(value);
  }
};

cg::BitmapPtr WebView::pagePixels() const { return engine::hostPixels(impl_->window); }

bool WebView::hasPainted() { return impl_->paint->painted(); }

void WebView::addInputObserver(PageInputObserver observer) { impl_->input->add(std::move(observer)); }
std::size_t WebView::inputHeard() const { return impl_->input->heard(); }

WebKitWebView* engine::widgetOf(const WebView& view) { return view.impl_->view; }

// Builds the widget in order: fill in the configuration, make the settings, create the widget with
// them, host it in a window, then attach the watches and signals. Missing preferences or a missing
// controller are written into the configuration object itself, so others who share it see them
// too.
WebView::WebView(cg::Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
    : ui::View(frame),
      configuration_(configuration ? std::move(configuration) : std::make_shared<WebViewConfiguration>()),
      impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  MainContext::install();
  if (!configuration_->preferences) configuration_->preferences = std::make_shared<Preferences>();
  if (!configuration_->userContentController) {
    configuration_->userContentController = std::make_shared<UserContentController>();
  }
  auto& prefs = *configuration_->preferences;
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, prefs.javaScriptEnabled);
  webkit_settings_set_javascript_can_open_windows_automatically(settings,
                                                                prefs.javaScriptCanOpenWindowsAutomatically);
  // A negative size becomes 0 and a fraction is cut off: 12.7 gives 12. Without the clamp, casting
  // a negative number to an unsigned type would be undefined.
  webkit_settings_set_minimum_font_size(settings, static_cast<guint32>(std::max(0.0, prefs.minimumFontSize)));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !configuration_->allowsInlineMediaPlayback);
  std::string agent = engine::defaultUserAgent();
  // The engine's default agent wins when there is one; the application name counts only when that
  // default is empty.
  if (!agent.empty()) {
    webkit_settings_set_user_agent(settings, agent.c_str());
  } else if (!configuration_->applicationNameForUserAgent.empty()) {
    webkit_settings_set_user_agent_with_application_details(
        settings, configuration_->applicationNameForUserAgent.c_str(), nullptr);
  }
  auto& content = configuration_->userContentController->impl();
  // The web context and the content manager can only be set while the widget is being constructed,
  // so they are passed here and not by setters afterwards.
  impl_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine::webContext(),
                                             "user-content-manager", content.ensure(), "settings",
                                             settings, nullptr));
  // The widget holds its own reference to the settings, so ours is dropped.
  g_object_unref(settings);
  // A new GTK widget has a floating reference. Sinking it makes the reference ours, so the widget
  // doesn't depend on its container to stay alive.
  g_object_ref_sink(impl_->view);
  impl_->window = engine::hostInWindow(impl_->view);
  impl_->paint = std::make_unique<engine::PaintWatch>(impl_->view, impl_->window);
  impl_->input = std::make_unique<engine::InputWatch>(impl_->view, impl_->window);
  // The content source serves the whole process, so it is registered by the first web view only.
  // For a view that isn't a WebView it returns null.
  static std::once_flag drawn;
  std::call_once(drawn, [] {
    ui::ViewRenderer::addContentSource([](const ui::View& view) -> cg::BitmapPtr {
      auto* page = dynamic_cast<const WebView*>(&view);
      return page ? page->pagePixels() : nullptr;
    });
  });
  auto* view = impl_->view;
  auto* data = impl_.get();
  // The ids are kept because the destructor needs them: each callback carries the raw Impl
  // pointer.
  impl_->handlers = {
      g_signal_connect(view, "decide-policy", G_CALLBACK(Impl::onDecidePolicy), data),
      g_signal_connect(view, "load-changed", G_CALLBACK(Impl::onLoadChanged), data),
      g_signal_connect(view, "load-failed", G_CALLBACK(Impl::onLoadFailed), data),
      g_signal_connect(view, "script-dialog", G_CALLBACK(Impl::onScriptDialog), data),
      g_signal_connect(view, "web-process-terminated", G_CALLBACK(Impl::onProcessTerminated), data),
  };
  for (gulong id : engine::answerEngineQuestions(view)) impl_->handlers.push_back(id);
  impl_->step = std::make_unique<engine::HistoryStep>(view);
  // The window gets its size before it is shown.
  resize();
  if (!isHidden()) engine::showHost(impl_->window, true);
}

// Waiting scripts are answered first, while the widget still exists. The helpers built on the
// widget and window go next, and the window, widget and signal ids are handed over last. Impl
// itself is freed only after this body, so the callbacks' pointer is valid throughout.
WebView::~WebView() {
  for (auto& weak : impl_->evaluations) {
    if (auto evaluation = weak.lock()) {
      // The cancel makes the engine call back with an error later, and the answered flag then
      // turns that call into a mere cleanup.
      g_cancellable_cancel(evaluation->cancellable);
      evaluation->answer({}, viewError(WKErrorWebViewInvalidated, "the web view went away"));
    }
  }
  impl_->fetch.reset();
  impl_->paint.reset();
  impl_->input.reset();
  impl_->step.reset();
  engine::destroyHost(impl_->window, impl_->view, impl_->handlers);
}

void WebView::resize() { engine::resizeHost(impl_->window, impl_->view, bounds().size); }

void WebView::setFrame(cg::Rect frame) {
  ui::View::setFrame(frame);
  // The base class stores the geometry first, since resize reads the size from bounds(). Without
  // Impl there is no host window to follow.
  if (impl_) resize();
}

void WebView::setBounds(cg::Rect bounds) {
  ui::View::setBounds(bounds);
  if (impl_) resize();
}

void WebView::setHidden(bool hidden) {
  ui::View::setHidden(hidden);
  if (impl_) engine::showHost(impl_->window, !hidden);
}

// Returns at once with the navigation; the outcome comes through the delegate. A request that
// PageFetch must handle is fetched first and its body loaded afterwards, the others go straight to
// the engine.
NavigationPtr WebView::loadRequest(const ns::UrlRequest& request) {
  auto navigation = impl_->begin(*this);
  // A direct load is no history step, so an earlier reload, back or forward must not be taken as
  // its cause.
  impl_->step->forget();
  if (PageFetch::needsFetch(request)) {
    impl_->fetch = PageFetch::start(request, userAgent(), [this, navigation](const std::string& body,
                                                                              const std::string& base,
                                                                              const ns::UrlResponsePtr&,
                                                                              const ns::ErrorPtr& error) {
      if (error) {
        // The engine never started this load, so no signal will report it. The state is set by
        // hand to what a failed load leaves, and the delegate is told directly.
        impl_->pending.reset();
        impl_->current = navigation;
        impl_->failed = true;
        if (auto delegate = navigationDelegate()) delegate->webViewDidFailProvisionalNavigation(*this, navigation, error);
        return;
      }
      // Set again, as the slot may have changed during the fetch. The start event that the next
      // call causes then picks up this navigation.
      impl_->pending = navigation;
      webkit_web_view_load_bytes(impl_->view, g_bytes_new(body.data(), body.size()), nullptr, nullptr,
                                 base.c_str());
    });
    return navigation;
  }
  std::string uri = request.URL() ? request.URL()->absoluteString() : "";
  WebKitURIRequest* engineRequest = webkit_uri_request_new(uri.c_str());
  // The engine gives no header table for addresses that aren't HTTP, and the fields are then
  // skipped. Replacing rather than appending keeps a field from being sent twice.
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
    for (const auto& [name, value] : request.allHTTPHeaderFields().fields()) {
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
  }
  webkit_web_view_load_request(impl_->view, engineRequest);
  g_object_unref(engineRequest);
  return navigation;
}

NavigationPtr WebView::loadHTMLString(const std::string& html, const std::optional<ns::Url>& baseURL) {
  auto navigation = impl_->begin(*this);
  impl_->step->forget();
  std::string base = baseURL ? baseURL->absoluteString() : "about:blank";
  webkit_web_view_load_html(impl_->view, html.c_str(), base.c_str());
  return navigation;
}

NavigationPtr WebView::reload() {
  auto navigation = impl_->begin(*this);
  // The step is noted before the engine call, so that it is in place when the engine asks for a
  // policy decision, and asked() follows the call. The back and forward methods keep the same
  // order.
  impl_->step->begin(engine::HistoryStep::Kind::Reload, nullptr);
  webkit_web_view_reload(impl_->view);
  impl_->step->asked();
  return navigation;
}

NavigationPtr WebView::goBack() {
  // Tested before begin, so a call that can't go anywhere returns null and leaves a pending
  // navigation alone.
  if (!canGoBack()) return nullptr;
  auto navigation = impl_->begin(*this);
  impl_->step->begin(engine::HistoryStep::Kind::Back,
                     webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(impl_->view)));
  webkit_web_view_go_back(impl_->view);
  impl_->step->asked();
  return navigation;
}

NavigationPtr WebView::goForward() {
  if (!canGoForward()) return nullptr;
  auto navigation = impl_->begin(*this);
  impl_->step->begin(engine::HistoryStep::Kind::Forward,
                     webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(impl_->view)));
  webkit_web_view_go_forward(impl_->view);
  impl_->step->asked();
  return navigation;
}

void WebView::stopLoading() { webkit_web_view_stop_loading(impl_->view); }
bool WebView::canGoBack() const { return webkit_web_view_can_go_back(impl_->view); }
bool WebView::canGoForward() const { return webkit_web_view_can_go_forward(impl_->view); }

std::optional<ns::Url> WebView::URL() const {
  const char* uri = webkit_web_view_get_uri(impl_->view);
  // Before the first load the engine has no address, and callers get nullopt rather than an empty
  // URL.
  if (!uri || !*uri) return std::nullopt;
  return ns::Url::URLWithString(uri);
}

std::string WebView::title() const {
  const char* title = webkit_web_view_get_title(impl_->view);
  return title ? title : "";
}

bool WebView::isLoading() const { return webkit_web_view_is_loading(impl_->view); }
double WebView::estimatedProgress() const { return webkit_web_view_get_estimated_load_progress(impl_->view); }

// Three parties can end the wait: the engine's callback, the timer and the view's destructor. Only
// the engine's callback data owns the evaluation; the timer and the list hold it weakly, so a
// finished script isn't kept alive by its timer.
void WebView::evaluateJavaScript(const std::string& script, EvaluationHandler completionHandler) {
  auto evaluation = std::make_shared<Impl::Evaluation>();
  evaluation->view = impl_->weakOwner();
  evaluation->done = std::move(completionHandler);
  std::erase_if(impl_->evaluations, [](const auto& weak) { return weak.expired(); });
  impl_->evaluations.push_back(evaluation);
  // Rounds up, so a timeout of 0.2 ms becomes 1 ms and not 0. The clamp below turns negative
  // values into 0 and caps long ones at 2^30 ms, about 12 days, which fits a guint.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(evaluationTimeout_).count();
  evaluation->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::clamp<long long>(ms, 0, 1LL << 30)),
      [](gpointer data) -> gboolean {
        auto evaluation = static_cast<std::weak_ptr<Impl::Evaluation>*>(data)->lock();
        if (evaluation) {
          // Cleared first, so that answer() doesn't try to remove the source whose callback is
          // running.
          evaluation->timer = 0;
          g_cancellable_cancel(evaluation->cancellable);
          evaluation->answer({}, viewError(WKErrorTimedOut, "the script gave no answer in time"));
        }
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<Impl::Evaluation>(evaluation),
      [](gpointer data) { delete static_cast<std::weak_ptr<Impl::Evaluation>*>(data); });
  // The length is passed along, so the script isn't cut at an embedded zero byte. The new shared
  // pointer belongs to onEvaluated, which deletes it.
  webkit_web_view_evaluate_javascript(impl_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, evaluation->cancellable, Impl::onEvaluated,
                                      new std::shared_ptr<Impl::Evaluation>(evaluation));
}

void WebView::setCustomUserAgent(std::optional<std::string> userAgent) {
  customUserAgent_ = std::move(userAgent);
  WebKitSettings* settings = webkit_web_view_get_settings(impl_->view);
  // An empty optional ends the override and goes back to the engine's default; a null agent makes
  // WebKit use its built-in one.
  if (customUserAgent_) {
    webkit_settings_set_user_agent(settings, customUserAgent_->c_str());
  } else {
    std::string agent = engine::defaultUserAgent();
    webkit_settings_set_user_agent(settings, agent.empty() ? nullptr : agent.c_str());
  }
}

std::string WebView::userAgent() const {
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(impl_->view));
  return agent ? agent : "";
}

std::shared_ptr<ui::ScrollView> WebView::scrollView() {
  // Made on the first call with the bounds of that moment and added as a subview; later calls
  // return the same object.
  if (!scrollView_) {
    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    addSubview(scrollView_);
  }
  return scrollView_;
}

// The engine answers with its process-terminated signal, so the navigation delegate hears of this
// as it would of a crash.
void WebView::terminateWebContentProcess() { webkit_web_view_terminate_web_process(impl_->view); }

void WebView::takeSnapshotPNG(const std::string& path, std::function<void(bool ok)> completion) {
  engine::snapshotPNG(impl_->view, path, std::move(completion));
}

}  // namespace wk
