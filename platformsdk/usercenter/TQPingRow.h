// What a comment row, the reply page's comment header and a reply row share: the author, time
// and text; the VIP badge and the pay badge (5 points from its anchor without a VIP badge, 60
// with one; a tap on it opens the title rules); and, for comments, the like button with its
// count and icon and the gold award badge. Free functions over the views' outlets.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutConstraint.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/usercenter/TQPingModel.h"

namespace TQPingRow {

// The gold award's text colour by level: the accent colour at 1, gold above.
const char* goldColour(const ns::Value& level);
// "tq_tab_ping_good0.png" or "tq_tab_ping_good1.png" by the liked flag.
std::string likeIconName(const ns::Value& isgood);

void fillAuthor(const TQPingModel& m, ui::ImageView* icon, ui::Label* name, ui::Label* time,
                ui::Label* show);
void fillBadges(const TQPingModel& m, ui::ImageView* vipPic, ui::ImageView* payPic,
                ui::LayoutConstraint* payPicLeft);
void fillLike(const TQPingModel& m, ui::Label* count, ui::ImageView* icon, ui::Button* goodBtn);
void fillGold(const TQPingModel& m, ui::View* goldView, ui::ImageView* goldPic, ui::Label* goldL);

// Asks the server to like the comment, unless it is held (whatever row shows it, also after a
// reload made new models: the hold is the comment's identifier for the current account). On "a" 1
// the model counts the like and the comment stays held until a list shows it liked; anything else
// changes and shows nothing and gives the comment back. At the end the like button of every row
// that shows the comment then follows (given back only when neither its model nor the hold says
// liked), and `done` runs while `alive` is still there, so the row can show the model as it now is.
void like(const std::shared_ptr<TQPingModel>& model, const std::weak_ptr<ns::Object>& alive,
          std::function<void()> done);
// Whether the comment is held (its button stays disabled meanwhile).
bool liking(const TQPingModel& m);
// Every comment a list answer read: one it shows liked is no longer held.
void listShows(const TQPingModel& m);
// Pushes the title rules page onto the navigation controller of `vc`.
void openTitleRules(const std::shared_ptr<ui::ViewController>& vc);
// The views the row nibs are made of, added to `parent` (their places come from the layouts
// below).
struct AuthorParts {
  std::shared_ptr<ui::ImageView> icon;
  std::shared_ptr<ui::Label> name;
  std::shared_ptr<ui::Label> time;
  std::shared_ptr<ui::Label> show;
  std::shared_ptr<ui::ImageView> vipPic;
  std::shared_ptr<ui::ImageView> payPic;
  std::shared_ptr<ui::LayoutConstraint> payPicLeft;
};
AuthorParts buildAuthor(ui::View& parent);
struct LikeParts {
  std::shared_ptr<ui::Button> goodBtn;
  std::shared_ptr<ui::Label> count;
  std::shared_ptr<ui::ImageView> icon;
  std::shared_ptr<ui::View> goldView;
  std::shared_ptr<ui::ImageView> goldPic;
  std::shared_ptr<ui::Label> goldL;
};
LikeParts buildLike(ui::View& parent);

// Where the author's parts go in their box: the avatar (`icon` square) at `left`, `top`; beside it
// the name and under it the time, up to `right`, the shown badges after the name (the name cut
// short to leave them room); the text at `textLeft`, `textTop`, `textWidth` wide and as high as
// it needs. Answers the text's bottom.
struct AuthorBox {
  double left, top, icon, right, textLeft, textTop, textWidth;
};
double layoutAuthor(const AuthorBox& box, ui::ImageView* icon, ui::Label* name, ui::Label* time,
                    ui::Label* show, ui::ImageView* vipPic, ui::ImageView* payPic,
                    const ui::LayoutConstraint* payPicLeft);
// The gold award's side (a square) and the like button's size: 44 high, for a thumb.
inline constexpr double kGoldSide = 56;
inline constexpr double kLikeWidth = 80;
inline constexpr double kLikeHeight = 44;
// The like button with its count ending at `right`, from `top`: the icon just before the count.
void layoutLike(ui::Button* goodBtn, ui::ImageView* icon, ui::Label* count, double right,
                double top);

// A comment as its row and the reply page's header show it, in a box `width` wide with `pad` on
// each side: the author at the top (avatar 40), the award seal in the top-right corner from
// `sealTop` when shown, the text from `textTop`, the like button `likeGap` under the text at the
// right. Answers the like button's bottom.
struct CommentViews {
  ui::ImageView* icon;
  ui::Label* name;
  ui::Label* time;
  ui::Label* show;
  ui::ImageView* vipPic;
  ui::ImageView* payPic;
  const ui::LayoutConstraint* payPicLeft;
  ui::View* goldView;
  ui::Button* goodBtn;
  ui::ImageView* goodIcon;
  ui::Label* goodCount;
};
double layoutComment(const CommentViews& v, double width, double pad, double sealTop,
                     double textTop, double likeGap);

// A tap on the pay badge runs `action`.
void onTap(ui::ImageView& view, std::function<void()> action);

}  // namespace TQPingRow
