#include "platformsdk/usercenter/TQSuWelfareVC.h"

#include "platform/uikit/Nib.h"
#include "platformsdk/usercenter/TQActivityVC.h"
#include "platformsdk/usercenter/TQWelfareScenes.h"

void TQSuWelfareVC::addVcs() {
  TQWelfareScenes::registerAll();
  auto storyboard = ui::Storyboard::storyboardWithName(TQWelfareScenes::kStoryboard);
  auto scene = [&](const char* identifier) -> ui::ViewControllerPtr {
    auto vc =
        storyboard ? storyboard->instantiateViewControllerWithIdentifier(identifier) : nullptr;
    // A scene missing from the storyboard leaves an empty page rather than a hole in the order.
    return vc ? vc : std::make_shared<ui::ViewController>();
  };
  addChildViewController(scene("TQWelfareVC"));
  addChildViewController(std::make_shared<TQActivityVC>());
  addChildViewController(scene("TQGiftVC"));
  addChildViewController(scene("TQServerVC"));
}
