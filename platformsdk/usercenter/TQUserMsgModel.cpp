/*
 * Describes to the model mapping which reply keys fill a message's properties and what type each
 * one takes. The description is built on the first call and the same object is returned from then
 * on.
 */
#include "platformsdk/usercenter/TQUserMsgModel.h"

#include "modelmap/ClassBuilder.h"

const modelmap::ClassInfo& TQUserMsgModel::classInfo() {
  using M = TQUserMsgModel;
  static const modelmap::ClassInfo& c = modelmap::ClassBuilder<M>("TQUserMsgModel")
                                            .prop("msgId", &M::msgId, "NSNumber")
                                            .prop("status", &M::status, "NSString")
                                            .prop("title", &M::title, "NSString")
                                            .prop("content", &M::content, "NSString")
                                            .prop("addtime", &M::addtime, "NSString")
                                            .prop("url", &M::url, "NSString")
                                            .replacedKeyFromPropertyName([] {
                                              // The reply's "id" fills msgId; the properties not
                                              // listed here are looked up under their own names.
                                              return ns::Dictionary{{"msgId", "id"}};
                                            })
                                            .build();
  return c;
}
