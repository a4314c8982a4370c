// A loading view: nine grey dots on a circle that pulse in turn, with an optional caption whose
// trailing dots cycle three, two, one every 0.2 s. The layer tree and the caption timer own the
// parts; the view only refers to them, and the running caption timer keeps the view alive until
// dismiss.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Timer.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class TQProgressDP : public ui::View {
 public:
  static constexpr int kDotCount = 9;
  static constexpr double kPulseDuration = 0.7;

  explicit TQProgressDP(cg::Rect frame = cg::RectZero);
  std::string className() const override { return "TQProgressDP"; }

  void show();
  void showWithTitle(const std::string& title);
  void dismiss();
  void changeLable();

  std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
  std::shared_ptr<ui::Label> label() const { return label_.lock(); }
  const std::string& title() const { return title_; }
  ns::TimerPtr timer() const { return timer_.lock(); }
  ca::Layer::Ptr dotLayer() const { return dotLayer_.lock(); }
  std::shared_ptr<ca::ReplicatorLayer> replayer() const { return replayer_.lock(); }

 private:
  void initLoadView();
  void showLoadView();

  std::weak_ptr<ui::ImageView> imageView_;
  std::weak_ptr<ui::Label> label_;
  std::string title_;
  std::weak_ptr<ns::Timer> timer_;
  std::weak_ptr<ca::Layer> dotLayer_;
  std::weak_ptr<ca::ReplicatorLayer> replayer_;
};
