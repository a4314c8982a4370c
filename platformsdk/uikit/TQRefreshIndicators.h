// The arrow and the spinner of the normal header and footers, made on first use inside their
// host. The spinner comes in the chosen style; choosing another drops the current one, and the
// next use makes one in the new style. The view tree holds the spinner. Main thread only.
#pragma once

#include <memory>

#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/ImageView.h"

class TQRefreshSpinner {
 public:
  std::shared_ptr<ui::ActivityIndicatorView> view(ui::View& host);
  ui::ActivityIndicatorViewStyle style() const { return style_; }
  void setStyle(ui::View& host, ui::ActivityIndicatorViewStyle style);
  // Back to the grey style, keeping a spinner already made.
  void resetStyle() { style_ = ui::ActivityIndicatorViewStyle::Gray; }

 private:
  std::weak_ptr<ui::ActivityIndicatorView> view_;
  ui::ActivityIndicatorViewStyle style_ = ui::ActivityIndicatorViewStyle::Gray;
};

namespace TQRefreshIndicators {

// `arrow`, made on first use in `host` with the bundle's arrow image.
const std::shared_ptr<ui::ImageView>& arrowView(ui::View& host,
                                                std::shared_ptr<ui::ImageView>& arrow);
// Centres the arrow (sized to its image) and the spinner on `center` where no constraint places
// them; the arrow takes the colour `tint`.
void place(ui::ImageView& arrow, ui::ActivityIndicatorView& spinner, cg::Point center,
           const ui::Color& tint);

}  // namespace TQRefreshIndicators
