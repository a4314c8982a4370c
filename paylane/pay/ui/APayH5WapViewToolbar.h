// The web cashier's bottom toolbar: a background image, a shut-down button on the left and a
// refresh button on the right, each running its block when tapped.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/View.h"

class APayH5WapViewToolbar : public ui::View {
 public:
  using Block = std::function<void()>;
  // Made through create(): the image and buttons are added once the view is owned.
  static std::shared_ptr<APayH5WapViewToolbar> create(cg::Rect frame, const std::string& bundleName);
  explicit APayH5WapViewToolbar(cg::Rect frame) : View(frame) {}
  std::string className() const override { return "APayH5WapViewToolbar"; }

  void setShutDownRefresh(Block shutDown, Block refresh);
  void shutDown();
  void refresh();
  // The image "<bundle folder>/<name>", or nullptr.
  static ui::Image::Ptr imageNamedInBundle(const std::string& name, const std::string& bundleName);

  const std::shared_ptr<ui::ImageView>& bgImageView() const { return bgImageView_; }
  const std::shared_ptr<ui::Button>& shutDownButton() const { return shutDownButton_; }
  const std::shared_ptr<ui::Button>& refreshButton() const { return refreshButton_; }

  void layoutSubviews() override;

 private:
  void build(const std::string& bundleName);
  Block shutDownBlock_;
  Block refreshBlock_;
  std::shared_ptr<ui::ImageView> bgImageView_;
  std::shared_ptr<ui::Button> shutDownButton_;
  std::shared_ptr<ui::Button> refreshButton_;
};
