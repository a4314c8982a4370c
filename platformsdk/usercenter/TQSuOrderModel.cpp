/*
 * Describes to the model mapping how a booking entry fills TQSuOrderModel. Plain properties go by
 * name and type, while the welfare tags need their own getter and setter because they are held as
 * a vector of strings.
 */
#include "platformsdk/usercenter/TQSuOrderModel.h"

#include "modelmap/ClassBuilder.h"
#include "platformsdk/core/TQValueText.h"

const modelmap::ClassInfo& TQSuOrderModel::classInfo() {
  using M = TQSuOrderModel;
  // Built on the first call and shared by the later ones.
  static const modelmap::ClassInfo& c =
      modelmap::ClassBuilder<M>("TQSuOrderModel")
          .prop("gid", &M::gid, "NSNumber")
          .prop("pic1", &M::pic1, "NSString")
          .prop("gamename", &M::gamename, "NSString")
          .prop("welfare", &M::welfare, "NSString")
          .prop("gamesize", &M::gamesize, "NSString")
          .prop("downloadnum", &M::downloadnum, "NSNumber")
          .prop("box_discount", &M::box_discount, "NSString")
          // The row shows the tags as they are: an entry that is no text or number is no tag.
          .propRaw(
              "fuli", modelmap::detail::objectCode("NSArray"),
              [](const M& m) {
                ns::Array tags;
                for (const auto& tag : m.fuli) tags.push_back(ns::Value(tag));
                return ns::Value(std::move(tags));
              },
              [](M& m, const ns::Value& value) {
                // Emptied first, so a new value replaces the old tags and one that is not an array
                // leaves none. The list ["a", 7, {}] becomes "a" and "7".
                m.fuli.clear();
                if (const ns::Array* tags = value.asArray())
                  for (const auto& tag : *tags)
                    if (auto t = TQValueText::text(tag)) m.fuli.push_back(*t);
              })
          .prop("booking", &M::booking, "NSString")
          .replacedKeyFromPropertyName([] {
            // The property gid is read from the key "id".
            return ns::Dictionary{{"gid", "id"}};
          })
          .build();
  return c;
}
