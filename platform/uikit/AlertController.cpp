/*
 * Builds an alert's views from its title, message, text fields and actions, and runs the action
 * that is chosen. loadView creates the box, the labels and one button per action, then
 * viewDidLayoutSubviews stacks them downwards and centres the box once its height is known. Adding
 * an action or a field to a loaded alert goes through loadView again. A tap on a button ends in
 * performAction.
 */
#include "platform/uikit/AlertController.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/uikit/AlertLook.h"
#include "platform/uikit/Log.h"
#include "platform/uikit/Screen.h"

namespace ui {

namespace {
constexpr double kBoxWidth = 270;

// Known by name, so that code written for systems without alert controllers can ask for them (and
// tests can take them away).
[[maybe_unused]] const bool registered =
    ns::ClassRegistry::registerClass(
        "UIAlertController",
        [] { return std::make_shared<AlertController>("", "", AlertControllerStyle::Alert); }) &&
    ns::ClassRegistry::registerClass("UIAlertAction", [] {
      return std::make_shared<AlertAction>("", AlertActionStyle::Default, nullptr);
    });
}  // namespace

AlertController::AlertController(const std::string& title, const std::string& message, AlertControllerStyle style)
    : message_(message), style_(style) {
  setTitle(title);
  setModalPresentationStyle(ModalPresentationStyle::Custom);
}

bool AlertController::addAction(const AlertActionPtr& action) {
  if (!action) return false;
  if (action->style() == AlertActionStyle::Cancel) {
    for (const auto& a : actions_) {
      if (a->style() == AlertActionStyle::Cancel) {
        log("UIAlertController can only have one action with a style of UIAlertActionStyleCancel");
        return false;
      }
    }
  }
  actions_.push_back(action);
  if (isViewLoaded()) {
    loadView();  // rebuild the buttons
  }
  return true;
}

void AlertController::addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure) {
  if (style_ != AlertControllerStyle::Alert) {
    log("Text fields can only be added to an alert controller of style UIAlertControllerStyleAlert");
    return;
  }
  // The 32 is a 16-point margin on each side, so fields are 238 wide, the same as the inner width
  // used in layout.
  auto f = std::make_shared<TextField>(cg::RectMake(0, 0, kBoxWidth - 32, AlertLook::kFieldHeight));
  AlertLook::styleField(*f);
  // Runs after the styling, so the caller's settings win over the shared look.
  if (configure) configure(*f);
  fields_.push_back(f);
  if (isViewLoaded()) loadView();
}

// Refuses null, disabled and foreign actions, and any action while another is still being
// performed, so a handler cannot start a second one on this alert.
bool AlertController::performAction(const AlertActionPtr& action) {
  if (!action || !action->isEnabled() || performing_) return false;
  if (std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return false;
  performing_ = true;
  // Dismissing may drop the last other reference to the alert, yet performing_ is still written
  // after the handler returns.
  auto keep = self();
  dismissViewControllerAnimated(false, nullptr);
  if (action->handler()) action->handler()(*action);
  performing_ = false;
  return true;
}

// buttons_ runs parallel to actions_ because loadView fills it in the same order. Before the view
// is loaded it is empty and the answer is null.
std::shared_ptr<Button> AlertController::buttonForAction(const AlertActionPtr& action) const {
  for (std::size_t i = 0; i < actions_.size() && i < buttons_.size(); ++i) {
    if (actions_[i] == action) return buttons_[i];
  }
  return nullptr;
}

void AlertController::loadView() {
  auto root = isViewLoaded() ? viewIfLoaded() : std::make_shared<View>(Screen::mainScreen()->bounds());
  // Walks a copy, since removing a view changes the list of subviews.
  for (auto& s : std::vector<View::Ptr>(root->subviews())) s->removeFromSuperview();
  root->setBackgroundColor(Color::colorWithWhite(0, 0.3));
  box_ = std::make_shared<View>(cg::RectMake(0, 0, kBoxWidth, 0));
  AlertLook::styleBox(*box_);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setText(title());
  titleLabel_->setFont(Font::boldSystemFontOfSize(17));
  titleLabel_->setNumberOfLines(0);
  titleLabel_->setTextAlignment(TextAlignment::Center);
  messageLabel_ = std::make_shared<Label>();
  messageLabel_->setText(message_);
  messageLabel_->setFont(Font::systemFontOfSize(13));
  messageLabel_->setNumberOfLines(0);
  messageLabel_->setTextAlignment(TextAlignment::Center);
  box_->addSubview(titleLabel_);
  box_->addSubview(messageLabel_);
  // The same field objects go into each new box, so their contents outlive a rebuild.
  for (auto& f : fields_) box_->addSubview(f);
  buttons_.clear();
  // The controller owns the buttons and they own these closures; a strong pointer here would form
  // a cycle and keep the alert alive.
  std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
  for (const auto& a : actions_) {
    auto b = Button::buttonWithType(ButtonType::System);
    b->setTitle(a->title(), ControlStateNormal);
    AlertLook::styleButton(*b);
    // The state is copied when the button is built; performAction checks the action itself again.
    b->setEnabled(a->isEnabled());
    std::weak_ptr<AlertAction> wa = a;
    b->addTarget(nullptr, [weak, wa](Control&) {
      auto c = weak.lock();
      auto action = wa.lock();
      if (c && action) c->performAction(action);
    }, ControlEventTouchUpInside);
    buttons_.push_back(b);
    box_->addSubview(b);
  }
  root->addSubview(box_);
  if (!isViewLoaded()) setView(root);
  viewDidLayoutSubviews();
}

void AlertController::viewDidLayoutSubviews() {
  if (!box_) return;
  // With a title 20 high, a message 16 high and no fields, the title spans 20 to 40, the message
  // 44 to 60, and the buttons start at 72. One 44-point row makes the box 116 high.
  double y = 20, inner = kBoxWidth - 32;
  titleLabel_->setFrame(cg::RectMake(16, y, inner, titleLabel_->sizeThatFits({inner, 0}).height));
  y = cg::RectGetMaxY(titleLabel_->frame()) + 4;
  messageLabel_->setFrame(cg::RectMake(16, y, inner, messageLabel_->sizeThatFits({inner, 0}).height));
  y = cg::RectGetMaxY(messageLabel_->frame()) + 12;
  for (auto& f : fields_) {
    f->setFrame(cg::RectMake(16, y, inner, AlertLook::kFieldHeight));
    y += AlertLook::kFieldHeight + 4;
  }
  // Adds to the 4 left after the last field, giving the same gap of 12 as under the message.
  if (!fields_.empty()) y += 8;
  y = AlertLook::layoutButtons(*box_, buttons_, y, kBoxWidth, style_ == AlertControllerStyle::Alert, lines_);
  cg::Rect b = viewIfLoaded()->bounds();
  box_->setFrame(
      cg::RectMake((b.size.width - kBoxWidth) / 2, (b.size.height - y) / 2, kBoxWidth, y));
}

}  // namespace ui
