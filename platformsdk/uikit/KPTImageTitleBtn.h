// A button from interface files that shows its image above its title once it wakes from the file.
#pragma once

#include "platform/uikit/Button.h"

class KPTImageTitleBtn : public ui::Button {
 public:
  using ui::Button::Button;
  std::string className() const override { return "KPTImageTitleBtn"; }
  void awakeFromNib() override;
};
