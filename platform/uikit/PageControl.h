// A page control: the number of pages and the current one (clamped to the pages), hidden for a
// single page when asked. Tapping left or right of the centre moves one page and sends value-changed.
#pragma once

#include <optional>

#include "platform/uikit/Control.h"

namespace ui {

class PageControl : public Control {
 public:
  using Control::Control;
  std::string className() const override { return "UIPageControl"; }

  long numberOfPages() const { return pages_; }
  void setNumberOfPages(long n);
  long currentPage() const { return current_; }
  void setCurrentPage(long page);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool h);
  std::optional<Color> pageIndicatorTintColor;
  std::optional<Color> currentPageIndicatorTintColor;

  cg::Size sizeForNumberOfPages(long pages) const;
  cg::Size sizeThatFits(cg::Size) const override { return sizeForNumberOfPages(pages_); }
  void touchesEnded(const Touches& touches, const Event* event) override;

 private:
  void updateHidden();
  long pages_ = 0;
  long current_ = 0;
  bool hidesForSinglePage_ = false;
};

}  // namespace ui
