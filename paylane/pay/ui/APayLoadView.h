// The small loading box that sits over the key window, with a clear mask under it that swallows
// touches, while a gateway request runs. One box per application; show and dismiss may be called
// from any thread and do their work on a later main-loop turn.
#pragma once

#include <memory>

#include "paylane/pay/ui/APayAutoRotateView.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"

class APayLoadView : public APayAutoRotateView {
 public:
  APayLoadView() : APayLoadView(cg::RectZero) {}
  explicit APayLoadView(cg::Rect frame);
  std::string className() const override { return "APayLoadView"; }

  static void showLoading();
  static void dismissLoading();
  // The box and mask currently held (nullptr when none): what the overlay keeps on the application.
  static std::shared_ptr<APayLoadView> currentLoadView();
  static ui::View::Ptr currentMaskView();

  void layoutSubviews() override;
  const std::shared_ptr<ui::Label>& label() const { return label_; }

 private:
  void setup();
  std::shared_ptr<ui::ActivityIndicatorView> indicator_;
  std::shared_ptr<ui::Label> label_;
};
