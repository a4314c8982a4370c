/*
 * Builds the cell in code under a nib name and shows one sub-account in it. setModel fills the
 * labels and restores the fold from the model; the button flips the fold, writes it back to the
 * model and calls doRefreshBlock. The model holds the lasting state, because cells are re-used for
 * other rows. The screen must set indexPath and doRefreshBlock when it hands a row out, since the
 * button passes that path back.
 */
#include "platformsdk/core/TQSuSuNameCell.h"

#include <mutex>

#include "platform/uikit/Nib.h"
#include "platformsdk/core/TQLoginNibParts.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"

void TQSuSuNameCell::registerNib() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::Nib::registerNib("TQSuSuNameCell", [](const std::shared_ptr<ns::Object>&) {
      using namespace TQLoginNibParts;
      auto cell = std::make_shared<TQSuSuNameCell>();
      cell->setFrame({0, 0, 345, 66});
      auto content = cell->contentView();
      cell->bgView = std::make_shared<ui::View>(cg::Rect{10, 5, 325, 56});
      content->addSubview(cell->bgView);
      cell->nameL = label(*cell->bgView, {10, 0, 180, 30}, "", 15);
      cell->lastL = label(*cell->bgView, {190, 0, 70, 30}, "上次登录", 12);
      cell->nameL->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
      // Drawn on the name's line, taps reach 14 points below it.
      cell->btn = std::make_shared<ui::Button>(cg::Rect{262, 0, 60, 44});
      cell->btn->setContentEdgeInsets({0, 0, 14, 0});
      cell->btn->setTitle(std::string("展开"), ui::ControlStateNormal);
      cell->btn->setTitleColor(accent(), ui::ControlStateNormal);
      cell->bgView->addSubview(cell->btn);
      // The cell owns the button through bgView, and the button owns this handler: a strong
      // capture would keep the cell alive for good.
      std::weak_ptr<TQSuSuNameCell> weak = cell;
      cell->btn->addTarget(
          nullptr,
          [weak](ui::Control&) {
            if (auto c = weak.lock()) c->doBtnClick();
          },
          ui::ControlEventTouchUpInside);
      cell->titlesView = std::make_shared<ui::View>(cg::Rect{10, 30, 305, 30});
      cell->bgView->addSubview(cell->titlesView);
      cell->roleL = label(*cell->titlesView, {0, 0, 120, 30}, "", 12);
      cell->levelL = label(*cell->titlesView, {120, 0, 80, 30}, "", 12);
      cell->serverL = label(*cell->titlesView, {200, 0, 105, 30}, "", 12);
      // Ties the box's bottom edge to 10 points below the button's. The constraint is kept in
      // btnBottom so that setBtnIsShow can move the edge.
      cell->btnBottom = ui::LayoutConstraint::constraintWithItem(
          cell->bgView, ui::LayoutAttribute::Bottom, ui::LayoutRelation::Equal, cell->btn,
          ui::LayoutAttribute::Bottom, 1, 10);
      cell->bgView->addConstraint(cell->btnBottom);
      return std::vector<std::shared_ptr<ns::Object>>{cell};
    });
  });
}

void TQSuSuNameCell::awakeFromNib() {
  bgView->layer()->borderWidth = 1;
  bgView->layer()->borderColor =
      static_cast<const cg::Color&>(XTExtention::colorWithHexString("#6137E7"));
  if (auto arrow = ui::Image::imageNamed("tq_login_subArrow.png", URLEncode::getSdkBundle())) {
    // The arrow turned a quarter for the expanded state, at the image's own scale.
    auto turned = arrow->CGImage() ? ui::Image::imageWithCGImage(arrow->CGImage(), arrow->scale(),
                                                                 ui::ImageOrientation::Right)
                                   : arrow;
    btn->setImage(turned, ui::ControlStateSelected);
  }
}

void TQSuSuNameCell::setModel(const std::shared_ptr<TQSuSubNameModel>& m) {
  model = m;
  if (!m) return;
  nameL->setText(TQValueText::textOrEmpty(m->nickname));
  lastL->setHidden(!m->lasttime.boolValue());
  // A value the server left out shows as nothing, never as "(null)".
  roleL->setText("角色名：" + TQValueText::textOrEmpty(m->rolename));
  levelL->setText("等级：" + TQValueText::textOrEmpty(m->rolelevel));
  serverL->setText("区服：" + TQValueText::textOrEmpty(m->zonename));
  setBtnIsShow(m->isShow);
}

void TQSuSuNameCell::doBtnClick() {
  btn->setSelected(!btn->isSelected());
  setBtnIsShow(btn->isSelected());
  // Written before the block runs: the screen's reload reads the row height and the fold from the
  // model, so a later write would redraw the old state.
  if (model) model->isShow = btn->isSelected();
  if (doRefreshBlock) doRefreshBlock(indexPath);
}

void TQSuSuNameCell::setBtnIsShow(bool show) {
  btn->setSelected(show);
  // The button ends at 44, so the box ends at 54 folded and 84 expanded. The difference of 30 is
  // the same as between the row heights 66 and 96, and makes room for titlesView, which spans 30
  // to 60.
  btnBottom->constant = show ? 40 : 10;
  titlesView->setHidden(!show);
}
