// The quick-login button: hands the login to the platform's game-box app when it is installed,
// else opens the box app's download page for the channel. The box app comes back through the
// application's open-URL event, which the facade handles. Not placed by the login window.
#pragma once

#include "platform/uikit/View.h"

class TQQuickLoginView : public ui::View {
 public:
  using ui::View::View;
  std::string className() const override { return "TQQuickLoginView"; }
  static void registerNib();

  void doBtnClick();
};
