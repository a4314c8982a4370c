// Draws the artwork of the SDK bundles: simple flat icons, each a few cairo paths, written as PNG
// files into the resources folder (scripts/draw-artwork builds and runs this). One table lists
// every image: its file, its size in points, its scale and how it is drawn. With --sheet FILE it
// also writes a contact sheet of everything it drew, enlarged on a grey ground, to look at.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
  double r, g, b, a = 1;
};

// Takes 0xRRGGBB and cuts out one byte per channel: 0x6137E7 gives 97/255, 55/255 and 231/255,
// about 0.38, 0.22 and 0.91. Higher bits are masked off, so opacity has to come through the second
// argument.
Rgb hex(unsigned v, double a = 1) {
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, a};
}

// The palette: the platform's accent, the tab bar's selected blue, greys and the pay ways' colours.
const Rgb kAccent = hex(0x6137E7);
const Rgb kTabBlue = hex(0x4988FD);
const Rgb kTabGrey = hex(0x8E8E93);
const Rgb kInk = hex(0x333333);
const Rgb kGrey = hex(0x999999);
const Rgb kLight = hex(0xE5E5EA);
const Rgb kWhite = hex(0xFFFFFF);
const Rgb kCashierBlue = hex(0x108EE9);

void set(cairo_t* cr, Rgb c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Adds a closed outline to the path and paints nothing; the caller fills, strokes or clips it. The
// arcs go clockwise from the top right corner, and cairo_arc draws the straight edges by joining
// the current point to the next arc's start.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius beyond half the shorter side would make the corner arcs overlap, so it is capped
  // there; at exactly half, the shape is a pill.
  r = std::min(r, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void fillRound(cairo_t* cr, double x, double y, double w, double h, double r, Rgb c) {
  roundRect(cr, x, y, w, h, r);
  set(cr, c);
  cairo_fill(cr);
}

void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}

// Leaves the path alone, so it may be called before or after the shape is built, as long as it
// comes before cairo_stroke.
void pen(cairo_t* cr, Rgb c, double width) {
  set(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
}

void polyline(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
  bool first = true;
  for (auto [x, y] : points) {
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
}

// Glyphs drawn in a unit box (0..1) scaled to the icon: each strokes or fills with the current
// source, so the same glyph serves every colour.
using Glyph = std::function<void(cairo_t*, double s)>;  // s: the box's side in points

// Strokes with the source the caller has set. The points are inset by a full line width, so the
// round caps, which reach half a width past the ends, stay inside the box: at 12 by 20 with width
// 2.2 the arrow spans x 2.2 to 9.8 and y 2.2 to 17.8.
void chevron(cairo_t* cr, double w, double h, double width, bool left) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double m = width;
  if (left) polyline(cr, {{w - m, m}, {m, h / 2}, {w - m, h - m}});
  else polyline(cr, {{m, m}, {w - m, h / 2}, {m, h - m}});
  cairo_stroke(cr);
}

void chevronDown(cairo_t* cr, double s, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  polyline(cr, {{s * 0.22, s * 0.38}, {s * 0.5, s * 0.66}, {s * 0.78, s * 0.38}});
  cairo_stroke(cr);
}

void yen(cairo_t* cr, double cx, double cy, double size, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double h = size / 2;
  polyline(cr, {{cx - h * 0.7, cy - h}, {cx, cy - h * 0.05}, {cx + h * 0.7, cy - h}});
  line(cr, cx, cy - h * 0.05, cx, cy + h);
  line(cr, cx - h * 0.55, cy + h * 0.15, cx + h * 0.55, cy + h * 0.15);
  line(cr, cx - h * 0.55, cy + h * 0.55, cx + h * 0.55, cy + h * 0.55);
  cairo_stroke(cr);
}

// Walks ten points 36 degrees apart, outer radius on even steps and inner on odd. Starting at -90
// degrees puts the first tip at the top, because y grows downwards. The caller fills the path.
void star(cairo_t* cr, double cx, double cy, double outer, double inner) {
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double r = i % 2 ? inner : outer;
    if (i == 0) cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    else cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void person(cairo_t* cr, double s, bool filled, double width) {
  circle(cr, s * 0.5, s * 0.34, s * 0.17);
  cairo_move_to(cr, s * 0.18, s * 0.86);
  cairo_curve_to(cr, s * 0.18, s * 0.62, s * 0.32, s * 0.56, s * 0.5, s * 0.56);
  cairo_curve_to(cr, s * 0.68, s * 0.56, s * 0.82, s * 0.62, s * 0.82, s * 0.86);
  cairo_close_path(cr);
  if (filled) {
    cairo_fill(cr);
  } else {
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
}

// Paints the pending path in one of the two icon styles. The filled branch returns before touching
// the pen, so a caller that strokes more detail afterwards has to set the line width and cap
// itself.
void stroked(cairo_t* cr, bool filled, double width) {
  if (filled) {
    cairo_fill(cr);
    return;
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

// A gift box with its ribbon and bow; a filled box has its ribbon cut out in `cut`.
void gift(cairo_t* cr, double s, bool filled, double width, Rgb cut) {
  // The incoming colour is read back because the ribbon may replace it and the bow needs it again.
  // The source must be a solid colour, since a gradient or a surface has no single colour to
  // return.
  double r, g, b, a;
  cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
  // The lid, from 0.3 to 0.46, overlaps the body, which starts at 0.44. Both outlines run in the
  // same direction, so under cairo's default winding rule the overlap is filled and not left as a
  // hole.
  roundRect(cr, s * 0.16, s * 0.44, s * 0.68, s * 0.42, s * 0.05);
  roundRect(cr, s * 0.1, s * 0.3, s * 0.8, s * 0.16, s * 0.04);
  stroked(cr, filled, width);
  if (filled) set(cr, cut);
  cairo_set_line_width(cr, width);
  // Butt caps end the ribbon exactly at the lid's top and the box's bottom; round ones would stick
  // out by half a line width.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  line(cr, s * 0.5, s * 0.3, s * 0.5, s * 0.86);
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_new_sub_path(cr);
  cairo_arc(cr, s * 0.4, s * 0.2, s * 0.09, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, s * 0.6, s * 0.2, s * 0.09, 0, 2 * M_PI);
  cairo_stroke(cr);
}

// Angles grow clockwise on screen since y points down, so the arc from pi to 2 pi is the upper
// half, the head band. Its ends, at y 0.52, fall inside the ear cups, which start at y 0.5.
void headset(cairo_t* cr, double s, bool filled, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_new_sub_path(cr);
  cairo_arc(cr, s * 0.5, s * 0.52, s * 0.32, M_PI, 2 * M_PI);
  cairo_stroke(cr);
  roundRect(cr, s * 0.12, s * 0.5, s * 0.16, s * 0.28, s * 0.06);
  roundRect(cr, s * 0.72, s * 0.5, s * 0.16, s * 0.28, s * 0.06);
  stroked(cr, filled, width);
  // The microphone's boom, from the right ear cup round to the mouth.
  cairo_new_sub_path(cr);
  // A quarter circle from (0.8, 0.7), in the right cup, down to (0.6, 0.9). The dot drawn last is
  // centred at x 0.56 with radius 0.05, so it covers the boom's end.
  cairo_arc(cr, s * 0.6, s * 0.7, s * 0.2, 0, M_PI / 2);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  circle(cr, s * 0.56, s * 0.9, s * 0.05);
  cairo_fill(cr);
}

void book(cairo_t* cr, double s, bool filled, double width) {
  cairo_move_to(cr, s * 0.5, s * 0.26);
  cairo_curve_to(cr, s * 0.4, s * 0.18, s * 0.24, s * 0.18, s * 0.12, s * 0.22);
  cairo_line_to(cr, s * 0.12, s * 0.8);
  cairo_curve_to(cr, s * 0.24, s * 0.76, s * 0.4, s * 0.76, s * 0.5, s * 0.84);
  cairo_close_path(cr);
  cairo_move_to(cr, s * 0.5, s * 0.26);
  cairo_curve_to(cr, s * 0.6, s * 0.18, s * 0.76, s * 0.18, s * 0.88, s * 0.22);
  cairo_line_to(cr, s * 0.88, s * 0.8);
  cairo_curve_to(cr, s * 0.76, s * 0.76, s * 0.6, s * 0.76, s * 0.5, s * 0.84);
  cairo_close_path(cr);
  stroked(cr, filled, width);
}

void clipboard(cairo_t* cr, double s, bool filled, double width, Rgb ink) {
  roundRect(cr, s * 0.18, s * 0.16, s * 0.64, s * 0.72, s * 0.08);
  stroked(cr, filled, width);
  // The tick and the lines of a checklist, cut out when the board is filled.
  if (filled) set(cr, kWhite);
  else set(cr, ink);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  polyline(cr, {{s * 0.32, s * 0.48}, {s * 0.44, s * 0.6}, {s * 0.66, s * 0.36}});
  cairo_stroke(cr);
  line(cr, s * 0.34, s * 0.74, s * 0.66, s * 0.74);
  cairo_stroke(cr);
}

void envelope(cairo_t* cr, double x, double y, double w, double h, double width) {
  roundRect(cr, x, y, w, h, h * 0.12);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  polyline(cr, {{x + w * 0.08, y + h * 0.15}, {x + w / 2, y + h * 0.58}, {x + w * 0.92, y + h * 0.15}});
  cairo_stroke(cr);
}

void gamepad(cairo_t* cr, double cx, double cy, double w, Rgb body, Rgb marks) {
  const double h = w * 0.58;
  roundRect(cr, cx - w / 2, cy - h / 2, w, h, h * 0.45);
  set(cr, body);
  cairo_fill(cr);
  set(cr, marks);
  const double t = w * 0.07;
  cairo_rectangle(cr, cx - w * 0.3 - t * 1.5, cy - t / 2, t * 3, t);
  cairo_rectangle(cr, cx - w * 0.3 - t / 2, cy - t * 1.5, t, t * 3);
  cairo_fill(cr);
  circle(cr, cx + w * 0.2, cy - h * 0.1, t * 0.75);
  circle(cr, cx + w * 0.32, cy + h * 0.12, t * 0.75);
  cairo_fill(cr);
}

// A pay way's tile: a coloured rounded square with a white glyph.
void tile(cairo_t* cr, double s, Rgb colour, const Glyph& glyph) {
  fillRound(cr, 0, 0, s, s, s * 0.24, colour);
  set(cr, kWhite);
  glyph(cr, s);
}

// One row of the image table. `draw` works in points and is not told the scale; write() sizes the
// surface as points times scale, so a 172.5 point width at scale 2 becomes 345 whole pixels.
struct Art {
  std::string file;  // relative to the resources folder
  double width, height;  // points
  double scale;
  std::function<void(cairo_t*, double w, double h)> draw;
};

// The track is inset by one point and the knob by two more. At 51 by 31 the knob's radius is 12.5,
// and its centre is at x 35.5 when on and 15.5 when off.
void switchArt(cairo_t* cr, double w, double h, bool on) {
  fillRound(cr, 1, 1, w - 2, h - 2, (h - 2) / 2, on ? kAccent : kLight);
  const double r = (h - 2) / 2 - 2;
  const double cx = on ? w - 1 - 2 - r : 1 + 2 + r;
  // A faint copy of the knob, half a point lower, goes first; the white knob covers most of it and
  // leaves a thin shadow below.
  circle(cr, cx, h / 2 + 0.5, r);
  set(cr, hex(0x000000, 0.12));
  cairo_fill(cr);
  circle(cr, cx, h / 2, r);
  set(cr, kWhite);
  cairo_fill(cr);
}

// A coupon's card: a band of colour at the left with the value, a notched edge, white at the right.
void couponCard(cairo_t* cr, double w, double h, Rgb band) {
  const double split = w * 0.3;
  fillRound(cr, 0, 0, w, h, 6, kWhite);
  // The clip trims the square band to the card's rounded left corners. The restore takes it away
  // again before the notches and the outline are drawn.
  cairo_save(cr);
  roundRect(cr, 0, 0, w, h, 6);
  cairo_clip(cr);
  set(cr, band);
  cairo_rectangle(cr, 0, 0, split, h);
  cairo_fill(cr);
  cairo_restore(cr);
  // Notches where the band meets the body.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  // CLEAR erases to full transparency, so whatever lies behind the image shows through the two
  // notches. The operator then has to go back to OVER, or the outline would erase as well.
  circle(cr, split, 0, 5);
  circle(cr, split, h, 5);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  roundRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
  set(cr, hex(0x000000, 0.08));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void floatingButton(cairo_t* cr, double w, double h, int side) {
  // side -1: docked left (right half shows), 1: docked right (left half shows), 0: free.
  const double r = std::min(w, h) / 2;
  if (side == 0) {
    circle(cr, w / 2, h / 2, r - 1);
    set(cr, kAccent);
    cairo_fill(cr);
    circle(cr, w / 2, h / 2, r - 5);
    set(cr, hex(0xFFFFFF, 0.25));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    gamepad(cr, w / 2, h / 2, r * 1.1, kWhite, kAccent);
    return;
  }
  // A half disc against the screen edge.
  const double cx = side > 0 ? w : 0;
  // The disc's centre lies on the image's edge and its radius is the width less one, 29 for 30 by
  // 60. The arc passes through pi for the right dock and through 0 for the left, and closing it
  // draws the flat side along the screen edge.
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, h / 2, w - 1, side > 0 ? M_PI / 2 : -M_PI / 2, side > 0 ? 3 * M_PI / 2 : M_PI / 2);
  cairo_close_path(cr);
  set(cr, kAccent);
  cairo_fill(cr);
  gamepad(cr, side > 0 ? w * 0.56 : w * 0.44, h / 2, w * 0.72, kWhite, kAccent);
}

// Builds the whole image table, whose order is also that of the contact sheet. The draw functions
// are stored and run after this returns, so whatever they capture must be captured by value. The
// helpers such as tq and menu capture by reference, which works because they are called only in
// here.
std::vector<Art> artwork() {
  const double s2 = 2;
  std::vector<Art> list;
  auto tq = [&](std::string name, double w, double h, std::function<void(cairo_t*, double, double)> f) {
    list.push_back({"TQSDK.bundle/" + name + "@2x.png", w, h, s2, std::move(f)});
  };
  // Adds two images per tab: name0 outlined in grey and name1 filled in blue. The glyph is told
  // the style and pen width but not the colour, which it finds as the current source.
  auto tab = [&](std::string name, std::function<void(cairo_t*, double, bool, double)> glyph) {
    tq(name + "0", 25, 25, [glyph](cairo_t* cr, double w, double) {
      set(cr, kTabGrey);
      glyph(cr, w, false, 1.6);
    });
    tq(name + "1", 25, 25, [glyph](cairo_t* cr, double w, double) {
      set(cr, kTabBlue);
      glyph(cr, w, true, 1.6);
    });
  };

  tq("TQ_nav_back", 12, 20, [](cairo_t* cr, double w, double h) {
    set(cr, kInk);
    chevron(cr, w, h, 2.2, true);
  });
  tq("tq_tab_webMore", 25, 25, [](cairo_t* cr, double w, double h) {
    set(cr, kInk);
    for (int i = -1; i <= 1; ++i) circle(cr, w / 2 + i * 6, h / 2, 2);
    cairo_fill(cr);
  });
  tq("tav_pay_titleIcon", 22, 22, [](cairo_t* cr, double w, double) {
    tile(cr, w, kAccent, [](cairo_t* cr, double s) { yen(cr, s / 2, s / 2, s * 0.5, 2); });
  });
  tq("tav_pay_ptbIcon", 28, 28, [](cairo_t* cr, double w, double) {
    // The ring is stroked before yen() is called, because yen() sets its own line width and
    // strokes whatever is in the path.
    tile(cr, w, hex(0xFF9500), [](cairo_t* cr, double s) {
      circle(cr, s / 2, s / 2, s * 0.3);
      cairo_set_line_width(cr, 1.6);
      cairo_stroke(cr);
      yen(cr, s / 2, s / 2, s * 0.3, 1.5);
    });
  });
  tq("tav_pay_paylaneIcon", 28, 28, [](cairo_t* cr, double w, double) {
    tile(cr, w, hex(0x1677FF), [](cairo_t* cr, double s) {
      cairo_set_line_width(cr, 2.4);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      // One continuous stroke: up the stem, along the top, round the half circle and back to the
      // stem. The arc starts at (0.54, 0.24), where the last line ended, so cairo_arc adds no
      // extra segment.
      cairo_move_to(cr, s * 0.36, s * 0.78);
      cairo_line_to(cr, s * 0.36, s * 0.24);
      cairo_line_to(cr, s * 0.54, s * 0.24);
      cairo_arc(cr, s * 0.54, s * 0.38, s * 0.14, -M_PI / 2, M_PI / 2);
      cairo_line_to(cr, s * 0.36, s * 0.52);
      cairo_stroke(cr);
    });
  });
  tq("tav_pay_wxIcon", 28, 28, [](cairo_t* cr, double w, double) {
    tile(cr, w, hex(0x07C160), [](cairo_t* cr, double s) {
      // The scale squashes the circle into an ellipse. A path keeps its shape once built, so the
      // matrix is restored before painting, which gives the second bubble's outline an even width.
      cairo_save(cr);
      cairo_translate(cr, s * 0.42, s * 0.44);
      cairo_scale(cr, 1, 0.82);
      circle(cr, 0, 0, s * 0.24);
      cairo_restore(cr);
      cairo_fill(cr);
      cairo_save(cr);
      cairo_translate(cr, s * 0.62, s * 0.6);
      cairo_scale(cr, 1, 0.82);
      circle(cr, 0, 0, s * 0.2);
      cairo_restore(cr);
      set(cr, hex(0x07C160));
      cairo_set_line_width(cr, 1.6);
      // The front bubble is outlined in the tile's colour and the path kept for the white fill,
      // which covers the inner half of the line. The outer half, 0.8 points, stays as a gap
      // between the bubbles.
      cairo_stroke_preserve(cr);
      set(cr, kWhite);
      cairo_fill(cr);
    });
  });
  tq("tav_pay_djqIcon", 28, 28, [](cairo_t* cr, double w, double) {
    tile(cr, w, hex(0xFA5151), [](cairo_t* cr, double s) {
      roundRect(cr, s * 0.18, s * 0.3, s * 0.64, s * 0.4, s * 0.06);
      cairo_fill(cr);
      set(cr, hex(0xFA5151));
      // Circles in the tile's colour bite round notches into the ticket's left and right edges;
      // their outer halves fall on the tile and cannot be seen.
      circle(cr, s * 0.18, s * 0.5, s * 0.07);
      circle(cr, s * 0.82, s * 0.5, s * 0.07);
      cairo_fill(cr);
      cairo_set_line_width(cr, 1.2);
      cairo_set_dash(cr, std::vector<double>{1.5, 1.5}.data(), 2, 0);
      line(cr, s * 0.6, s * 0.33, s * 0.6, s * 0.67);
      cairo_stroke(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
    });
  });
  tq("tav_pay_walletIcon", 28, 28, [](cairo_t* cr, double w, double) {
    tile(cr, w, hex(0x00A5A8), [](cairo_t* cr, double s) {
      roundRect(cr, s * 0.18, s * 0.28, s * 0.64, s * 0.46, s * 0.08);
      cairo_fill(cr);
      set(cr, hex(0x00A5A8));
      roundRect(cr, s * 0.56, s * 0.42, s * 0.26, s * 0.18, s * 0.05);
      cairo_fill(cr);
      set(cr, kWhite);
      circle(cr, s * 0.64, s * 0.51, s * 0.04);
      cairo_fill(cr);
    });
  });
  tq("tq_tabbar_xin", 28, 28, [](cairo_t* cr, double w, double) {
    tile(cr, w, hex(0x8E5CF7), [](cairo_t* cr, double s) {
      // The centre is at 0.53 because a five-pointed star reaches further up than down: it spans
      // 0.53 - 0.32 = 0.21 to 0.53 + 0.32 * cos 36 = 0.79, which is centred on the tile.
      star(cr, s / 2, s * 0.53, s * 0.32, s * 0.14);
      cairo_fill(cr);
    });
  });
  tq("tav_pay_check0", 22, 22, [](cairo_t* cr, double w, double h) {
    circle(cr, w / 2, h / 2, w / 2 - 1);
    pen(cr, hex(0xC7C7CC), 1.5);
    cairo_stroke(cr);
  });
  tq("tav_pay_check1", 22, 22, [](cairo_t* cr, double w, double h) {
    circle(cr, w / 2, h / 2, w / 2 - 0.5);
    set(cr, kAccent);
    cairo_fill(cr);
    pen(cr, kWhite, 2);
    polyline(cr, {{w * 0.28, h * 0.52}, {w * 0.44, h * 0.67}, {w * 0.72, h * 0.36}});
    cairo_stroke(cr);
  });
  tq("tq_login_tick0", 14, 14, [](cairo_t* cr, double w, double h) {
    roundRect(cr, 0.75, 0.75, w - 1.5, h - 1.5, 3);
    pen(cr, hex(0x999999), 1.2);
    cairo_stroke(cr);
  });
  tq("tq_login_tick1", 14, 14, [](cairo_t* cr, double w, double h) {
    fillRound(cr, 0, 0, w, h, 3, kAccent);
    pen(cr, kWhite, 1.6);
    polyline(cr, {{w * 0.24, h * 0.52}, {w * 0.43, h * 0.7}, {w * 0.76, h * 0.32}});
    cairo_stroke(cr);
  });
  tq("tav_pay_rightArrow", 8, 14, [](cairo_t* cr, double w, double h) {
    set(cr, hex(0xB0B0B5));
    chevron(cr, w, h, 1.6, false);
  });
  tq("tav_pay_btnNormalBg", 18, 18, [](cairo_t* cr, double w, double h) {
    fillRound(cr, 0.5, 0.5, w - 1, h - 1, 4, kWhite);
    // cairo_fill has used up the path, so the outline is built again for the border. Inset by 0.5
    // with a one point pen, the border covers the image's outermost point exactly.
    roundRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    pen(cr, hex(0xDCDCDC), 1);
    cairo_stroke(cr);
  });
  tq("tav_pay_btnSelectedBg", 18, 18, [](cairo_t* cr, double w, double h) {
    fillRound(cr, 0.75, 0.75, w - 1.5, h - 1.5, 4, hex(0xF3EFFE));
    roundRect(cr, 0.75, 0.75, w - 1.5, h - 1.5, 4);
    pen(cr, kAccent, 1.5);
    cairo_stroke(cr);
  });
  tq("tq_login_subArrow", 12, 12, [](cairo_t* cr, double w, double) {
    set(cr, kGrey);
    chevronDown(cr, w, 1.4);
  });
  tq("tq_tab_autoArrow", 12, 12, [](cairo_t* cr, double w, double) {
    set(cr, kGrey);
    chevronDown(cr, w, 1.4);
  });
  tq("tq_noPic", 40, 40, [](cairo_t* cr, double w, double) {
    circle(cr, w / 2, w / 2, w / 2);
    set(cr, kLight);
    cairo_fill(cr);
    cairo_save(cr);
    // The clip is set before the translation, so it stays on the disc while the figure moves down
    // by 3.2 points. It cuts off the shoulders' lower corners, which would otherwise stick out
    // past the disc.
    circle(cr, w / 2, w / 2, w / 2);
    cairo_clip(cr);
    set(cr, kWhite);
    cairo_translate(cr, 0, w * 0.08);
    person(cr, w, true, 0);
    cairo_restore(cr);
  });
  tq("tq_tab_noPic", 40, 40, [](cairo_t* cr, double w, double h) {
    fillRound(cr, 0, 0, w, h, 6, kLight);
    set(cr, kWhite);
    circle(cr, w * 0.68, h * 0.32, w * 0.08);
    cairo_fill(cr);
    polyline(cr, {{w * 0.14, h * 0.8}, {w * 0.4, h * 0.46}, {w * 0.58, h * 0.68}, {w * 0.7, h * 0.56},
                  {w * 0.86, h * 0.8}});
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  tq("tq_tab_gamePlace", 40, 40, [](cairo_t* cr, double w, double h) {
    fillRound(cr, 0, 0, w, h, 8, kLight);
    gamepad(cr, w / 2, h / 2, w * 0.6, kWhite, kLight);
  });
  auto menu = [&](std::string name, Rgb colour, std::function<void(cairo_t*, double)> glyph) {
    tq(name, 28, 28, [colour, glyph](cairo_t* cr, double w, double) {
      circle(cr, w / 2, w / 2, w / 2);
      set(cr, colour);
      cairo_fill(cr);
      set(cr, kWhite);
      glyph(cr, w);
    });
  };
  menu("tq_su_box", kAccent, [](cairo_t* cr, double s) {
    cairo_save(cr);
    cairo_translate(cr, s * 0.2, s * 0.18);
    // The gift is drawn at 60% of the side. Its cut colour has to equal the disc's, or the ribbon
    // would show as a stripe of another colour.
    gift(cr, s * 0.6, true, 1.4, kAccent);
    cairo_restore(cr);
  });
  menu("tq_su_kefu", hex(0x34C759), [](cairo_t* cr, double s) {
    cairo_save(cr);
    cairo_translate(cr, s * 0.2, s * 0.18);
    headset(cr, s * 0.6, true, 1.6);
    cairo_restore(cr);
  });
  menu("tq_su_msg", hex(0xFF9500), [](cairo_t* cr, double s) {
    envelope(cr, s * 0.24, s * 0.31, s * 0.52, s * 0.38, 1.6);
  });
  menu("tq_su_order", hex(0x007AFF), [](cairo_t* cr, double s) {
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    roundRect(cr, s * 0.28, s * 0.24, s * 0.44, s * 0.52, s * 0.06);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i) line(cr, s * 0.37, s * (0.38 + i * 0.12), s * 0.63, s * (0.38 + i * 0.12));
    cairo_stroke(cr);
  });
  tq("tq_su_switch0", 51, 31, [](cairo_t* cr, double w, double h) { switchArt(cr, w, h, false); });
  tq("tq_su_switch1", 51, 31, [](cairo_t* cr, double w, double h) { switchArt(cr, w, h, true); });
  tq("tq_su_couponCellBg", 172.5, 45, [](cairo_t* cr, double w, double h) { couponCard(cr, w, h, kAccent); });
  tq("tq_tab_myCouponBg0", 172.5, 45, [](cairo_t* cr, double w, double h) { couponCard(cr, w, h, hex(0xFF7A45)); });
  tq("tq_tab_myCouponBg1", 172.5, 45, [](cairo_t* cr, double w, double h) { couponCard(cr, w, h, hex(0xB8B8BD)); });
  tq("tq_su_emojiDel", 32, 32, [](cairo_t* cr, double w, double h) {
    pen(cr, hex(0x666666), 1.8);
    polyline(cr, {{w * 0.3, h * 0.28}, {w * 0.84, h * 0.28}, {w * 0.84, h * 0.72}, {w * 0.3, h * 0.72},
                  {w * 0.12, h * 0.5}});
    cairo_close_path(cr);
    cairo_stroke(cr);
    line(cr, w * 0.46, h * 0.4, w * 0.66, h * 0.6);
    line(cr, w * 0.66, h * 0.4, w * 0.46, h * 0.6);
    cairo_stroke(cr);
  });
  tq("tq_tab_emoji0", 24, 24, [](cairo_t* cr, double w, double h) {
    pen(cr, hex(0x666666), 1.6);
    circle(cr, w / 2, h / 2, w * 0.4);
    cairo_stroke(cr);
    circle(cr, w * 0.38, h * 0.42, 1.3);
    circle(cr, w * 0.62, h * 0.42, 1.3);
    cairo_fill(cr);
    // From 0.15 pi to 0.85 pi the arc passes through pi/2, the bottom, so it curves as a smile.
    // The fill just before has emptied the path, so no line joins the eyes to the mouth.
    cairo_arc(cr, w / 2, h * 0.52, w * 0.2, 0.15 * M_PI, 0.85 * M_PI);
    cairo_stroke(cr);
  });
  tq("tq_tab_emoji1", 24, 24, [](cairo_t* cr, double w, double h) {
    pen(cr, hex(0x666666), 1.6);
    roundRect(cr, w * 0.1, h * 0.24, w * 0.8, h * 0.52, 3);
    cairo_stroke(cr);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) circle(cr, w * (0.26 + c * 0.16), h * (0.4 + r * 0.14), 1);
    cairo_fill(cr);
    line(cr, w * 0.34, h * 0.66, w * 0.66, h * 0.66);
    cairo_stroke(cr);
  });
  tq("tq_tab_msgIcon", 20, 20, [](cairo_t* cr, double w, double) {
    circle(cr, w / 2, w / 2, w / 2);
    set(cr, kAccent);
    cairo_fill(cr);
    set(cr, kWhite);
    envelope(cr, w * 0.24, w * 0.32, w * 0.52, w * 0.36, 1.2);
  });
  // Adds the hand and, after a gap, the cuff to the path without painting, so the two images below
  // share the shape, one stroked and the other filled.
  auto thumb = [](cairo_t* cr, double w, double h) {
    cairo_move_to(cr, w * 0.34, h * 0.44);
    cairo_line_to(cr, w * 0.48, h * 0.14);
    cairo_curve_to(cr, w * 0.58, h * 0.14, w * 0.62, h * 0.22, w * 0.58, h * 0.38);
    cairo_line_to(cr, w * 0.82, h * 0.38);
    cairo_curve_to(cr, w * 0.9, h * 0.38, w * 0.92, h * 0.46, w * 0.88, h * 0.52);
    cairo_line_to(cr, w * 0.78, h * 0.84);
    cairo_line_to(cr, w * 0.34, h * 0.84);
    cairo_close_path(cr);
    roundRect(cr, w * 0.12, h * 0.44, w * 0.14, h * 0.4, 1);
  };
  tq("tq_tab_ping_good0", 16, 16, [thumb](cairo_t* cr, double w, double h) {
    thumb(cr, w, h);
    pen(cr, kGrey, 1.2);
    cairo_stroke(cr);
  });
  tq("tq_tab_ping_good1", 16, 16, [thumb](cairo_t* cr, double w, double h) {
    thumb(cr, w, h);
    set(cr, kAccent);
    cairo_fill(cr);
  });
  // A comment's award seal by level: a round stamp in a light tint with one star per level above
  // the middle, where the award's line runs (the row turns seal and line together); level 1 in
  // the accent colour, the higher ones in gold.
  for (int level = 1; level <= 5; ++level) {
    tq("tq_tab_ping_gold" + std::to_string(level), 56, 56,
       [level](cairo_t* cr, double w, double h) {
         const Rgb ink = level == 1 ? kAccent : hex(0xE6A04D);
         const double cx = w / 2, cy = h / 2, r = w / 2 - 2;
         circle(cr, cx, cy, r);
         set(cr, {ink.r, ink.g, ink.b, 0.08});
         cairo_fill_preserve(cr);
         pen(cr, ink, 1.5);
         cairo_stroke(cr);
         pen(cr, {ink.r, ink.g, ink.b, 0.7}, 0.8);
         cairo_new_sub_path(cr);
         // The inner ring is two arcs, 210 to 330 degrees across the top and 30 to 150 across the
         // bottom, which leaves 60 degrees open on the left and right. The new subpaths keep a
         // line from joining them.
         cairo_arc(cr, cx, cy, r - 4.5, M_PI * 7 / 6, M_PI * 11 / 6);
         cairo_new_sub_path(cr);
         cairo_arc(cr, cx, cy, r - 4.5, M_PI / 6, M_PI * 5 / 6);
         cairo_stroke(cr);
         set(cr, ink);
         const double step = 6.5;
         // Subtracting half of level - 1 centres the row: level 2 puts stars at -3.25 and 3.25,
         // level 3 at -6.5, 0 and 6.5. The division must stay in floating point, as an integer one
         // would shift even levels by half a step.
         for (int i = 0; i < level; ++i)
           star(cr, cx + (i - (level - 1) / 2.0) * step, cy - 13, 2.8, 1.2);
         cairo_fill(cr);
         pen(cr, ink, 1);
         circle(cr, cx, cy + 14, 3);
         cairo_stroke(cr);
       });
  }
  // The comment page's banner to the comment rules: an accent band with a speech bubble, its name
  // and a chevron (shown aspect fit, 44 high, so it keeps a margin on each side of the page).
  tq("tq_tab_ping_topPic", 343, 44, [](cairo_t* cr, double w, double h) {
    roundRect(cr, 0, 0, w, h, 8);
    cairo_pattern_t* band = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(band, 0, kAccent.r, kAccent.g, kAccent.b);
    const Rgb light = hex(0x8C6CF2);
    cairo_pattern_add_color_stop_rgb(band, 1, light.r, light.g, light.b);
    cairo_set_source(cr, band);
    cairo_fill(cr);
    cairo_pattern_destroy(band);
    set(cr, kWhite);
    roundRect(cr, 16, 12, 22, 16, 5);
    cairo_move_to(cr, 21, 27);
    cairo_line_to(cr, 19, 33);
    cairo_line_to(cr, 27, 27);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, kAccent);
    for (int i = -1; i <= 1; ++i) circle(cr, 27 + i * 5.5, 20, 1.5);
    cairo_fill(cr);
    set(cr, kWhite);
    cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    cairo_text_extents_t ext;
    const char* title = "评论规则";
    cairo_text_extents(cr, title, &ext);
    // y_bearing runs from the baseline to the ink's top and is negative for ink above it. This
    // centres the ink: with a bearing of -12 and a height of 14 the baseline is at 22 + 12 - 7 =
    // 27, and the ink covers 15 to 29.
    cairo_move_to(cr, 48, h / 2 - ext.y_bearing - ext.height / 2);
    cairo_show_text(cr, title);
    // Nothing undoes this translation, because the context belongs to this one image and the
    // chevron is the last thing drawn.
    cairo_translate(cr, w - 26, h / 2 - 6);
    chevron(cr, 7, 12, 2, false);
  });
  tq("tq_tab_point", 6, 6, [](cairo_t* cr, double w, double h) {
    circle(cr, w / 2, h / 2, w / 2);
    set(cr, kAccent);
    cairo_fill(cr);
  });
  tab("tq_tabbar_one", [](cairo_t* cr, double s, bool filled, double width) { person(cr, s, filled, width); });
  tab("tq_tabbar_two",
      [](cairo_t* cr, double s, bool filled, double width) { gift(cr, s, filled, width, kWhite); });
  tab("tq_tabbar_three", [](cairo_t* cr, double s, bool filled, double width) {
    Rgb ink{0, 0, 0};
    // clipboard() wants its colour as an argument, but a tab glyph gets it just as the current
    // source, so it is read back here.
    double r, g, b, a;
    cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
    ink = {r, g, b, a};
    clipboard(cr, s, filled, width, ink);
  });
  tab("tq_tabbar_four", [](cairo_t* cr, double s, bool filled, double width) { book(cr, s, filled, width); });
  tab("tq_tabbar_five", [](cairo_t* cr, double s, bool filled, double width) { headset(cr, s, filled, width); });
  tq("tq_suIcon_center", 60, 60, [](cairo_t* cr, double w, double h) { floatingButton(cr, w, h, 0); });
  tq("tq_suIcon_right", 30, 60, [](cairo_t* cr, double w, double h) { floatingButton(cr, w, h, 1); });
  tq("tq_suIcon_left", 30, 60, [](cairo_t* cr, double w, double h) { floatingButton(cr, w, h, -1); });
  list.push_back({"TQSDK.bundle/TQRefresh.bundle/arrow@2x.png", 15, 40, s2, [](cairo_t* cr, double w, double h) {
                    pen(cr, hex(0x999999), 2);
                    line(cr, w / 2, 3, w / 2, h - 3);
                    polyline(cr, {{w * 0.15, h - 10}, {w / 2, h - 3}, {w * 0.85, h - 10}});
                    cairo_stroke(cr);
                  }});

  // The payment SDK's cashier: navigation buttons in the cashier's link blue, toolbar buttons and
  // the toolbar's background.
  auto paylane = [&](std::string name, double w, double h, std::function<void(cairo_t*, double, double)> f) {
    list.push_back({"PaylaneSDK.bundle/" + name, w, h, s2, std::move(f)});
  };
  paylane("paylane_msp_back@2x.png", 9, 16, [](cairo_t* cr, double w, double h) {
    set(cr, kCashierBlue);
    chevron(cr, w, h, 2, true);
  });
  paylane("paylane_msp_refresh@2x.png", 20, 20, [](cairo_t* cr, double w, double h) {
    pen(cr, kCashierBlue, 1.8);
    // The arc sweeps clockwise from 27 to 315 degrees. Its end point is then computed from the
    // same radius and angle, here about (14.5, 5.5), so that the arrow head lands on the line's
    // end; change them together.
    cairo_arc(cr, w / 2, h / 2, w * 0.32, 0.15 * M_PI, 1.75 * M_PI);
    cairo_stroke(cr);
    const double a = 1.75 * M_PI, x = w / 2 + w * 0.32 * std::cos(a), y = h / 2 + w * 0.32 * std::sin(a);
    polyline(cr, {{x - 4, y - 1}, {x + 0.5, y}, {x, y + 4.5}});
    cairo_stroke(cr);
  });
  // Returns a draw function, so the normal and the clicked image differ in colour alone. The
  // colour is captured by value, as the parameter ends with this call.
  auto shutdown = [](Rgb c) {
    return [c](cairo_t* cr, double w, double h) {
      pen(cr, c, 2);
      line(cr, w * 0.25, h * 0.25, w * 0.75, h * 0.75);
      line(cr, w * 0.75, h * 0.25, w * 0.25, h * 0.75);
      cairo_stroke(cr);
    };
  };
  auto refresh = [](Rgb c) {
    return [c](cairo_t* cr, double w, double h) {
      pen(cr, c, 2);
      cairo_arc(cr, w / 2, h / 2, w * 0.3, 0.15 * M_PI, 1.75 * M_PI);
      cairo_stroke(cr);
      const double a = 1.75 * M_PI, x = w / 2 + w * 0.3 * std::cos(a), y = h / 2 + w * 0.3 * std::sin(a);
      polyline(cr, {{x - 4.5, y - 1}, {x + 0.5, y}, {x, y + 5}});
      cairo_stroke(cr);
    };
  };
  paylane("shutdown@2x.png", 22, 22, shutdown(kInk));
  paylane("shutdown_click@2x.png", 22, 22, shutdown(kGrey));
  paylane("refresh@2x.png", 22, 22, refresh(kInk));
  paylane("refresh_click@2x.png", 22, 22, refresh(kGrey));
  // Nothing varies across the one point of width, so the image can be stretched sideways. The line
  // on top is half a point, one pixel at scale 2.
  paylane("bar@2x.png", 1, 44, [](cairo_t* cr, double w, double h) {
    set(cr, hex(0xF9F9F9));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    set(cr, hex(0xD8D8D8));
    cairo_rectangle(cr, 0, 0, w, 0.5);
    cairo_fill(cr);
  });

  // The game SDK's HUD: template images (only their shape counts; the HUD tints them).
  auto hud = [&](std::string name, std::function<void(cairo_t*, double, double)> f) {
    list.push_back({"SResources.bundle/" + name + ".png", 28, 28, 1, f});
    list.push_back({"SResources.bundle/" + name + "@2x.png", 28, 28, 2, f});
  };
  hud("success", [](cairo_t* cr, double w, double h) {
    pen(cr, kWhite, 2.6);
    polyline(cr, {{w * 0.2, h * 0.52}, {w * 0.42, h * 0.74}, {w * 0.8, h * 0.3}});
    cairo_stroke(cr);
  });
  hud("error", [](cairo_t* cr, double w, double h) {
    pen(cr, kWhite, 2.6);
    line(cr, w * 0.25, h * 0.25, w * 0.75, h * 0.75);
    line(cr, w * 0.75, h * 0.25, w * 0.25, h * 0.75);
    cairo_stroke(cr);
  });
  hud("info", [](cairo_t* cr, double w, double h) {
    pen(cr, kWhite, 2.6);
    // The dot is filled before the stem is begun, so the stroke does not outline the dot and make
    // it larger.
    circle(cr, w / 2, h * 0.24, 1.8);
    cairo_fill(cr);
    line(cr, w / 2, h * 0.42, w / 2, h * 0.8);
    cairo_stroke(cr);
  });
  return list;
}

// Renders one image and hands its surface to the caller through `keep`, also when writing fails;
// the caller must destroy it. Cairo does not create folders, so the bundle folders under `root`
// must already exist.
bool write(const Art& art, const std::string& root, cairo_surface_t** keep) {
  const int w = static_cast<int>(std::lround(art.width * art.scale));
  const int h = static_cast<int>(std::lround(art.height * art.scale));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  // With this scale the draw functions can work in points: x 25 lands on pixel 50 at scale 2.
  cairo_scale(cr, art.scale, art.scale);
  art.draw(cr, art.width, art.height);
  cairo_destroy(cr);
  const std::string path = root + "/" + art.file;
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  if (!ok) std::fprintf(stderr, "draw-artwork: cannot write %s\n", path.c_str());
  *keep = s;
  return ok;
}

// Every image enlarged four times (points), in rows, on a mid grey.
void sheet(const std::vector<Art>& arts, const std::vector<cairo_surface_t*>& images, const std::string& path) {
  const double zoom = 4, pad = 16, width = 1200;
  double x = pad, y = pad, rowHeight = 0;
  // Places are worked out in a first pass, because the sheet's height has to be known before its
  // surface can be created.
  std::vector<std::pair<double, double>> at;
  for (const auto& a : arts) {
    const double w = a.width * zoom, h = a.height * zoom;
    // Starts a new row when the image and its right margin would pass 1200. A 25 point icon takes
    // 100 plus 16 of padding, so a row of them holds ten. The next row begins below the tallest
    // image of the last.
    if (x + w + pad > width) {
      x = pad;
      y += rowHeight + pad;
      rowHeight = 0;
    }
    at.push_back({x, y});
    x += w + pad;
    rowHeight = std::max(rowHeight, h);
  }
  const int height = static_cast<int>(y + rowHeight + pad);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.78, 0.78, 0.8);
  cairo_paint(cr);
  for (std::size_t i = 0; i < arts.size(); ++i) {
    cairo_save(cr);
    cairo_translate(cr, at[i].first, at[i].second);
    // Dividing by the image's own scale shows both scales of an icon equally large: a pixel covers
    // 4 sheet pixels at scale 1 and 2 at scale 2.
    cairo_scale(cr, zoom / arts[i].scale, zoom / arts[i].scale);
    cairo_set_source_surface(cr, images[i], 0, 0);
    // Nearest keeps the pixels sharp instead of blurring them. The filter belongs to the source
    // pattern, which the line above has just replaced, so it is set inside the loop.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: draw_artwork RESOURCES_DIR [--sheet FILE]\n");
    return 2;
  }
  const std::string root = argv[1];
  std::string sheetPath;
  // The option is recognised as the second argument with a file after it; otherwise sheetPath
  // stays empty and no sheet is drawn.
  if (argc >= 4 && std::string(argv[2]) == "--sheet") sheetPath = argv[3];
  const auto arts = artwork();
  // sheet() pairs images[i] with arts[i], so a surface is pushed for each table row, even one
  // whose file could not be written.
  std::vector<cairo_surface_t*> images;
  bool ok = true;
  for (const auto& a : arts) {
    cairo_surface_t* s = nullptr;
    // write() stands before `&& ok` so that it still runs after an earlier failure; the other way
    // round, the first failure would skip the remaining images.
    ok = write(a, root, &s) && ok;
    images.push_back(s);
  }
  if (!sheetPath.empty()) sheet(arts, images, sheetPath);
  // The surfaces live until here because the sheet paints from them.
  for (auto* s : images) cairo_surface_destroy(s);
  std::printf("draw-artwork: %zu images in %s\n", arts.size(), root.c_str());
  return ok ? 0 : 1;
}
