/*
 * Shows a consent card whose buttons report agreement or refusal, and turns four phrases of its
 * text into links that open web pages. create() builds and measures the card while it is still
 * transparent; showAlertCancelAction() then either answers at once from the stored consent or
 * attaches the view to the current controller and fades it in. A button tap climbs the view tree
 * to dismissAlertView(), which runs the callback kept by the show call. A link tap arrives through
 * the text view's delegate and is matched to a kLinks row by its scheme.
 */
#include "gamesdk/ZUProtocolAlertView.h"

#include <limits>

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SLog.h"
#include "gamesdk/SUtils.h"
#include "gamesdk/SWindowManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewController.h"

namespace {

struct Link {
  const char* phrase;
  const char* link;
  const char* scheme;
  // A getter, not a stored address: SDataCenter is asked at the tap, so a value set after the
  // dialog was built is still used.
  const std::string& (SDataCenter::*address)() const;
  const char* title;
};

const Link kLinks[] = {
    {"《用户注册协议》", "policy://", "policy", &SDataCenter::policyUrl, "用户注册协议"},
    {"《用户隐私协议》", "privacy://", "privacy", &SDataCenter::privacyUrl, "用户隐私协议"},
    {"《儿童隐私保护指引》", "child://", "child", &SDataCenter::childPrivacyUrl, "儿童隐私保护指引"},
    {"《第三方信息共享清单》", "third://", "third", &SDataCenter::thirdShareListUrl,
     "第三方信息共享清单"},
};

// Takes channels of 0 to 255 and scales them to 0..1: rgb(21, 190, 118) gives about 0.08, 0.75 and
// 0.46, fully opaque.
ui::Color rgb(double r, double g, double b) { return ui::Color::colorWithRed(r / 255, g / 255, b / 255, 1); }

cg::Rect screenBounds() { return ui::Screen::mainScreen()->bounds(); }

}  // namespace

// The phrases in kLinks must occur here character for character, brackets included; one that does
// not match stays plain text without a link.
const std::string& ZUProtocolAlertView::defaultContent() {
  static const std::string text =
      std::string("感谢您使用本App!") + "\n" +
      "根据《常见类型移动互联网应用程序必要个人信息范围规定》, 本APP属于" + "\"" + "网络游戏类" +
      "\"" + ", 主要功能为" + "\"" + "提供网络游戏产品和服务" + "\"" +
      "。请您在使用我们的服务前仔细阅读《用户注册协议》、《用户隐私协议》、《儿童隐私保护指引》和《第三方信息共享清单》。请您知悉，您同意隐私政策仅代表您已了解应用提供的功能，以及功能运行所需的必要个人信息，并不代表您已同意我们可以收集非必要个人信息，非必要个人信息会根据您使用过程中的授权情况单独征求您的同意。为了提供完整的游戏体验，我们会向您申请必要的权限和信息。您可选择同意或者拒绝权限申请，如果拒绝可能会导致部分游戏体验异常。";
  return text;
}

ZUProtocolAlertView::ZUProtocolAlertView() : ui::View(screenBounds()) {
  setBackgroundColor(ui::Color::colorWithWhite(0.6, 0.8));
  setAlpha(0);
  contentStr_ = defaultContent();
}

// build() uses shared_from_this(), which throws until a shared_ptr owns the object, so the
// constructor cannot call it.
std::shared_ptr<ZUProtocolAlertView> ZUProtocolAlertView::create() {
  auto view = std::make_shared<ZUProtocolAlertView>();
  view->build();
  return view;
}

void ZUProtocolAlertView::build() {
  auto self = std::static_pointer_cast<ZUProtocolAlertView>(shared_from_this());
  contentView_ = std::make_shared<ui::View>();
  contentView_->setBackgroundColor(ui::Color::whiteColor());
  contentView_->layer()->cornerRadius = 10;
  addSubview(contentView_);

  titleL_ = std::make_shared<ui::Label>();
  titleL_->setText("用户协议与隐私政策");
  titleL_->setFont(ui::Font::fontWithName("PingFangSC-Medium", 17));
  titleL_->setTextAlignment(ui::TextAlignment::Center);
  titleL_->setTextColor(rgb(16, 27, 64));
  contentView_->addSubview(titleL_);

  textView_ = std::make_shared<ui::TextView>();
  // The frame is given the full measured text height, so the text needs no scrolling. It must stay
  // non-editable, because a text view follows links only then.
  textView_->setScrollEnabled(false);
  textView_->setEditable(false);
  textView_->showsVerticalScrollIndicator = false;
  textView_->showsHorizontalScrollIndicator = false;
  textView_->textColor = ui::Color::grayColor();
  textView_->setFont(ui::Font::systemFontOfSize(14));
  textView_->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(self));
  contentView_->addSubview(textView_);

  // Both buttons share this action. It captures nothing and finds the dialog by walking up from
  // the tapped button, so the closure does not make the dialog own itself through its own buttons.
  auto action = [](ui::Control& sender) {
    auto* button = dynamic_cast<ui::Button*>(&sender);
    if (!button) return;
    for (auto view = button->superview(); view; view = view->superview())
      if (auto* dialog = dynamic_cast<ZUProtocolAlertView*>(view.get())) {
        dialog->dismissAlertView(*button);
        return;
      }
  };
  agreeBtn_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  agreeBtn_->setTag(1);
  agreeBtn_->setTitle("同意", ui::ControlStateNormal);
  agreeBtn_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  agreeBtn_->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
  agreeBtn_->setBackgroundColor(rgb(21, 190, 118));
  agreeBtn_->layer()->cornerRadius = 5;
  agreeBtn_->layer()->masksToBounds = true;
  agreeBtn_->addTarget(self, action, ui::ControlEventTouchUpInside);
  contentView_->addSubview(agreeBtn_);

  diagreeBtn_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  diagreeBtn_->setTag(2);
  diagreeBtn_->setTitle("暂不同意，退出使用", ui::ControlStateNormal);
  diagreeBtn_->setTitleColor(rgb(121, 127, 148), ui::ControlStateNormal);
  diagreeBtn_->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
  diagreeBtn_->addTarget(self, action, ui::ControlEventTouchUpInside);
  contentView_->addSubview(diagreeBtn_);

  setFrame();
}

// Lays the card out from the top down. The fixed parts add up to 15 + 25 + 10 + 20 + 30 + 20 + 30
// = 150, and the 170 added to the text height leaves 20 below the refuse button. A new row or gap
// must be added to that 170 as well.
void ZUProtocolAlertView::setFrame() {
  cg::Rect screen = screenBounds();
  // Measured 50 points narrower than the text view gets, which errs towards a taller box: on a
  // screen 375 wide the text is measured at 175 and shown at 225.
  textHeight_ = calculateHeightWithString(contentStr_, screen.size.width - 200);
  contentView_->setFrame({{50, screen.size.height - textHeight_ - 170},
                          {screen.size.width - 100, textHeight_ + 170}});
  // Replaces the y origin set just above; only the size of that frame matters from here on.
  contentView_->setCenter({screen.size.width / 2, screen.size.height / 2});
  double w = contentView_->frame().size.width - 50;
  titleL_->setFrame({{25, 15}, {w, 25}});
  double titleBottom = 15 + 25;
  textView_->setFrame({{25, titleBottom + 10}, {w, textHeight_}});
  double textBottom = titleBottom + 10 + textHeight_;
  agreeBtn_->setFrame({{25, textBottom + 20}, {w, 30}});
  diagreeBtn_->setFrame({{25, textBottom + 20 + 30 + 20}, {w, 30}});
}

// The font and line spacing must stay equal to those in attributedContent(), or the height no
// longer fits the text shown.
double ZUProtocolAlertView::calculateHeightWithString(const std::string& text, double width) {
  if (text.empty()) return 0;
  ui::ParagraphStyle paragraph;
  paragraph.lineSpacing = 5;
  ui::AttributedString attributed(text, {{ui::ParagraphStyleAttributeName, paragraph},
                                         {ui::FontAttributeName, ui::Font::systemFontOfSize(13)}});
  double unlimited = static_cast<double>(std::numeric_limits<float>::max());
  return attributed.boundingRectWithSize({width, unlimited}).size.height + 1;
}

ui::AttributedString ZUProtocolAlertView::attributedContent() const {
  std::string text = ns::format("%@", contentStr_);
  ui::AttributedString attributed(text);
  ui::ParagraphStyle paragraph;
  paragraph.lineSpacing = 5;
  ui::Range whole{0, attributed.length()};
  attributed.addAttribute(ui::ParagraphStyleAttributeName, paragraph, whole);
  attributed.addAttribute(ui::ForegroundColorAttributeName, rgb(63, 70, 95), whole);
  // Attribute ranges count UTF-16 units while the string holds UTF-8, so the search runs on a
  // converted copy. "《用户注册协议》" is 8 units but 24 bytes; byte offsets would put the links in the
  // wrong place. Only the first occurrence of a phrase is linked.
  std::u16string units = ns::utf16::toUtf16(text);
  for (const auto& link : kLinks) {
    std::size_t at = units.find(ns::utf16::toUtf16(link.phrase));
    if (at == std::u16string::npos) continue;
    attributed.addAttribute(ui::LinkAttributeName, std::string(link.link),
                            {at, ns::utf16::length(link.phrase)});
  }
  // Adds the font over the whole text; the colour and the links set before are kept, since adding
  // attributes replaces only those of the same name.
  attributed.addAttributes({{ui::ParagraphStyleAttributeName, paragraph},
                            {ui::FontAttributeName, ui::Font::systemFontOfSize(13)}},
                           whole);
  return attributed;
}

// Either callback may be empty; the wrappers below check before calling. With consent stored,
// agree runs before this method returns and the view is never attached.
void ZUProtocolAlertView::showAlertCancelAction(std::function<void()> cancel,
                                                std::function<void()> agree) {
  if (ns::UserDefaults::standardUserDefaults()->boolForKey(kAgreeKey)) {
    agreeActionBlock_ = [agree] {
      if (agree) agree();
    };
    agreeActionBlock_();
    return;
  }
  // Links take their colour from here and not from the foreground colour in the attributed text.
  textView_->linkTextAttributes = {{ui::ForegroundColorAttributeName, rgb(21, 190, 118)}};
  textView_->setAttributedText(attributedContent());
  auto controller = SWindowManager::getInstance()->getCurrentVC();
  SLog(ns::format("-----%@", controller));
  auto self = std::static_pointer_cast<ui::View>(shared_from_this());
  if (controller) controller->view()->addSubview(self);
  ui::View::animateWithDuration(1.0, [self] { self->setAlpha(1); });
  agreeActionBlock_ = [agree] {
    if (agree) agree();
  };
  disagreeActionBlock_ = [cancel] {
    if (cancel) cancel();
  };
}

// Tag 1 is the agree button; any other tag counts as a refusal. Refusing stores nothing and leaves
// the dialog up, so the player can still choose again.
void ZUProtocolAlertView::dismissAlertView(ui::Button& button) {
  if (button.tag() == 1) {
    // A local copy keeps the running callback alive even if it leads to the member being replaced.
    // It runs before the consent is written below, so it must not rely on kAgreeKey being set.
    auto agree = agreeActionBlock_;
    if (agree) agree();
    auto self = std::static_pointer_cast<ui::View>(shared_from_this());
    ui::View::animateWithDuration(
        1.0, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setBool(true, kAgreeKey);
    defaults->synchronize();
  } else {
    auto refuse = disagreeActionBlock_;
    if (refuse) refuse();
  }
}

std::optional<bool> ZUProtocolAlertView::textViewShouldInteractWithURL(ui::TextView&,
                                                                       const std::string& url,
                                                                       ui::Range,
                                                                       ui::TextItemInteraction) {
  std::string scheme = url.substr(0, url.find(':'));
  for (const auto& link : kLinks) {
    if (scheme != link.scheme) continue;
    SUtils::openWebView((SDataCenter::getInstance().get()->*link.address)(), link.title);
    break;
  }
  return true;
}
