#include "platform/webkit/DisplayInput.h"

#include <glib.h>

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

// A person's tap or key first focuses the view, which the engine needs for its keys to reach the
// page's focused element.
void focus(GtkWidget* widget) {
  if (gtk_widget_is_focus(widget)) return;
  gtk_widget_grab_focus(widget);
  GdkEvent* in = gdk_event_new(GDK_FOCUS_CHANGE);
  in->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  in->focus_change.in = TRUE;
  gdk_event_set_device(in, device(widget, true));
  gtk_widget_send_focus_change(widget, in);
  gdk_event_free(in);
}

// A pointer event at `point` of the widget's window, stamped now (motion and button events share
// these fields).
template <class PointerEvent>
void placeAt(PointerEvent& event, GdkWindow* window, cg::Point point) {
  event.window = GDK_WINDOW(g_object_ref(window));
  event.x = point.x;
  event.y = point.y;
  event.x_root = point.x;
  event.y_root = point.y;
  event.time = now();
}

bool tapWidget(GtkWidget* widget, cg::Point point) {
  if (!shows(widget)) return false;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) return false;
  focus(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDevice* pointer = device(widget, false);
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  placeAt(motion->motion, window, point);
  gdk_event_set_device(motion, pointer);
  deliver(motion);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* button = gdk_event_new(type);
    placeAt(button->button, window, point);
    button->button.button = GDK_BUTTON_PRIMARY;
    button->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(button, pointer);
    deliver(button);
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

GtkWidget* widget(WebView& view) { return GTK_WIDGET(engine::widgetOf(view)); }
GtkWidget* widget(LegacyWebView& view) { return GTK_WIDGET(engine::widgetOf(view)); }

}  // namespace

bool tap(WebView& view, cg::Point point) { return tapWidget(widget(view), point); }
bool tap(LegacyWebView& view, cg::Point point) { return tapWidget(widget(view), point); }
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

}  // namespace wk::display
