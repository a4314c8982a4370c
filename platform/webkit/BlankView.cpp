#include "platform/webkit/BlankView.h"

#include "platform/webkit/Engine.h"

namespace wk::engine {

namespace {

constexpr const char* kBlankPage = "<!doctype html><html></html>";

struct Spare {
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  gulong loadHandler = 0;
  gulong endHandler = 0;
  bool loaded = false;
  bool ended = false;  // its web process went: of no use to a view
};

// The one spare, and whether the next one is already on its way (lives for the process, as the
// web contexts do).
Spare* spare = nullptr;
bool nextSpareAsked = false;

void onSpareLoad(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<Spare*>(data)->loaded = true;
}

void onSpareEnd(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<Spare*>(data)->ended = true;
}

WebKitWebView* newBlankView(WebKitWebContext* context) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_ref_sink(view);
  // A script context from the start: a fresh view can be asked for navigator.userAgent.
  webkit_web_view_load_html(view, kBlankPage, "about:blank");
  return view;
}

void dropSpare() {
  if (!spare) return;
  g_signal_handler_disconnect(spare->view, spare->loadHandler);
  g_signal_handler_disconnect(spare->view, spare->endHandler);
  gtk_widget_destroy(GTK_WIDGET(spare->view));
  g_object_unref(spare->view);
  delete spare;
  spare = nullptr;
}

gboolean startSpare(gpointer data) {
  nextSpareAsked = false;
  auto* context = static_cast<WebKitWebContext*>(data);
  if (spare && spare->context == context && !spare->ended) return G_SOURCE_REMOVE;
  dropSpare();
  spare = new Spare{context, newBlankView(context)};
  spare->loadHandler =
      g_signal_connect(spare->view, "load-changed", G_CALLBACK(onSpareLoad), spare);
  spare->endHandler =
      g_signal_connect(spare->view, "web-process-terminated", G_CALLBACK(onSpareEnd), spare);
  return G_SOURCE_REMOVE;
}

}  // namespace

BlankView takeBlankView() {
  WebKitWebContext* context = webContext();
  BlankView out;
  if (spare && spare->context == context && !spare->ended) {
    g_signal_handler_disconnect(spare->view, spare->loadHandler);
    g_signal_handler_disconnect(spare->view, spare->endHandler);
    out = {spare->view, spare->loaded};
    delete spare;
    spare = nullptr;
  } else {
    dropSpare();  // of another app home, or its process went
    out = {newBlankView(context), false};
  }
  // The next one starts after this turn: the view being made is not kept waiting by it. The web
  // context lives for the process, so it may be named now.
  if (!nextSpareAsked) {
    nextSpareAsked = true;
    g_idle_add(startSpare, context);
  }
  return out;
}

}  // namespace wk::engine
