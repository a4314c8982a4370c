/*
 * Tells the model mapping which properties a comment has and measures the comment's height for use
 * as a header. The mapping table is built once and shared by all models, while the height is kept
 * in each model.
 */
#include "platformsdk/usercenter/TQPingModel.h"

#include "modelmap/ClassBuilder.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/uikit/NSString+URLEncode.h"

const modelmap::ClassInfo& TQPingModel::classInfo() {
  using M = TQPingModel;
  // Built on the first call and kept for the life of the process. The ns::Value properties name
  // their expected type as a string, because the C++ type does not say it.
  static const modelmap::ClassInfo& c = modelmap::ClassBuilder<M>("TQPingModel")
                                            .prop("full_name", &M::full_name)
                                            .prop("content", &M::content)
                                            .prop("createtime", &M::createtime)
                                            .prop("plpic", &M::plpic)
                                            .prop("avatar", &M::avatar)
                                            .prop("vippic", &M::vippic)
                                            .prop("number_reply", &M::number_reply, "NSNumber")
                                            .prop("good", &M::good, "NSNumber")
                                            .prop("isgood", &M::isgood, "NSNumber")
                                            .prop("level", &M::level, "NSNumber")
                                            .prop("goldcoin", &M::goldcoin, "NSNumber")
                                            .prop("Id", &M::Id, "NSNumber")
                                            .prop("paypic", &M::paypic, "NSDictionary")
                                            .replacedKeyFromPropertyName([] {
                                              // Property name first, reply key second.
                                              return ns::Dictionary{{"Id", "id"}};
                                            })
                                            .build();
  return c;
}

double TQPingModel::headH() {
  // 0 means not yet measured. A screen 375 wide gives a text width of 343, and a text 32 high then
  // gives 179.5. A later change of content or screen width is not noticed; setHeadH(0) forces a
  // new measurement.
  if (headH_ == 0) {
    const double width = ui::Screen::mainScreen()->bounds().size.width - 32;
    headH_ = URLEncode::getHeightWithText(content, width, 13) + 147.5;
  }
  return headH_;
}
