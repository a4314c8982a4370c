#include "paylane/pay/ui/APayLoadView.h"

#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/ui/MMPTools.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The two objects the overlay hangs on the application; touched on the main thread only.
struct Overlay {
  std::shared_ptr<APayLoadView> box;
  ui::View::Ptr mask;
};

Overlay& overlay() {
  static Overlay* o = new Overlay();  // never destroyed: views may be released during exit
  return *o;
}

}  // namespace

APayLoadView::APayLoadView(cg::Rect frame) : APayAutoRotateView(frame) { setup(); }

void APayLoadView::setup() {
  setBounds({{0, 0}, {90, 34}});
  setBackgroundColor(ui::Color::blackColor());
  setAlpha(0.8);
  setClipsToBounds(true);
  layer()->cornerRadius = 4;
}

void APayLoadView::layoutSubviews() {
  if (!indicator_) {
    // Built once, on the first layout, so repeated passes do not stack copies.
    indicator_ = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    indicator_->setCenter({20, 17});
    indicator_->startAnimating();
    addSubview(indicator_);
    label_ = ui::make<ui::Label>(cg::Rect{{35, 5}, {55, 25}});
    label_->setBackgroundColor(ui::Color::clearColor());
    label_->setTextColor(ui::Color::whiteColor());
    label_->setTextAlignment(ui::TextAlignment::Left);
    label_->setFont(ui::Font::systemFontOfSize(16));
    const auto type = ns::UserDefaults::standardUserDefaults()->objectForKey(APPayKeys::kPaymentType);
    const std::string* text = type.asString();
    label_->setText(text && !text->empty() ? "loading" : "加载中");
    addSubview(label_);
  }
  APayAutoRotateView::layoutSubviews();
}

std::shared_ptr<APayLoadView> APayLoadView::currentLoadView() { return overlay().box; }
ui::View::Ptr APayLoadView::currentMaskView() { return overlay().mask; }

void APayLoadView::showLoading() {
  ns::dispatchMain([] {
    Overlay& o = overlay();
    if (o.box && o.box->superview()) return;  // already shown
    auto window = MMPTools::keyWindow();
    // Without a window nothing is made, so a later call can still show the box.
    if (!window) return;
    if (!o.mask) {
      o.mask = ui::make<ui::View>(window->bounds());
      o.mask->setBackgroundColor(ui::Color::clearColor());
      window->addSubview(o.mask);
    }
    if (!o.box) {
      o.box = ui::make<APayLoadView>();
    } else if (o.mask->superview() != window) {
      // A box left behind by a window that went away is put back, on top of its mask.
      window->addSubview(o.mask);
    }
    window->addSubview(o.box);
    o.box->setCenter(window->center());
  });
}

void APayLoadView::dismissLoading() {
  ns::dispatchMain([] {
    Overlay& o = overlay();
    if (o.box) o.box->removeFromSuperview();
    if (o.mask) o.mask->removeFromSuperview();
    o.box.reset();
    o.mask.reset();
  });
}
