/*
 * Reads and writes single values of a scroll view's inset, offset and content size. The scroll
 * view takes these as whole structs, so a setter reads the current struct, changes one member and
 * writes it all back. No state is kept here; the scroll view holds the values.
 */
#include "platformsdk/uikit/UIScrollView+TQExtension.h"

namespace TQExtension {

namespace {
// Passes a copy of the inset to f by reference and stores it again, so sides that f leaves alone
// keep their values.
template <typename F>
void editInset(ui::ScrollView& s, F f) {
  cg::EdgeInsets i = s.contentInset();
  f(i);
  s.setContentInset(i);
}
}  // namespace

double TQ_insetT(const ui::ScrollView& s) { return s.contentInset().top; }
void setTQ_insetT(ui::ScrollView& s, double v) {
  editInset(s, [v](cg::EdgeInsets& i) { i.top = v; });
}
double TQ_insetB(const ui::ScrollView& s) { return s.contentInset().bottom; }
void setTQ_insetB(ui::ScrollView& s, double v) {
  editInset(s, [v](cg::EdgeInsets& i) { i.bottom = v; });
}
double TQ_insetL(const ui::ScrollView& s) { return s.contentInset().left; }
void setTQ_insetL(ui::ScrollView& s, double v) {
  editInset(s, [v](cg::EdgeInsets& i) { i.left = v; });
}
double TQ_insetR(const ui::ScrollView& s) { return s.contentInset().right; }
void setTQ_insetR(ui::ScrollView& s, double v) {
  editInset(s, [v](cg::EdgeInsets& i) { i.right = v; });
}

double TQ_offsetX(const ui::ScrollView& s) { return s.contentOffset().x; }
// The other coordinate is read back at the time of the call.
void setTQ_offsetX(ui::ScrollView& s, double v) { s.setContentOffset({v, s.contentOffset().y}); }
double TQ_offsetY(const ui::ScrollView& s) { return s.contentOffset().y; }
void setTQ_offsetY(ui::ScrollView& s, double v) { s.setContentOffset({s.contentOffset().x, v}); }

double TQ_contentW(const ui::ScrollView& s) { return s.contentSize().width; }
void setTQ_contentW(ui::ScrollView& s, double v) { s.setContentSize({v, s.contentSize().height}); }
double TQ_contentH(const ui::ScrollView& s) { return s.contentSize().height; }
void setTQ_contentH(ui::ScrollView& s, double v) { s.setContentSize({s.contentSize().width, v}); }

}  // namespace TQExtension
