// A screen built by an interface-file builder, shown in a window above another and driven only
// through the UI driver, with its delegate and target actions observed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "testing/UiDriver.h"

namespace {

using Log = std::vector<std::string>;

// The login form: a phone field, a password field, a submit button (tag 7), a status label.
class LoginForm : public ui::View {
 public:
  using View::View;
  // Filled by the builder in registerLoginForm(). The same objects are also subviews of the form;
  // these pointers give the controller and the tests direct access.
  std::shared_ptr<ui::TextField> phone, password;
  std::shared_ptr<ui::Button> submit;
  std::shared_ptr<ui::Label> status;
  int awakened = 0;
  void awakeFromNib() override { ++awakened; }
};

// Records what a text field asks and reports, and limits the length of its text. Both fields of
// the form share one instance, so their entries mix in one log in order of arrival.
class FieldDelegate : public ui::TextFieldDelegate {
 public:
  // Owned by the test. It must be set before a field uses this delegate, because the methods write
  // through it without a check.
  Log* log = nullptr;
  std::size_t maxLength = 11;
  std::optional<bool> textFieldShouldChangeCharactersInRange(ui::TextField& f, ui::Range range,
                                                             const std::string& text) override {
    log->push_back("shouldChange " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + text + "'");
    // The length after the edit, in UTF-16 units: what is there, less the replaced range, plus the
    // new text. A twelfth digit gives 11 - 0 + 1 = 12 and is refused, while a deletion inserts
    // nothing and so passes.
    return f.textLength() - range.length + ui::toUtf16(text).size() <= maxLength;
  }
  std::optional<bool> textFieldShouldReturn(ui::TextField& f) override {
    log->push_back("shouldReturn " + f.text());
    return true;
  }
  void textFieldDidBeginEditing(ui::TextField&) override { log->push_back("didBegin"); }
  void textFieldDidEndEditing(ui::TextField& f) override { log->push_back("didEnd " + f.text()); }
};

// Registers a builder that makes a new form on each load, so screens do not share fields or state.
void registerLoginForm() {
  // The owner passed in is ignored: the controller takes the form from the result of the load
  // instead.
  ui::Nib::registerNib("LoginForm", [](const std::shared_ptr<ns::Object>&) {
    auto form = std::make_shared<LoginForm>(cg::RectMake(0, 100, 375, 300));
    form->phone = std::make_shared<ui::TextField>(cg::RectMake(20, 20, 335, 40));
    form->phone->setPlaceholder("请输入手机号");
    form->phone->setKeyboardType(ui::KeyboardType::PhonePad);
    form->password = std::make_shared<ui::TextField>(cg::RectMake(20, 70, 335, 40));
    form->password->setPlaceholder("请输入密码");
    form->password->setSecureTextEntry(true);
    form->submit = ui::Button::buttonWithType(ui::ButtonType::Custom);
    form->submit->setFrame(cg::RectMake(20, 130, 335, 44));
    form->submit->setTitle("登录", ui::ControlStateNormal);
    form->submit->setTag(7);
    form->status = std::make_shared<ui::Label>(cg::RectMake(20, 190, 335, 20));
    // The views have different types, so the list is spelled out with the base pointer type; a
    // bare braced list would not deduce one.
    for (ui::View::Ptr v : std::vector<ui::View::Ptr>{form->phone, form->password, form->submit, form->status}) {
      form->addSubview(v);
    }
    // The form alone is returned as a top-level object; its subviews are reached through it.
    return std::vector<std::shared_ptr<ns::Object>>{form};
  });
}

// Loads the form when its view loads, then connects both fields to the shared delegate and the
// button to the submit action. The log must be set before that moment, because viewDidLoad copies
// the pointer to the delegate.
class LoginController : public ui::ViewController {
 public:
  Log* log = nullptr;
  std::shared_ptr<LoginForm> form;
  std::shared_ptr<FieldDelegate> fields = std::make_shared<FieldDelegate>();
  void viewDidLoad() override {
    form = std::dynamic_pointer_cast<LoginForm>(ui::Nib::loadViewNamed("LoginForm", self()));
    view()->addSubview(form);
    fields->log = log;
    form->phone->setDelegate(fields);
    form->password->setDelegate(fields);
    // The controller holds the form, the form holds the button, and the button holds this action.
    // A strong pointer here would close the circle and keep them all alive.
    std::weak_ptr<LoginController> weak = std::static_pointer_cast<LoginController>(self());
    form->submit->addTarget(self(), [weak](ui::Control& sender) {
      auto c = weak.lock();
      // Logged before editing ends, because ending it makes the field write its own "didEnd"
      // entry, and the test expects the submit entry first.
      c->log->push_back("submit tag " + std::to_string(sender.tag()));
      c->view()->endEditing(true);
      // Eleven bytes are eleven digits in a plain phone number; another length shows the format
      // error.
      c->form->status->setText(c->form->phone->text().size() == 11 ? "ok" : "手机号格式错误");
    }, ui::ControlEventTouchUpInside);
  }
};

class ScreenFlowTest : public ::testing::Test {
 protected:
  // The builder is registered before each test and removed after it, since the registry belongs to
  // the whole process.
  void SetUp() override { registerLoginForm(); }
  void TearDown() override { ui::Nib::unregisterNib("LoginForm"); }
  // Declared before the driver and so destroyed after it, which keeps the log alive for callbacks
  // that arrive during the driver's teardown.
  Log log;
  testkit::UiDriver ui;
};

TEST_F(ScreenFlowTest, NibBuiltScreenAboveTheGameWindowIsDrivenByTapsAndTyping) {
  auto game = ui.showWindow();  // the key window underneath
  auto gameButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
  // The form starts at y 100 and its button at 130 within it, so both buttons cover the same area
  // of the screen and only the window order decides which gets a tap.
  gameButton->setFrame(cg::RectMake(20, 230, 335, 44));  // under the form's submit button
  int gameTaps = 0;
  gameButton->addTarget(nullptr, [&](ui::Control&) { ++gameTaps; }, ui::ControlEventTouchUpInside);
  game->addSubview(gameButton);

  // The platform's window: above the game, visible, not key.
  auto sdkWindow = std::make_shared<ui::Window>();
  // The level places the window in front; showing it with setHidden(false) leaves the key status
  // with the game's window.
  sdkWindow->setWindowLevel(ui::WindowLevelStatusBar + 1);
  auto login = std::make_shared<LoginController>();
  // Set before the controller goes into the window, as its view may load from then on.
  login->log = &log;
  sdkWindow->setRootViewController(login);
  sdkWindow->setHidden(false);
  ui.settle();
  EXPECT_EQ(ui.frontWindow(), sdkWindow);
  EXPECT_TRUE(game->isKeyWindow());
  EXPECT_EQ(login->form->awakened, 1);

  // A known height makes the keyboard's frame predictable: on the 812-point screen it starts at
  // 812 - 260 = 552.
  ui::Keyboard::setHeight(260);
  std::vector<ns::Notification> keyboard;
  int changes = 0;
  auto center = ns::NotificationCenter::defaultCenter();
  int observer = 0;  // files the observations for removal, also when an assertion ends the test early
  // The pointer serves as a scope guard: its deleter takes the observations out. It is declared
  // after the list and the counter they write to, so it runs before those are destroyed.
  std::shared_ptr<void> removeAll(&observer, [center](int* o) { center->removeObserver(o); });
  center->addObserver(&observer, std::string(ui::KeyboardWillShowNotification), nullptr,
                      [&](const ns::Notification& n) { keyboard.push_back(n); });
  center->addObserver(&observer, std::string(ui::KeyboardWillHideNotification), nullptr,
                      [&](const ns::Notification& n) { keyboard.push_back(n); });
  center->addObserver(&observer, std::string(ui::TextFieldTextDidChangeNotification), nullptr,
                      [&](const ns::Notification&) { ++changes; });

  // Typing: each key asks the delegate; the 12th digit is refused.
  ASSERT_TRUE(ui.typeInto(ui.findByText("请输入手机号"), "138001380001"));
  EXPECT_EQ(login->form->phone->text(), "13800138000");
  EXPECT_TRUE(ui::Keyboard::isVisible());
  EXPECT_EQ(log.front(), "didBegin");
  // An empty range at position 0 is an insertion at the start; the refused twelfth digit is asked
  // about at position 11 in the same way.
  EXPECT_EQ(log[1], "shouldChange 0,0 '1'");
  EXPECT_EQ(log.back(), "shouldChange 11,0 '1'");
  // The refused digit leaves the text alone and so posts no change.
  EXPECT_EQ(changes, 11);
  // Stops the test here if the list is empty, because the first element is read next.
  ASSERT_EQ(keyboard.size(), 1u);
  // The frame travels boxed as an object in the notice's user info, hence the conversion and the
  // null check before it is read.
  auto end = keyboard[0].userInfo.objectForKey(ui::KeyboardFrameEndUserInfoKey).asObject<ui::RectValue>();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->rect, cg::RectMake(0, 812 - 260, 375, 260)) << "at the bottom of the screen";
  // The keyboard's window: the one window that is not a plain window, holding the host view.
  std::shared_ptr<ui::Window> keyboardWindow;
  for (const auto& w : ui::Application::sharedApplication()->windows()) {
    if (w->className() != "UIWindow") keyboardWindow = w;
  }
  ASSERT_NE(keyboardWindow, nullptr);
  EXPECT_EQ(keyboardWindow->className(), "UIRemoteKeyboardWindow");
  ASSERT_EQ(keyboardWindow->subviews().size(), 1u);
  EXPECT_EQ(keyboardWindow->subviews()[0]->className(), "UIInputSetContainerView");
  EXPECT_EQ(keyboardWindow->subviews()[0]->subviews()[0]->className(), "UIInputSetHostView");
  EXPECT_EQ(keyboardWindow->subviews()[0]->subviews()[0]->bounds().size.height, 260);
  // Emptied so that the next comparison sees the entries of the focus change alone.
  log.clear();

  // Tapping the next field moves focus; the keyboard stays up.
  ASSERT_TRUE(ui.tap(login->form->password));
  EXPECT_TRUE(login->form->password->isFirstResponder());
  // The old field ends before the new one begins, so there are not two fields editing at the same
  // time.
  EXPECT_EQ(log, (Log{"didEnd 13800138000", "didBegin"}));
  EXPECT_TRUE(ui::Keyboard::isVisible());
  ASSERT_TRUE(ui.type("pa😀"));
  EXPECT_TRUE(ui.deleteBackward());
  EXPECT_EQ(login->form->password->text(), "pa") << "the emoji goes as a whole";
  // The emoji takes two UTF-16 units, so one press of delete asks to replace two units from
  // position 2 with nothing.
  EXPECT_EQ(log.back(), "shouldChange 2,2 ''");
  log.clear();

  // The submit button takes the tap, not the game's button under it; editing ends.
  ASSERT_TRUE(ui.tap(ui.findByTag(7)));
  EXPECT_EQ(log, (Log{"submit tag 7", "didEnd pa"})) << "the action ends editing";
  EXPECT_EQ(gameTaps, 0);
  EXPECT_FALSE(ui::Keyboard::isVisible());
  // One notice from the first field, one from moving to the second, and one for hiding. The move
  // itself posted no hide.
  ASSERT_EQ(keyboard.size(), 3u);
  EXPECT_EQ(keyboard[1].name, ui::KeyboardWillShowNotification) << "a new field shows the keyboard again";
  EXPECT_EQ(keyboard[2].name, ui::KeyboardWillHideNotification);
  for (const auto& w : ui::Application::sharedApplication()->windows()) {
    EXPECT_EQ(w->className(), "UIWindow") << "the keyboard's window went with it";
  }
  EXPECT_EQ(login->form->status->text(), "ok");

  // With the platform window hidden, the same point reaches the game.
  sdkWindow->setHidden(true);
  // The middle of both buttons: 230 + 44 / 2 = 252 down, and about 20 + 335 / 2 = 187 across.
  EXPECT_TRUE(ui.tapAt({187, 252}));
  EXPECT_EQ(gameTaps, 1);
}

TEST_F(ScreenFlowTest, ReturnKeyAndTheRefusalsOfEditing) {
  auto c = std::make_shared<LoginController>();
  c->log = &log;
  // Putting the controller into the shown window loads its view, so the form read on the next line
  // exists. The log was set just before for the same reason.
  ui.showWindow()->setRootViewController(c);
  auto field = c->form->phone;
  // Answers no to the first question a field asks, so that typing fails before it has focus.
  struct Refuse : ui::TextFieldDelegate {
    std::optional<bool> textFieldShouldBeginEditing(ui::TextField&) override { return false; }
  };
  auto refuse = std::make_shared<Refuse>();
  field->setDelegate(refuse);
  EXPECT_FALSE(ui.typeInto(field, "1"));
  EXPECT_FALSE(field->isFirstResponder());
  // The recording delegate comes back for the rest of the test, which reads the log again.
  field->setDelegate(c->fields);

  field->enablesReturnKeyAutomatically = true;
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_FALSE(ui.pressReturn()) << "return is off while the field is empty";
  ui.type("12");
  int endOnExit = 0;
  // Having an action for this event is what lets the return key end editing; the counter shows
  // that it ran once.
  field->addTarget(nullptr, [&](ui::Control&) { ++endOnExit; }, ui::ControlEventEditingDidEndOnExit);
  EXPECT_TRUE(ui.pressReturn());
  EXPECT_EQ(endOnExit, 1);
  EXPECT_FALSE(field->isFirstResponder()) << "an end-on-exit action dismisses the keyboard";
  EXPECT_EQ(log.back(), "didEnd 12");

  field->setText("set in code");
  EXPECT_EQ(log.back(), "didEnd 12") << "setting text asks nobody";
}

// A name that was not registered gives an empty list or null, not an exception, so callers have to
// check for it.
TEST_F(ScreenFlowTest, UnknownInterfaceFilesGiveNothing) {
  EXPECT_TRUE(ui::Nib::loadNibNamed("NoSuchNib").empty());
  EXPECT_EQ(ui::Nib::loadViewNamed("NoSuchNib"), nullptr);
  EXPECT_EQ(ui::Storyboard::storyboardWithName("NoSuchStoryboard"), nullptr);

  int built = 0;
  // The builder counts its runs. The initial scene is built once, and asking for an unknown
  // identifier builds nothing, so the count stays at 1.
  ui::Storyboard::registerScene("Main", "Login", [&] {
    ++built;
    auto c = std::make_shared<LoginController>();
    return c;
  });
  // Names the scene registered above as the one that instantiateInitialViewController() builds.
  ui::Storyboard::registerInitialScene("Main", "Login");
  auto board = ui::Storyboard::storyboardWithName("Main");
  ASSERT_NE(board, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<LoginController>(board->instantiateInitialViewController()), nullptr);
  EXPECT_EQ(board->instantiateViewControllerWithIdentifier("Missing"), nullptr);
  EXPECT_EQ(built, 1);
  // The builder refers to a local counter, so it must not stay registered once this test returns.
  ui::Storyboard::unregisterStoryboard("Main");
}

// Logs the delegate's three calls with the button index. The click comes first, then the notices
// before and after the alert goes away.
class AlertRecorder : public ui::AlertViewDelegate {
 public:
  Log log;
  void alertViewClickedButtonAtIndex(ui::AlertView& a, long i) override {
    log.push_back("clicked " + std::to_string(i) + " tag " + std::to_string(a.tag()));
  }
  void alertViewWillDismissWithButtonIndex(ui::AlertView&, long i) override { log.push_back("will " + std::to_string(i)); }
  void alertViewDidDismissWithButtonIndex(ui::AlertView&, long i) override { log.push_back("did " + std::to_string(i)); }
};

TEST_F(ScreenFlowTest, AlertViewButtonIndexes) {
  // A cancel button takes index 0 and moves the others up by one. Without it the cancel index is
  // -1 and the others start at 0.
  struct Case {
    std::optional<std::string> cancel;
    std::vector<std::string> others;
    long cancelIndex;
    std::vector<std::string> buttons;
  } cases[] = {
      {"取消", {"确定", "重试"}, 0, {"取消", "确定", "重试"}},
      {std::nullopt, {"确定", "重试"}, -1, {"确定", "重试"}},
      {"知道了", {}, 0, {"知道了"}},
  };
  ui.showWindow();
  for (const auto& c : cases) {
    auto d = std::make_shared<AlertRecorder>();
    auto alert = std::make_shared<ui::AlertView>("提示", "网络异常", d, c.cancel, c.others);
    alert->setTag(30001);
    alert->show();
    EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
    EXPECT_EQ(ui.alertTitle(), "提示");
    EXPECT_EQ(ui.alertButtons(), c.buttons);
    // Valid indexes end at the number of buttons less one, so the number itself is the first one
    // out of range.
    EXPECT_FALSE(ui.answerAlert(static_cast<long>(c.buttons.size()))) << "out of range: the alert stays";
    EXPECT_TRUE(alert->isVisible());
    // Answers by title with the last button, which is index 2, 1 and 0 in the three cases.
    ASSERT_TRUE(ui.answerAlert(c.buttons.back()));
    long last = static_cast<long>(c.buttons.size()) - 1;
    EXPECT_EQ(d->log, (Log{"clicked " + std::to_string(last) + " tag 30001", "will " + std::to_string(last),
                           "did " + std::to_string(last)}));
    EXPECT_EQ(ui.alertView(), nullptr);
  }
  // A tap on the button itself goes the same way.
  auto d = std::make_shared<AlertRecorder>();
  // No tag is set here, so the log shows tag 0; the second button follows the cancel button at
  // index 0 and so is number 1.
  auto alert = std::make_shared<ui::AlertView>("", "", d, "取消", std::vector<std::string>{"确定"});
  alert->show();
  ASSERT_TRUE(ui.tapText("确定")) << ui.describe();
  EXPECT_EQ(d->log.front(), "clicked 1 tag 0");
}

TEST_F(ScreenFlowTest, AlertControllerActionsFieldsAndOneCancel) {
  auto host = std::make_shared<ui::ViewController>();
  ui.showWindow()->setRootViewController(host);
  auto alert = ui::AlertController::alertControllerWithTitle("修改昵称", "1-8个字", ui::AlertControllerStyle::Alert);
  std::string chosen, typed;
  // The placeholder is also how the test finds this field on the screen later.
  alert->addTextFieldWithConfigurationHandler([](ui::TextField& f) { f.setPlaceholder("昵称"); });
  alert->addAction(ui::AlertAction::actionWithTitle("取消", ui::AlertActionStyle::Cancel,
                                                    [&](ui::AlertAction& a) { chosen = a.title(); }));
  // A second cancel action is refused with false, and the alert keeps the two buttons that are
  // checked below.
  EXPECT_FALSE(alert->addAction(ui::AlertAction::actionWithTitle("也取消", ui::AlertActionStyle::Cancel, nullptr)));
  // The controller owns the action whose handler needs the controller, so a strong capture would
  // keep both alive for good. The handler can lock it without a check because the local pointer
  // still holds the alert when it runs.
  std::weak_ptr<ui::AlertController> weak = alert;
  alert->addAction(ui::AlertAction::actionWithTitle("确定", ui::AlertActionStyle::Default, [&](ui::AlertAction& a) {
    chosen = a.title();
    typed = weak.lock()->textFields()[0]->text();
  }));
  host->presentViewController(alert, true, nullptr);
  // The presentation is animated, so its full duration has to pass before the alert is looked for
  // and answered.
  ui.advance(ui::ViewController::kTransitionDuration);
  EXPECT_EQ(ui.alertController(), alert);
  EXPECT_EQ(ui.alertButtons(), (std::vector<std::string>{"取消", "确定"}));
  EXPECT_TRUE(host->isAppeared()) << "an alert leaves its presenter on screen";
  ASSERT_TRUE(ui.typeInto(ui.findByText("昵称"), "小明"));
  ASSERT_TRUE(ui.answerAlert("确定"));
  EXPECT_EQ(chosen, "确定");
  EXPECT_EQ(typed, "小明");
  EXPECT_EQ(host->presentedViewController(), nullptr) << "dismissed before the handler ran";
  EXPECT_EQ(ui.alertController(), nullptr);
}

}  // namespace
