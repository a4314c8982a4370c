// A label that shows the first line of a long text and records how many lines and how tall the
// whole text is at width `w`, so its owner can offer expand and collapse. Set `w` before the text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/uikit/Label.h"

class TQShowLabel : public ui::Label {
 public:
  using ui::Label::Label;
  std::string className() const override { return "TQShowLabel"; }

  double w() const { return w_; }
  void setW(double w) { w_ = w; }
  std::int32_t rows() const { return rows_; }
  void setRows(std::int32_t rows) { rows_ = rows; }
  std::int32_t maxHeight() const { return maxHeight_; }
  void setMaxHeight(std::int32_t h) { maxHeight_ = h; }
  double height() const { return height_; }

  // Applies the frame, remembers its origin and width, and lets the label wrap without a limit.
  void setFrame(cg::Rect frame) override;
  // Shows one line of the text and measures the whole of it at `w`.
  void setText(const std::string& text);

 private:
  double w_ = 0;
  std::int32_t rows_ = 0;
  std::int32_t maxHeight_ = 0;
  double x_ = 0, y_ = 0, width_ = 0;
  double height_ = 0;
};
