#include "platform/webkit/LegacyWebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/uikit/ViewRenderer.h"
#include "platform/webkit/BlankView.h"
#include "platform/webkit/Engine.h"
#include "platform/webkit/HistoryStep.h"
#include "platform/webkit/MainContext.h"
#include "platform/webkit/PageDialog.h"
#include "platform/webkit/PageFetch.h"

namespace wk {

namespace {

// The text form of an evaluated value, as the older view answers it.
std::string textOf(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return "";
  if (jsc_value_is_boolean(value)) return jsc_value_to_boolean(value) ? "true" : "false";
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The engine's form of an address (its scheme and host lower-cased, dot segments and a default
// port removed, a root path added, characters percent-encoded): what its navigations name.
std::string engineForm(const std::string& uri) {
  WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
  const char* text = webkit_uri_request_get_uri(request);
  std::string out = text ? text : uri;
  g_object_unref(request);
  return out;
}

// The first page of a process may wait for the engine's web process to start.
constexpr auto kBlankPageTimeout = std::chrono::seconds(30);
constexpr guint kBlankPageTimeoutMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(kBlankPageTimeout).count();

}  // namespace

struct LegacyWebView::Impl {
  LegacyWebView* owner;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<gulong> handlers;
  bool blankPending = true;  // the construction's blank page: no delegate events for it
  // The embedder's load asked for while the blank page was still on its way (its process may be
  // starting): asked of the engine once that page is done, so the caller never waits for it.
  std::function<void(LegacyWebView&)> afterBlank;
  guint blankBound = 0;  // ends the wait for a blank page that never finishes
  bool failed = false;
  std::optional<ns::UrlRequest> requested;  // the request of our own last load call
  std::unique_ptr<PageFetch> fetch;
  std::unique_ptr<engine::PaintWatch> paint;
  std::unique_ptr<engine::InputWatch> input;
  bool fetchedLoad = false;      // the next engine load shows a page we fetched: already decided
  bool skipStart = false;        // ...and its start was reported when the fetch began
  bool fetchedResponse = false;  // ...and the fetch's answer stands for the engine's own
  unsigned loads = 0;            // one per load call: a fetch posted for an older one is dropped
  // The engine's address of the embedder's last load call not yet decided: its first navigation
  // to that address is the embedder's (the page's own navigations and its frames' are not).
  std::optional<std::string> embedderAsked;
  // A reload, back or forward the embedder asked for, until the engine has shown what it does:
  // the top-level navigation it causes (of its kind, to the page it goes to) is the embedder's.
  // One that causes none (a step within the page's document, or a frame's) leaves no mark.
  std::unique_ptr<engine::HistoryStep> step;
  // The embedder's navigation let through whose top-level start has not come: its address.
  std::optional<std::string> ownNavigation;
  struct MessageChannel {
    std::string name;
    MessageHandler handler;
    gulong signal = 0;
  };
  std::vector<std::unique_ptr<MessageChannel>> channels;
  // The page's script dialog until the engine has its answer: its scripts wait for it meanwhile.
  std::shared_ptr<engine::PageDialog> dialog;
  // A synchronous script ran into its bound: later ones answer at once until the page answers
  // the probe, so a page stuck in its own script holds the app once, not at every call.
  bool unanswered = false;
  bool probing = false;
  // What must reach the page once it answers scripts again (whenPageAnswers).
  std::vector<std::function<void()>> waiters;
  bool flushPosted = false;

  // Scripts reach the page now: no dialog of its holds its scripts, it answered since a call ran
  // into its bound, and the app's run loop has not waited a whole bound on the engine this turn.
  bool answering(ns::Duration bound) const {
    return !dialog && !unanswered && MainContext::waitedThisTurn() < bound;
  }

  // Runs the waiters now if the page answers, else once it does: when the probe is answered,
  // when the dialog goes, or in a later turn of the app's loop (this one's bound is spent).
  void flushWaiters(ns::Duration bound) {
    if (waiters.empty() || dialog) return;
    if (unanswered) {
      probe();
      return;
    }
    if (!answering(bound)) {
      postFlush();
      return;
    }
    auto ready = std::move(waiters);
    waiters.clear();
    for (auto& fn : ready) fn();
  }
  void postFlush() {
    if (flushPosted) return;
    flushPosted = true;
    post([](LegacyWebView& self) {
      self.impl_->flushPosted = false;
      self.impl_->flushWaiters(self.evaluationTimeout_);
    });
  }

  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* channel = static_cast<MessageChannel*>(data);
    constexpr std::size_t kMaxBody = 64u << 10;
    ns::Value body = engine::valueFromJs(webkit_javascript_result_get_js_value(result), kMaxBody);
    auto handler = channel->handler;  // a copy: the handler may register its name again
    if (handler) handler(body);
  }

  std::weak_ptr<LegacyWebView> weakOwner() const {
    return std::static_pointer_cast<LegacyWebView>(owner->weak_from_this().lock());
  }

  void post(std::function<void(LegacyWebView&)> fn) {
    ns::RunLoop::main()->post([weak = weakOwner(), fn = std::move(fn)] {
      if (auto self = weak.lock()) fn(*self);
    });
  }

  static void fetchPage(LegacyWebView& self, const ns::UrlRequest& request);

  // Waits for the blank page, if it is still on its way, before `load`: true when `load` is put
  // off until then (a later load call takes its place). The caller never waits for the engine.
  bool putOffUntilBlank(std::function<void(LegacyWebView&)> load) {
    if (!blankPending) {
      afterBlank = nullptr;  // one put off and not yet asked for is superseded
      return false;
    }
    afterBlank = std::move(load);
    if (!blankBound) {
      blankBound = g_timeout_add(
          kBlankPageTimeoutMs,
          [](gpointer data) -> gboolean {
            auto* impl = static_cast<Impl*>(data);
            impl->blankBound = 0;
            impl->blankDone();
            return G_SOURCE_REMOVE;
          },
          this);
    }
    return true;
  }

  // The blank page finished, failed, or will not come: a load put off is asked for now, from the
  // main loop (never inside the engine's own signal), unless a later call superseded or stopped it.
  void blankDone() {
    blankPending = false;
    if (blankBound) g_source_remove(blankBound);
    blankBound = 0;
    if (!afterBlank) return;
    post([](LegacyWebView& self) {
      if (auto load = std::move(self.impl_->afterBlank)) {
        self.impl_->afterBlank = nullptr;
        load(self);
      }
    });
  }

  ns::UrlRequest requestFor(const std::string& uri, const char* method = nullptr) const {
    if (requested && requested->URL() && requested->URL()->absoluteString() == uri &&
        (!method || requested->HTTPMethod() == method)) {
      return *requested;
    }
    // The engine has accepted the address: it reaches the delegate as it stands.
    ns::UrlRequest out(ns::Url::URLWithLoadedString(uri));
    if (method) out.setHTTPMethod(method);
    return out;
  }

  // The embedder asks for a load of `uri` (the engine's form): a step asked before is superseded.
  void askedFor(const std::string& uri) {
    embedderAsked = uri;
    step->forget();
  }

  void beginStep(engine::HistoryStep::Kind kind, WebKitBackForwardListItem* item) {
    embedderAsked.reset();
    step->begin(kind, item);
  }

  // A form's resend that a step of the embedder's causes is refused before the delegate hears of
  // it; a back or forward then goes on past the posted entry, so the player is never left on it.
  bool refuseResend(WebKitNavigationType type, const char* method) {
    const auto resend = step->decide(type, method);
    if (resend == engine::HistoryStep::Resend::RefusedStepOn) {
      if (auto onward = step->onward()) {
        post([kind = step->kind(), onward](LegacyWebView& self) {
          self.impl_->beginStep(kind, onward.get());
          webkit_web_view_go_to_back_forward_list_item(self.impl_->view, onward.get());
          self.impl_->step->asked();
        });
      }
    }
    return resend != engine::HistoryStep::Resend::None;
  }

  // Whether the navigation is the one the embedder asked for (and that mark is then spent).
  bool takeEmbedderMark(const std::string& uri, WebViewNavigationType type) {
    if (embedderAsked && *embedderAsked == uri) {
      embedderAsked.reset();
      return true;
    }
    const bool kindMatches = step->kind() == engine::HistoryStep::Kind::Reload
                                 ? type == WebViewNavigationType::Reload
                                 : type == WebViewNavigationType::BackForward;
    if (step->active() && kindMatches && step->target() == uri) {
      step->forget();
      return true;
    }
    return false;
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    auto held = std::make_shared<engine::PolicyDecision>(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* decided = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!impl->blankPending && webkit_response_policy_decision_is_main_frame_main_resource(decided)) {
        if (impl->fetchedResponse) {
          impl->fetchedResponse = false;
        } else {
          ns::UrlResponsePtr response =
              engine::responseFrom(webkit_response_policy_decision_get_response(decided));
          impl->post([response](LegacyWebView& self) { self.response_ = response; });
        }
      }
      held->answer(true);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      held->answer(false);
      return TRUE;
    }
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = request ? webkit_uri_request_get_uri(request) : "";
    if ((impl->blankPending && uri == "about:blank") || impl->fetchedLoad) {
      impl->fetchedLoad = false;
      held->answer(true);
      return TRUE;
    }
    impl->blankPending = false;  // a real load supersedes the construction's blank page
    impl->fetchedResponse = false;
    int kind = static_cast<int>(webkit_navigation_action_get_navigation_type(action));
    auto type2 = kind >= 0 && kind <= 5 ? static_cast<WebViewNavigationType>(kind) : WebViewNavigationType::Other;
    const char* engineMethod = request ? webkit_uri_request_get_http_method(request) : nullptr;
    std::string method = engineMethod ? engineMethod : "GET";
    if (impl->refuseResend(webkit_navigation_action_get_navigation_type(action), engineMethod)) {
      held->answer(false);
      return TRUE;
    }
    NavigationFacts facts;
    facts.redirect = webkit_navigation_action_is_redirect(action);
    if (!facts.redirect) facts.byEmbedder = impl->takeEmbedderMark(uri, type2);
    impl->post([held, uri, type2, facts, method](LegacyWebView& self) {
      auto request = self.impl_->requestFor(uri, method.c_str());
      bool allow = true;
      if (auto delegate = self.delegate()) allow = delegate->webViewShouldStartLoad(self, request, type2, facts);
      // Its top-level start, which only an allowed navigation has, is the embedder's.
      if (facts.byEmbedder && allow) self.impl_->ownNavigation = uri;
      held->answer(allow);
    });
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) impl->paint->restart();
    if (event == WEBKIT_LOAD_COMMITTED) impl->dropDialog();
    if (impl->blankPending) {
      if (event == WEBKIT_LOAD_FINISHED) impl->blankDone();
      return;
    }
    std::string uri = webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
    NavigationFacts started;
    if (event == WEBKIT_LOAD_STARTED) {
      // The top-level load that starts is the embedder's navigation let through, or none is.
      started.byEmbedder = impl->ownNavigation && *impl->ownNavigation == uri;
      impl->ownNavigation.reset();
    }
    impl->post([event, uri, started](LegacyWebView& self) {
      auto& impl = *self.impl_;
      auto delegate = self.delegate();
      switch (event) {
        case WEBKIT_LOAD_STARTED:
          impl.failed = false;
          if (impl.skipStart) {
            impl.skipStart = false;
          } else {
            self.response_.reset();
            if (delegate) delegate->webViewDidStartNavigation(self, started);
          }
          break;
        case WEBKIT_LOAD_COMMITTED:
          self.request_ = impl.requestFor(uri);
          break;
        case WEBKIT_LOAD_FINISHED:
          engine::pullCookies(uri);
          if (!impl.failed && delegate) delegate->webViewDidFinishLoad(self);
          break;
        default:
          break;
      }
    });
  }

  static gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* engineDialog,
                                 gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (webkit_script_dialog_get_dialog_type(engineDialog) ==
        WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      // The engine's own question: a phone's view leaves without asking (the engine closes a
      // dialog handled within the signal itself).
      webkit_script_dialog_confirm_set_confirmed(engineDialog, TRUE);
      return TRUE;
    }
    impl->dropDialog();
    const char* uri = webkit_web_view_get_uri(view);
    auto url = ns::Url::URLWithLoadedString(uri ? uri : "");
    auto weak = impl->weakOwner();
    auto heard = [weak](PageInput input) {
      if (auto self = weak.lock()) self->impl_->input->tell(input);
    };
    auto closed = [weak] {
      if (auto self = weak.lock()) {
        self->impl_->dialog.reset();
        self->impl_->postFlush();
      }
    };
    auto dialog = std::make_shared<engine::PageDialog>(engineDialog, url ? url->host() : "",
                                                       std::move(heard), std::move(closed));
    impl->dialog = dialog;
    // Shown from our own loop: the engine may be heard inside a synchronous script call.
    impl->post([weak = std::weak_ptr(dialog)](LegacyWebView& self) {
      if (auto shown = weak.lock(); shown && shown == self.impl_->dialog) shown->show();
    });
    return TRUE;
  }

  // The page of the dialog shown is gone: the alert is taken down with the default answer.
  void dropDialog() {
    if (auto gone = std::move(dialog)) {
      dialog.reset();
      ns::RunLoop::main()->post([gone] { gone->dismiss(); });
      postFlush();
    }
  }

  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                  gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->blankPending) impl->blankDone();  // no blank page will come from that process
    impl->dropDialog();
    impl->unanswered = false;
    impl->postFlush();
  }

  // Asks the page for an answer after a script ran into its bound; its answer ends the spell.
  void probe() {
    if (probing) return;
    probing = true;
    webkit_web_view_evaluate_javascript(
        view, "0", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::weak_ptr<LegacyWebView>> weak(
              static_cast<std::weak_ptr<LegacyWebView>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value) g_object_unref(value);
          if (error) g_error_free(error);
          if (auto self = weak->lock()) {
            self->impl_->probing = false;
            self->impl_->unanswered = false;
            self->impl_->postFlush();
          }
        },
        new std::weak_ptr<LegacyWebView>(weakOwner()));
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->blankPending) {
      impl->blankDone();
      return TRUE;
    }
    std::string failing = failingUri ? failingUri : "";
    // A load the delegate refused, or one stopped on purpose, is a cancelled load on this view
    // (as the platform's older view reports it), never a failure of the page.
    bool cancelled =
        error &&
        ((error->domain == WEBKIT_POLICY_ERROR &&
          error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED));
    auto converted = cancelled ? ns::makeUrlError(ns::kUrlErrorCancelled, failing)
                               : engine::errorFromGError(error, failing);
    impl->post([converted](LegacyWebView& self) {
      self.impl_->failed = true;
      if (auto delegate = self.delegate()) delegate->webViewDidFailLoadWithError(self, converted);
    });
    return TRUE;
  }
};

cg::BitmapPtr LegacyWebView::pagePixels() const { return engine::hostPixels(impl_->window); }

bool LegacyWebView::hasPainted() { return impl_->paint->painted(); }

void LegacyWebView::addInputObserver(PageInputObserver observer) { impl_->input->add(std::move(observer)); }
std::size_t LegacyWebView::inputHeard() const { return impl_->input->heard(); }

std::shared_ptr<ui::AlertView> LegacyWebView::pageDialog() const {
  return impl_->dialog ? impl_->dialog->alert() : nullptr;
}

WebKitWebView* engine::widgetOf(const LegacyWebView& view) { return view.impl_->view; }

LegacyWebView::LegacyWebView(cg::Rect frame) : ui::View(frame), impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  MainContext::install();
  // Its blank page was asked for earlier when a spare was ready: the engine need not start a
  // process for it now.
  engine::BlankView blank = engine::takeBlankView();
  impl_->view = blank.view;
  impl_->blankPending = !blank.loaded;
  std::string agent = engine::defaultUserAgent();
  webkit_settings_set_user_agent(webkit_web_view_get_settings(impl_->view),
                                 agent.empty() ? nullptr : agent.c_str());
  impl_->window = engine::hostInWindow(impl_->view);
  impl_->paint = std::make_unique<engine::PaintWatch>(impl_->view, impl_->window);
  impl_->input = std::make_unique<engine::InputWatch>(impl_->view, impl_->window);
  static std::once_flag drawn;
  std::call_once(drawn, [] {
    ui::ViewRenderer::addContentSource([](const ui::View& view) -> cg::BitmapPtr {
      auto* page = dynamic_cast<const LegacyWebView*>(&view);
      return page ? page->pagePixels() : nullptr;
    });
  });
  auto* data = impl_.get();
  impl_->handlers = {
      g_signal_connect(impl_->view, "decide-policy", G_CALLBACK(Impl::onDecidePolicy), data),
      g_signal_connect(impl_->view, "load-changed", G_CALLBACK(Impl::onLoadChanged), data),
      g_signal_connect(impl_->view, "load-failed", G_CALLBACK(Impl::onLoadFailed), data),
      g_signal_connect(impl_->view, "script-dialog", G_CALLBACK(Impl::onScriptDialog), data),
      g_signal_connect(impl_->view, "web-process-terminated", G_CALLBACK(Impl::onProcessTerminated),
                       data),
  };
  for (gulong id : engine::answerEngineQuestions(impl_->view)) impl_->handlers.push_back(id);
  impl_->step = std::make_unique<engine::HistoryStep>(impl_->view);
  resize();
  if (!isHidden()) engine::showHost(impl_->window, true);
}

void LegacyWebView::whenPageAnswers(std::function<void()> then) {
  impl_->waiters.push_back(std::move(then));
  impl_->flushWaiters(evaluationTimeout_);
}

LegacyWebView::~LegacyWebView() {
  if (impl_->blankBound) g_source_remove(impl_->blankBound);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(impl_->view);
  for (const auto& channel : impl_->channels) {
    g_signal_handler_disconnect(manager, channel->signal);
    webkit_user_content_manager_unregister_script_message_handler(manager, channel->name.c_str());
  }
  impl_->step.reset();
  impl_->dialog.reset();  // its alert goes with the view, the engine told the default answer
  impl_->fetch.reset();
  impl_->paint.reset();
  impl_->input.reset();
  engine::destroyHost(impl_->window, impl_->view, impl_->handlers);
}

void LegacyWebView::resize() { engine::resizeHost(impl_->window, impl_->view, bounds().size); }

void LegacyWebView::setFrame(cg::Rect frame) {
  ui::View::setFrame(frame);
  if (impl_) resize();
}

void LegacyWebView::setBounds(cg::Rect bounds) {
  ui::View::setBounds(bounds);
  if (impl_) resize();
}

void LegacyWebView::setHidden(bool hidden) {
  ui::View::setHidden(hidden);
  if (impl_) engine::showHost(impl_->window, !hidden);
}

void LegacyWebView::loadRequest(const ns::UrlRequest& request) {
  // The construction's blank page finishes first, so none of its events reach the delegate.
  if (impl_->putOffUntilBlank([request](LegacyWebView& self) { self.loadRequest(request); }))
    return;
  impl_->requested = request;
  impl_->fetch.reset();  // a page still being fetched is superseded
  const unsigned load = ++impl_->loads;
  if (!PageFetch::needsFetch(request)) {
    std::string uri = request.URL() ? request.URL()->absoluteString() : "";
    WebKitURIRequest* engineRequest = webkit_uri_request_new(uri.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
      for (const auto& [name, value] : request.allHTTPHeaderFields().fields()) {
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
      }
    }
    impl_->askedFor(webkit_uri_request_get_uri(engineRequest));
    // The shared jar's cookies go with the page's requests, as the platform shares them.
    engine::pushCookies([weak = impl_->weakOwner(), engineRequest] {
      if (auto self = weak.lock()) webkit_web_view_load_request(self->impl_->view, engineRequest);
      g_object_unref(engineRequest);
    });
    return;
  }
  // As for the engine's own loads, the delegate hears of this one from the main loop, once the
  // caller has returned (a page still being set up is then in its place).
  impl_->post([request, load](LegacyWebView& self) {
    if (load == self.impl_->loads) Impl::fetchPage(self, request);
  });
}

void LegacyWebView::Impl::fetchPage(LegacyWebView& self, const ns::UrlRequest& request) {
  // The engine cannot send a body: the delegate decides here, our loader fetches, the engine shows.
  auto delegate = self.delegate();
  NavigationFacts facts;
  facts.byEmbedder = true;
  if (delegate && !delegate->webViewShouldStartLoad(self, request, WebViewNavigationType::Other, facts)) return;
  self.response_.reset();
  if (delegate) delegate->webViewDidStartNavigation(self, facts);
  auto* impl = self.impl_.get();
  impl->fetch = PageFetch::start(request, self.userAgent(), [impl, &self](const std::string& body, const std::string& base,
                                                                          const ns::UrlResponsePtr& response,
                                                                          const ns::ErrorPtr& error) {
    if (error) {
      if (auto d = self.delegate()) d->webViewDidFailLoadWithError(self, error);
      return;
    }
    impl->fetchedLoad = true;
    impl->skipStart = true;
    impl->fetchedResponse = true;
    self.response_ = response;
    impl->requested->setURL(ns::Url::URLWithLoadedString(base));
    // Shown as the server described it, as the engine would have shown its own load.
    std::string type = response && response->MIMEType() ? *response->MIMEType() : "text/html";
    std::string charset = response && response->textEncodingName() ? *response->textEncodingName() : "UTF-8";
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    webkit_web_view_load_bytes(impl->view, bytes, type.c_str(), charset.c_str(), base.c_str());
    g_bytes_unref(bytes);
  });
}

void LegacyWebView::loadHTMLString(const std::string& html, const std::optional<ns::Url>& baseURL) {
  if (impl_->putOffUntilBlank(
          [html, baseURL](LegacyWebView& self) { self.loadHTMLString(html, baseURL); }))
    return;
  impl_->fetch.reset();
  ++impl_->loads;
  std::string base = baseURL ? baseURL->absoluteString() : "about:blank";
  impl_->requested = ns::UrlRequest(baseURL);
  impl_->askedFor(engineForm(base));
  webkit_web_view_load_html(impl_->view, html.c_str(), base.c_str());
}

void LegacyWebView::reload() {
  impl_->beginStep(engine::HistoryStep::Kind::Reload, nullptr);
  webkit_web_view_reload(impl_->view);
  impl_->step->asked();
}
void LegacyWebView::stopLoading() {
  // A load put off is stopped before it started; the blank page is the view's own business.
  impl_->afterBlank = nullptr;
  if (impl_->blankPending) return;
  webkit_web_view_stop_loading(impl_->view);
}
void LegacyWebView::goBack() {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(impl_->view);
  WebKitBackForwardListItem* item = webkit_back_forward_list_get_back_item(list);
  if (!item) return;
  impl_->beginStep(engine::HistoryStep::Kind::Back, item);
  webkit_web_view_go_back(impl_->view);
  impl_->step->asked();
}
void LegacyWebView::goForward() {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(impl_->view);
  WebKitBackForwardListItem* item = webkit_back_forward_list_get_forward_item(list);
  if (!item) return;
  impl_->beginStep(engine::HistoryStep::Kind::Forward, item);
  webkit_web_view_go_forward(impl_->view);
  impl_->step->asked();
}
bool LegacyWebView::canGoBack() const { return webkit_web_view_can_go_back(impl_->view); }
bool LegacyWebView::canGoForward() const { return webkit_web_view_can_go_forward(impl_->view); }
bool LegacyWebView::isLoading() const { return webkit_web_view_is_loading(impl_->view); }

std::string LegacyWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  if (script.empty()) return "";
  MainContext::iterateUntil([&] { return !impl_->blankPending; }, kBlankPageTimeout);
  // The page's scripts wait for its dialog; a page that gave no answer in time is not waited for
  // again until it answers, and the calls of one turn of the app's loop share one bound (the loop
  // makes no turn meanwhile). A call answered "" so is never sent.
  if (!impl_->answering(evaluationTimeout_)) {
    if (impl_->unanswered) impl_->probe();
    return "";
  }
  const ns::Duration allowed = evaluationTimeout_ - MainContext::waitedThisTurn();
  struct Result {
    bool done = false;
    std::string text;
  };
  auto result = std::make_shared<Result>();
  GCancellable* cancellable = g_cancellable_new();
  webkit_web_view_evaluate_javascript(
      impl_->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        std::unique_ptr<std::shared_ptr<Result>> holder(static_cast<std::shared_ptr<Result>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
        auto& result = **holder;
        result.done = true;
        if (!error) {
          result.text = textOf(value);
          if (result.text.size() > kMaxResultBytes) result.text.clear();
        }
        if (error) g_error_free(error);
        if (value) g_object_unref(value);
      },
      new std::shared_ptr<Result>(result));
  MainContext::iterateUntil([&] { return result->done || impl_->dialog; }, allowed);
  const bool done = result->done;
  if (!done) g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  if (!done && !impl_->dialog) {
    impl_->unanswered = true;
    impl_->probe();
  }
  return done ? result->text : "";
}

void LegacyWebView::addDocumentStartScript(const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(impl_->view), script);
  webkit_user_script_unref(script);
}

void LegacyWebView::addScriptMessageHandler(const std::string& name, MessageHandler handler) {
  for (const auto& channel : impl_->channels) {
    if (channel->name == name) {
      channel->handler = std::move(handler);
      return;
    }
  }
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(impl_->view);
  if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str())) return;
  auto channel = std::make_unique<Impl::MessageChannel>();
  channel->name = name;
  channel->handler = std::move(handler);
  channel->signal = g_signal_connect(manager, ("script-message-received::" + name).c_str(),
                                     G_CALLBACK(Impl::onScriptMessage), channel.get());
  impl_->channels.push_back(std::move(channel));
}

void LegacyWebView::takeSnapshotPNG(const std::string& path, std::function<void(bool ok)> completion) {
  engine::snapshotPNG(impl_->view, path, std::move(completion));
}

std::string LegacyWebView::userAgent() const {
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(impl_->view));
  return agent ? agent : "";
}

std::string LegacyWebView::freshUserAgent() {
  std::string agent = engine::defaultUserAgent();
  if (!agent.empty()) return agent;
  // The engine's own, as a view's settings start with it; settings alone start no web process.
  static const std::string engineOwn = [] {
    MainContext::install();
    WebKitSettings* settings = webkit_settings_new();
    const char* text = webkit_settings_get_user_agent(settings);
    std::string out = text ? text : "";
    g_object_unref(settings);
    return out;
  }();
  return engineOwn;
}

std::shared_ptr<ui::ScrollView> LegacyWebView::scrollView() {
  if (!scrollView_) {
    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    addSubview(scrollView_);
  }
  return scrollView_;
}

}  // namespace wk
