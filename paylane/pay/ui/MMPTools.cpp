#include "paylane/pay/ui/MMPTools.h"

#include <cmath>
#include <cstdint>

#include "paylane/pay/NSString+APEX.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"

cg::Rect MMPTools::screenRect() {
  cg::Rect r = ui::Screen::mainScreen()->bounds();
  if (r.size.width > r.size.height) {
    const double w = r.size.width;
    r.size.width = r.size.height;
    r.size.height = std::trunc(w);
  }
  return r;
}

std::shared_ptr<ui::Window> MMPTools::keyWindow() {
  auto app = ui::Application::sharedApplication();
  const auto windows = app->windows();  // back to front
  const cg::Size screen = ui::Screen::mainScreen()->bounds().size;
  // The front-most shown full-screen window below the alert level: the platform's checkout lies
  // in a window of its own above the game's, and a cashier or loading box laid on the game's
  // (the first) window would sit under it, out of sight and out of reach.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const auto& window = *it;
    const cg::Size size = window->bounds().size;
    if (!window->isHidden() && window->windowLevel() < ui::WindowLevelAlert &&
        size.width == screen.width && size.height == screen.height)
      return window;
  }
  return app->keyWindow();
}

double MMPTools::floatWithHexStr(const std::string& text) {
  // Scanner rules: leading white space skipped, an optional "0x", then hex digits; saturates.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && hex(text[i + 2]) >= 0) i += 2;
  std::uint64_t value = 0;
  for (; i < text.size() && hex(text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<std::uint64_t>(hex(text[i]));
    if (value > UINT32_MAX) value = UINT32_MAX;
  }
  return static_cast<double>(value) / 255.0;
}

std::optional<ui::Color> MMPTools::colorWithHexStr(const ns::Value& text) {
  const std::string* s = text.asString();
  if (!s || ns::utf16::length(*s) != 7) return std::nullopt;
  std::string lower = *s;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  auto part = [&](std::size_t start) { return floatWithHexStr(ns::utf16::substring(lower, start, 2)); };
  return ui::Color::colorWithRed(part(1), part(3), part(5), 1);
}

ui::Image::Ptr MMPTools::imageWithColor(const ui::Color& color, cg::Size size) {
  return ui::Image::imageWithColor(color, size, 1);
}

ns::Value MMPTools::dictFromStr(const ns::Value& text) {
  const std::string* s = text.asString();
  if (!s || s->empty()) return {};
  return dictFromData(ns::Value(ns::Data(s->begin(), s->end())));
}

ns::Value MMPTools::dictFromData(const ns::Value& data) {
  const ns::Data* d = data.asData();
  if (!d) return {};
  return ns::JSONSerialization::JSONObjectWithData(*d);
}

ns::Value MMPTools::dataFromDict(const ns::Value& dict) {
  if (!dict.isDictionary()) return {};
  auto bytes = ns::JSONSerialization::dataWithJSONObject(dict);
  if (!bytes) return {};
  return ns::Value(std::move(*bytes));
}

std::string MMPTools::urlEncode(const std::string& text) { return APEX::urlStrWithUnencode(text); }
