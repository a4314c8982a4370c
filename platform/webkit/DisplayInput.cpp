#include "platform/webkit/DisplayInput.h"

#include <glib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/webkit/Engine.h"
#include "platform/webkit/LegacyWebView.h"
#include "platform/webkit/WebView.h"

namespace wk::display {

namespace {

bool shows(GtkWidget* widget) {
  return gtk_widget_get_realized(widget) && gtk_widget_get_mapped(widget) &&
         gtk_widget_get_window(widget);
}

// Each event its own time, as a display stamps them: the engine tells events apart by it.
guint32 now() {
  static guint32 last = 0;
  const auto ms = static_cast<guint32>(g_get_monotonic_time() / 1000);
  last = ms > last ? ms : last + 1;
  return last;
}

GdkDevice* device(GtkWidget* widget, bool keyboard) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  return keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat);
}

// Hands the event to the toolkit as the display's event loop would, then frees it.
void deliver(GdkEvent* event) {
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A person's tap on the page or first key focuses the view, which the engine needs for its keys
// to reach the page's focused element. A widget inside the view that has the focus (a dialog's
// entry or button) keeps it, as the display gives the keys to the focused widget.
void focus(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GtkWidget* current =
      GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
  if (current && current != widget && gtk_widget_is_ancestor(current, widget)) return;
  if (gtk_widget_is_focus(widget)) return;
  gtk_widget_grab_focus(widget);
  GdkEvent* in = gdk_event_new(GDK_FOCUS_CHANGE);
  in->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  in->focus_change.in = TRUE;
  gdk_event_set_device(in, device(widget, true));
  gtk_widget_send_focus_change(widget, in);
  gdk_event_free(in);
}

// A pointer or touch event at `point` of `window`, stamped now (motion, button and touch events
// share these fields); `root` is the point in the view.
template <class PointerEvent>
void placeAt(PointerEvent& event, GdkWindow* window, cg::Point point, cg::Point root) {
  event.window = GDK_WINDOW(g_object_ref(window));
  event.x = point.x;
  event.y = point.y;
  event.x_root = root.x;
  event.y_root = root.y;
  event.time = now();
}

// The innermost window under `point` of the widget's own window, as a display finds where a press
// lands (the topmost child first), and the point in that window's coordinates.
struct Hit {
  GdkWindow* window;
  cg::Point point;
};
Hit windowAt(GtkWidget* widget, cg::Point point) {
  Hit hit{gtk_widget_get_window(widget), point};
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (GList* item = gdk_window_peek_children(hit.window); item; item = item->next) {
      auto* child = static_cast<GdkWindow*>(item->data);
      if (!gdk_window_is_visible(child)) continue;
      int x = 0, y = 0, width = 0, height = 0;
      gdk_window_get_geometry(child, &x, &y, &width, &height);
      const cg::Point inner{hit.point.x - x, hit.point.y - y};
      if (inner.x < 0 || inner.y < 0 || inner.x >= width || inner.y >= height) continue;
      hit = {child, inner};
      deeper = true;
      break;
    }
  }
  return hit;
}

// The window under the point, the view focused first when that is the page's own; false when the
// view does not show or the point is outside it.
std::optional<Hit> landing(GtkWidget* widget, cg::Point point) {
  if (!shows(widget)) return std::nullopt;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) return std::nullopt;
  Hit hit = windowAt(widget, point);
  gpointer owner = nullptr;
  gdk_window_get_user_data(hit.window, &owner);
  if (owner == widget) focus(widget);
  return hit;
}

bool tapWidget(GtkWidget* widget, cg::Point point, unsigned number) {
  if (number < 1 || number > 5) return false;
  auto hit = landing(widget, point);
  if (!hit) return false;
  GdkDevice* pointer = device(widget, false);
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  placeAt(motion->motion, hit->window, hit->point, point);
  gdk_event_set_device(motion, pointer);
  deliver(motion);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* button = gdk_event_new(type);
    placeAt(button->button, hit->window, hit->point, point);
    button->button.button = number;
    button->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK << (number - 1) : 0;
    gdk_event_set_device(button, pointer);
    deliver(button);
  }
  return true;
}

bool touchWidget(GtkWidget* widget, cg::Point point) {
  auto hit = landing(widget, point);
  if (!hit) return false;
  // Each finger its own sequence; the only finger on the screen drives the pointer too.
  static std::uintptr_t finger = 0;
  auto* sequence = reinterpret_cast<GdkEventSequence*>(++finger);
  for (GdkEventType type : {GDK_TOUCH_BEGIN, GDK_TOUCH_END}) {
    GdkEvent* touch = gdk_event_new(type);
    placeAt(touch->touch, hit->window, hit->point, point);
    touch->touch.sequence = sequence;
    touch->touch.emulating_pointer = TRUE;
    gdk_event_set_device(touch, device(widget, false));
    deliver(touch);
  }
  return true;
}

GdkEvent* keyEvent(GtkWidget* widget, GdkEventType type, guint keyval) {
  GdkEvent* key = gdk_event_new(type);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(widget))));
  key->key.keyval = keyval;
  key->key.time = now();
  GdkKeymapKey* entries = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(widget)),
                                        keyval, &entries, &count) &&
      count > 0) {
    key->key.hardware_keycode = static_cast<guint16>(entries[0].keycode);
    key->key.group = static_cast<guint8>(entries[0].group);
  }
  g_free(entries);
  gdk_event_set_device(key, device(widget, true));
  return key;
}

bool typeKeys(GtkWidget* widget, const std::vector<guint>& keyvals) {
  if (!shows(widget)) return false;
  for (guint keyval : keyvals) {
    if (keyval == 0 || keyval == GDK_KEY_VoidSymbol) return false;
  }
  focus(widget);
  for (guint keyval : keyvals) {
    deliver(keyEvent(widget, GDK_KEY_PRESS, keyval));
    deliver(keyEvent(widget, GDK_KEY_RELEASE, keyval));
  }
  return true;
}

std::vector<guint> keysOf(const std::string& text) {
  std::vector<guint> keys;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return {0};
  for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
    gunichar c = g_utf8_get_char(at);
    keys.push_back(c == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(c));
  }
  return keys;
}

struct ControlSearch {
  GtkWidget* view;
  std::vector<EngineControl> found;
};

void collectControls(GtkWidget* child, gpointer data) {
  auto* search = static_cast<ControlSearch*>(data);
  if (!gtk_widget_get_mapped(child)) return;
  std::optional<EngineControl> control;
  if (GTK_IS_BUTTON(child)) {
    // The label as shown, its mnemonic mark removed.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(child));
    const char* text = label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label))
                                                    : gtk_button_get_label(GTK_BUTTON(child));
    control = EngineControl{EngineControl::Kind::Button, text ? text : "", {}};
  } else if (GTK_IS_ENTRY(child)) {
    control = EngineControl{EngineControl::Kind::Entry, gtk_entry_get_text(GTK_ENTRY(child)), {}};
  }
  if (control) {
    // Shown once laid out (a dialog just added has no place yet).
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(child, search->view, 0, 0, &x, &y);
    const int width = gtk_widget_get_allocated_width(child);
    const int height = gtk_widget_get_allocated_height(child);
    if (width <= 1 || height <= 1) return;
    control->frame = {{static_cast<double>(x), static_cast<double>(y)},
                      {static_cast<double>(width), static_cast<double>(height)}};
    search->found.push_back(std::move(*control));
    return;
  }
  if (GTK_IS_CONTAINER(child)) gtk_container_forall(GTK_CONTAINER(child), collectControls, data);
}

std::vector<EngineControl> controlsOf(GtkWidget* view) {
  ControlSearch search{view, {}};
  if (shows(view)) gtk_container_forall(GTK_CONTAINER(view), collectControls, &search);
  return std::move(search.found);
}

GtkWidget* widget(WebView& view) { return GTK_WIDGET(engine::widgetOf(view)); }
GtkWidget* widget(LegacyWebView& view) { return GTK_WIDGET(engine::widgetOf(view)); }

}  // namespace

bool tap(WebView& view, cg::Point point, unsigned button) {
  return tapWidget(widget(view), point, button);
}
bool tap(LegacyWebView& view, cg::Point point, unsigned button) {
  return tapWidget(widget(view), point, button);
}
bool touch(WebView& view, cg::Point point) { return touchWidget(widget(view), point); }
bool touch(LegacyWebView& view, cg::Point point) { return touchWidget(widget(view), point); }
bool type(WebView& view, const std::string& text) { return typeKeys(widget(view), keysOf(text)); }
bool type(LegacyWebView& view, const std::string& text) {
  return typeKeys(widget(view), keysOf(text));
}
bool focus(WebView& view) {
  if (!shows(widget(view))) return false;
  focus(widget(view));
  return true;
}
bool focus(LegacyWebView& view) {
  if (!shows(widget(view))) return false;
  focus(widget(view));
  return true;
}
bool pressReturn(WebView& view) { return typeKeys(widget(view), {GDK_KEY_Return}); }
bool pressReturn(LegacyWebView& view) { return typeKeys(widget(view), {GDK_KEY_Return}); }

std::vector<EngineControl> engineControls(WebView& view) { return controlsOf(widget(view)); }
std::vector<EngineControl> engineControls(LegacyWebView& view) { return controlsOf(widget(view)); }

namespace {

// Every view lives in an off-screen window of its own; any other window that shows is the engine's.
std::vector<GtkWidget*> besideViews() {
  std::vector<GtkWidget*> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WIDGET(item->data);
    if (!gtk_widget_get_mapped(window)) continue;
    GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    if (GTK_IS_OFFSCREEN_WINDOW(window) && child && WEBKIT_IS_WEB_VIEW(child)) continue;
    found.push_back(window);
  }
  g_list_free(toplevels);
  return found;
}

std::string nameOf(GtkWidget* window) {
  GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return std::string(G_OBJECT_TYPE_NAME(window)) + " " +
         (child ? G_OBJECT_TYPE_NAME(child) : "(empty)");
}

void closeBesideViews(GtkWidget* window) {
  if (GTK_IS_DIALOG(window)) {
    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);  // ends a loop run for it
    return;
  }
  GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  if (child && GTK_IS_MENU(child)) {
    gtk_menu_popdown(GTK_MENU(child));
    return;
  }
  gtk_widget_hide(window);
}

}  // namespace

std::vector<std::string> windowsBesideViews() {
  std::vector<std::string> found;
  for (GtkWidget* window : besideViews()) found.push_back(nameOf(window));
  return found;
}

ForeignWindowGuard::ForeignWindowGuard() { source_ = g_timeout_add(100, onTick, this); }

ForeignWindowGuard::~ForeignWindowGuard() { g_source_remove(source_); }

int ForeignWindowGuard::onTick(void* data) {
  auto* guard = static_cast<ForeignWindowGuard*>(data);
  for (GtkWidget* window : besideViews()) {
    guard->closed_.push_back(nameOf(window));
    closeBesideViews(window);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace wk::display
