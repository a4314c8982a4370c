/*
 * Creates the styled controls the login views are assembled from. Each helper adds its control to
 * the parent and also returns it, so the caller can keep it, adjust it or attach an action; no
 * taps are wired here. Positions are fixed numbers made for a card 300 points wide.
 */
#include "platformsdk/core/TQLoginNibParts.h"

#include "platformsdk/core/TQApi.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

namespace TQLoginNibParts {

ui::Color accent() { return XTExtention::colorWithHexString("#6137E7"); }

std::shared_ptr<ui::TextField> field(ui::View& parent, cg::Rect frame,
                                     const std::string& placeholder, bool secure) {
  auto f = std::make_shared<ui::TextField>(frame);
  f->setPlaceholder(placeholder);
  f->setSecureTextEntry(secure);
  f->setFont(ui::Font::systemFontOfSize(14));
  f->setTextColor(ui::Color::blackColor());
  f->setBackgroundColor(XTExtention::colorWithHexString("#F4F4F6"));
  f->layer()->cornerRadius = 4;
  parent.addSubview(f);
  return f;
}

std::shared_ptr<ui::Button> mainButton(ui::View& parent, cg::Rect frame, const std::string& title) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setTitle(title, ui::ControlStateNormal);
  b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
  b->setBackgroundColor(accent());
  b->layer()->cornerRadius = 4;
  parent.addSubview(b);
  return b;
}

std::shared_ptr<ui::Button> textButton(ui::View& parent, cg::Rect frame, const std::string& title) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setTitle(title, ui::ControlStateNormal);
  b->setTitleColor(accent(), ui::ControlStateNormal);
  b->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
  parent.addSubview(b);
  return b;
}

std::shared_ptr<ui::Label> label(ui::View& parent, cg::Rect frame, const std::string& text,
                                 double size) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setText(text);
  l->setFont(ui::Font::systemFontOfSize(size));
  l->setTextColor(XTExtention::colorWithHexString("#333333"));
  parent.addSubview(l);
  return l;
}

// sendCode restores this same title after a failed request, so change the two together.
std::shared_ptr<TQCountDownButton> codeButton(ui::View& parent, cg::Rect frame) {
  auto b = std::make_shared<TQCountDownButton>(frame);
  b->setTitle(std::string("获取验证码"), ui::ControlStateNormal);
  b->setTitleColor(accent(), ui::ControlStateNormal);
  b->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
  parent.addSubview(b);
  return b;
}

// Only the title follows the selected state; hiding the text itself is up to the tap action. The
// button starts unselected, so its field should start secure to agree with it.
std::shared_ptr<ui::Button> eyeButton(ui::View& parent, cg::Rect frame) {
  auto b = textButton(parent, frame, "显示");
  b->setTitle(std::string("隐藏"), ui::ControlStateSelected);
  return b;
}

// Styles a card the caller has already sized; it must be 300 wide for the title to be centred. The
// close button ends at 244 + 52 = 296, 4 points from the right edge, and needs its action from the
// caller.
std::shared_ptr<ui::Button> closableCard(ui::View& card, const std::string& title) {
  card.setBackgroundColor(ui::Color::whiteColor());
  card.layer()->cornerRadius = 8;
  label(card, {0, 10, 300, 30}, title, 17)->setTextAlignment(ui::TextAlignment::Center);
  return textButton(card, {244, 3, 52, 44}, "关闭");
}

// The three parts meet without overlapping: the tick covers 16 to 116, the user link 116 to 196
// and the privacy link 196 to 276.
AgreementRow agreementRow(ui::View& parent, double y, bool ticked) {
  AgreementRow row;
  // Each part is 44 high, however small its text, so a thumb finds it.
  row.tick = std::make_shared<ui::Button>(cg::Rect{16, y, 100, 44});
  row.tick->setTitle(std::string("我已阅读并同意"), ui::ControlStateNormal);
  row.tick->setImage(TQColor::sdkImageNamed("tq_login_tick0.png"), ui::ControlStateNormal);
  // With one image per state, setSelected alone swaps the picture, and the selected flag is the
  // only record of consent kept here.
  row.tick->setImage(TQColor::sdkImageNamed("tq_login_tick1.png"), ui::ControlStateSelected);
  // Moves the title 8 points away from the tick image.
  row.tick->setTitleEdgeInsets({0, 8, 0, 0});
  row.tick->setTitleColor(XTExtention::colorWithHexString("#666666"), ui::ControlStateNormal);
  row.tick->titleLabel()->setFont(ui::Font::systemFontOfSize(11));
  row.tick->setSelected(ticked);
  parent.addSubview(row.tick);
  row.userLink = textButton(parent, {116, y, 80, 44}, "《用户协议》");
  // The tags are the link between this row and agreementPage; a new link needs a new tag and a
  // branch there.
  row.userLink->setTag(10);
  row.privacyLink = textButton(parent, {196, y, 80, 44}, "《隐私协议》");
  row.privacyLink->setTag(11);
  return row;
}

AgreementPage agreementPage(long tag) {
  if (tag == 10) return {"用户协议", TQApi::url("Agreement/xieyi")};
  // Tag 11 lands here, and so does an untagged control's 0.
  return {"隐私协议", TQApi::url("User/yinsi")};
}

}  // namespace TQLoginNibParts
