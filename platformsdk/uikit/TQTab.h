// A row of equal-width tab buttons (tags 1000 + index) with divider lines between them; one item is
// drawn selected and taps are reported to the delegate.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/View.h"

class TQTab;

class TQTabDelegate {
 public:
  virtual ~TQTabDelegate() = default;
  virtual void tabDidSelectedItemNumber(TQTab& tab, long index) = 0;
};

class TQTab : public ui::View {
 public:
  static constexpr long kItemTagBase = 1000;

  // The only way to make a tab: the frame, and the border drawn round it (also the dividers).
  TQTab(cg::Rect frame, double lineWidth, ui::Color lineColor);
  std::string className() const override { return "TQTab"; }

  // Adds one button per title and the dividers; a selected index outside the titles leaves every
  // item normal. A second call adds a second set on top of the first.
  void setItemsWithTitle(const std::vector<std::string>& titles, ui::Color normalItemColor,
                         ui::Color selectItemColor, ui::Color normalTitleColor,
                         ui::Color selectTitleColor, double titleTextSize, long selectItemNumber);
  // Recolours the row for the tapped item and reports it, even when it was already selected.
  void clickedButton(ui::Button& button);
  // Selects in code; the delegate is not told.
  void setTabStateIndex(unsigned long index);

  // Held weakly: a delegate that went away is simply not told.
  void setDelegate(std::weak_ptr<TQTabDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TQTabDelegate> delegate() const { return delegate_.lock(); }
  double lineWidth() const { return lineWidth_; }
  const ui::Color& lineColor() const { return lineColor_; }
  const std::optional<ui::Color>& normalItemColor() const { return normalItemColor_; }
  const std::optional<ui::Color>& selectItemColor() const { return selectItemColor_; }
  const std::optional<ui::Color>& normalTitleColor() const { return normalTitleColor_; }
  const std::optional<ui::Color>& selectTitleColor() const { return selectTitleColor_; }

 private:
  void recolour(long selectedTag);

  double lineWidth_;
  ui::Color lineColor_;
  std::optional<ui::Color> normalItemColor_, selectItemColor_, normalTitleColor_, selectTitleColor_;
  std::weak_ptr<TQTabDelegate> delegate_;
};
