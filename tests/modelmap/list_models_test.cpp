// List models shaped like the platform screens' ones, mapped from realistic replies and written
// back.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <string>

#include "modelmap/ClassBuilder.h"
#include "modelmap/NSObject+Property.h"
#include "modelmap/NSObject+TQKeyValue.h"
#include "platform/foundation/Json.h"

namespace {

using modelmap::ClassBuilder;
using modelmap::ClassInfo;
using ns::Dictionary;
using ns::Value;
using Text = std::optional<std::string>;

// Fails the test with the parser's own message, so a broken literal is told apart from a mapping
// error. The nil value is still returned.
Value json(std::string_view text) {
  ns::Error error;
  Value v = ns::JSONSerialization::JSONObjectWithData(text, 0, &error);
  EXPECT_FALSE(v.isNil()) << error.description();
  return v;
}

// Sub-account row. Every key in the replies below has a property of a matching kind, so a row can
// survive the round trip unchanged.
struct TQSubViewModel : modelmap::ModelBase<TQSubViewModel> {
  // Filled from the key "id". Being a Value, it can also stay nil, which a plain int could not
  // show.
  Value xiaohao_id;
  Text nickname, username, sign, login_time, lasttime;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<TQSubViewModel>("TQSubViewModel")
                                    .prop("xiaohao_id", &TQSubViewModel::xiaohao_id, "NSNumber")
                                    .prop("nickname", &TQSubViewModel::nickname)
                                    .prop("username", &TQSubViewModel::username)
                                    .prop("sign", &TQSubViewModel::sign)
                                    .prop("login_time", &TQSubViewModel::login_time)
                                    .prop("lasttime", &TQSubViewModel::lasttime)
                                    .replacedKeyFromPropertyName([] {
                                      // Applies both ways: "id" is read into xiaohao_id, and the
                                      // number is written back under "id".
                                      return Dictionary{{"xiaohao_id", "id"}};
                                    })
                                    .build();
    return c;
  }
};

// Role row. It has no replaced keys, so each property is read from the key of the same name.
struct TQSuSubNameModel : modelmap::ModelBase<TQSuSubNameModel> {
  Text rolename, zonename, rolelevel, lasttime, nickname, username;
  // Not part of the reply. As a plain bool it has no unset state, so it is written back even when
  // nothing set it.
  bool isShow = false;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<TQSuSubNameModel>("TQSuSubNameModel")
                                    .prop("rolename", &TQSuSubNameModel::rolename)
                                    .prop("zonename", &TQSuSubNameModel::zonename)
                                    .prop("rolelevel", &TQSuSubNameModel::rolelevel)
                                    .prop("lasttime", &TQSuSubNameModel::lasttime)
                                    .prop("nickname", &TQSuSubNameModel::nickname)
                                    .prop("username", &TQSuSubNameModel::username)
                                    .prop("isShow", &TQSuSubNameModel::isShow)
                                    .build();
    return c;
  }
};

// Booking row that mixes text, numbers held in Values, and a list.
struct TQSuOrderModel : modelmap::ModelBase<TQSuOrderModel> {
  Value gid;
  Text pic1, gamename, welfare, gamesize;
  Value downloadnum;
  Text box_discount;
  // An array without an element class, so its strings are kept as they come and not mapped to
  // models.
  Value fuli;
  Text booking;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<TQSuOrderModel>("TQSuOrderModel")
                                    .prop("gid", &TQSuOrderModel::gid, "NSNumber")
                                    .prop("pic1", &TQSuOrderModel::pic1)
                                    .prop("gamename", &TQSuOrderModel::gamename)
                                    .prop("welfare", &TQSuOrderModel::welfare)
                                    .prop("gamesize", &TQSuOrderModel::gamesize)
                                    .prop("downloadnum", &TQSuOrderModel::downloadnum, "NSNumber")
                                    .prop("box_discount", &TQSuOrderModel::box_discount)
                                    .prop("fuli", &TQSuOrderModel::fuli, "NSArray")
                                    .prop("booking", &TQSuOrderModel::booking)
                                    .replacedKeyFromPropertyName([] {
                                      return Dictionary{{"gid", "id"}};
                                    })
                                    .build();
    return c;
  }
};

// Coupon row. The money amounts are text, which keeps their spelling: "10.00" does not shrink to
// 10.
struct TQSuCouponModel : modelmap::ModelBase<TQSuCouponModel> {
  Value cid;
  Text gamename, coupon_money, pay_money, condition, time, end_time;
  // Registered as a number, so the reply may send 120 or "0" and the property holds a number in
  // both cases.
  Value remain_counts;
  Text is_get;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c =
        ClassBuilder<TQSuCouponModel>("TQSuCouponModel")
            .prop("cid", &TQSuCouponModel::cid, "NSNumber")
            .prop("gamename", &TQSuCouponModel::gamename)
            .prop("coupon_money", &TQSuCouponModel::coupon_money)
            .prop("pay_money", &TQSuCouponModel::pay_money)
            .prop("condition", &TQSuCouponModel::condition)
            .prop("time", &TQSuCouponModel::time)
            .prop("end_time", &TQSuCouponModel::end_time)
            .prop("remain_counts", &TQSuCouponModel::remain_counts, "NSNumber")
            .prop("is_get", &TQSuCouponModel::is_get)
            .build();
    return c;
  }
};

// Comment row with the widest mix: texts, numbers, one nested dictionary and a local layout value.
struct TQPingModel : modelmap::ModelBase<TQPingModel> {
  Text full_name, content, createtime, plpic, avatar, vippic;
  Value number_reply, good, isgood, level, goldcoin, Id;
  // Stays a dictionary instead of becoming a model, so its entries are read by key, as in
  // paypic["pic"].
  Value paypic;
  // Absent from the reply and starts at 0. A double cannot be unset, so the written dictionary
  // gains a headH entry.
  double headH = 0;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<TQPingModel>("TQPingModel")
                                    .prop("full_name", &TQPingModel::full_name)
                                    .prop("content", &TQPingModel::content)
                                    .prop("createtime", &TQPingModel::createtime)
                                    .prop("plpic", &TQPingModel::plpic)
                                    .prop("avatar", &TQPingModel::avatar)
                                    .prop("vippic", &TQPingModel::vippic)
                                    .prop("number_reply", &TQPingModel::number_reply, "NSNumber")
                                    .prop("good", &TQPingModel::good, "NSNumber")
                                    .prop("isgood", &TQPingModel::isgood, "NSNumber")
                                    .prop("level", &TQPingModel::level, "NSNumber")
                                    .prop("goldcoin", &TQPingModel::goldcoin, "NSNumber")
                                    .prop("Id", &TQPingModel::Id, "NSNumber")
                                    .prop("paypic", &TQPingModel::paypic, "NSDictionary")
                                    .prop("headH", &TQPingModel::headH)
                                    .replacedKeyFromPropertyName([] {
                                      // Keys are matched by case here: the property is Id and the
                                      // reply has "id", so the mapping is needed.
                                      return Dictionary{{"Id", "id"}};
                                    })
                                    .build();
    return c;
  }
};

// Message row, with the reply's "id" held in msgId and the other keys used under their own names.
struct TQUserMsgModel : modelmap::ModelBase<TQUserMsgModel> {
  Value msgId;
  Text status, title, content, addtime, url;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<TQUserMsgModel>("TQUserMsgModel")
                                    .prop("msgId", &TQUserMsgModel::msgId, "NSNumber")
                                    .prop("status", &TQUserMsgModel::status)
                                    .prop("title", &TQUserMsgModel::title)
                                    .prop("content", &TQUserMsgModel::content)
                                    .prop("addtime", &TQUserMsgModel::addtime)
                                    .prop("url", &TQUserMsgModel::url)
                                    .replacedKeyFromPropertyName([] {
                                      return Dictionary{{"msgId", "id"}};
                                    })
                                    .build();
    return c;
  }
};

// Maps the list, writes every object back, and returns the dictionaries.
template <class M>
Value mapAndWriteBack(const Value& list, std::vector<std::shared_ptr<M>>& objects) {
  // Replaces whatever the caller's vector held. Elements that are no dictionary are already gone
  // at this point.
  objects = TQKeyValue::objectArrayWithKeyValuesArray<M>(list);
  ns::Array back;
  // The order is kept, so back[i] always belongs to objects[i], though not always to element i of
  // the list.
  for (auto& object : objects) back.push_back(TQKeyValue::vz_keyValues(*object));
  return Value(std::move(back));
}

TEST(ListModels, SubAccounts) {
  Value reply = json(R"({"z":1,"x":"ok","data":[
      {"id":301,"nickname":"小号一","username":"tv_8812","sign":"9f3ac1","login_time":"1712000000","lasttime":"2024-04-01 10:00"},
      {"id":302,"nickname":"小号二","username":"tv_8813","sign":"77b0e2","login_time":"1712000500","lasttime":""}]})");
  std::vector<std::shared_ptr<TQSubViewModel>> objects;
  Value back = mapAndWriteBack(reply["data"], objects);
  // Stops before the indexing below if a row went missing.
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->xiaohao_id, Value(301));
  EXPECT_EQ(objects[1]->nickname, "小号二");
  // Empty text is a value, not a missing one, so it is stored and later written back as "".
  EXPECT_EQ(objects[1]->lasttime, "");
  // The whole list can be compared, because no value changed its kind and no unset or local
  // property adds or drops a key.
  EXPECT_EQ(back, reply["data"]);
}

TEST(ListModels, RolesOfSubAccountsKeepTheirLocalFlag) {
  Value list = json(
      R"([{"rolename":"剑客","zonename":"一区","rolelevel":"88","lasttime":"昨天","nickname":"n","username":"u"}])");
  std::vector<std::shared_ptr<TQSuSubNameModel>> objects;
  Value back = mapAndWriteBack(list, objects);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->rolename, "剑客");
  EXPECT_FALSE(objects[0]->isShow);
  // Works on a copy, so the one extra key can be added while the parsed list stays as it was.
  Dictionary expected = *list[0].asDictionary();
  // isShow is the only difference between what came in and what goes out.
  expected.setObject("isShow", false);
  EXPECT_EQ(back[0], Value(expected));
}

TEST(ListModels, Bookings) {
  Value reply = json(R"({"a":1,"b":"","c":{"now_page":1,"total_page":4,"lists":[
      {"id":"1024","pic1":"http://img.example/1.png","gamename":"山海","welfare":"送VIP3","gamesize":"1.2G",
       "downloadnum":35210,"box_discount":"0.1折","fuli":["首充","礼包","返利","月卡"],"booking":"已预约","extra":"x"}]}})");
  std::vector<std::shared_ptr<TQSuOrderModel>> objects;
  Value back = mapAndWriteBack(reply["c"]["lists"], objects);
  ASSERT_EQ(objects.size(), 1u);
  const TQSuOrderModel& order = *objects[0];
  EXPECT_EQ(order.gid.kind(), ns::ValueKind::Integer);  // the id came as text
  EXPECT_EQ(order.gid, Value(1024));
  EXPECT_EQ(order.fuli.count(), 4u);
  EXPECT_EQ(order.downloadnum, Value(35210));
  // The id goes out as the number 1024 although it came in as the text "1024", so this row is
  // checked key by key and not compared as a whole.
  EXPECT_EQ(back[0]["id"], Value(1024));
  EXPECT_EQ(back[0]["fuli"], reply["c"]["lists"][0]["fuli"]);
  EXPECT_TRUE(back[0]["extra"].isNil());  // keys without a property are not kept
  // Ten keys came in and "extra" has no property, which leaves nine, one for each registered
  // property.
  EXPECT_EQ(back[0].count(), 9u);
}

TEST(ListModels, Coupons) {
  Value reply = json(R"({"a":1,"c":{"data":[
      {"cid":11,"gamename":"山海","coupon_money":"10.00","pay_money":"98.00","condition":"满98可用",
       "time":"2024-05-01至2024-05-31","remain_counts":120,"is_get":"0"},
      {"cid":"12","gamename":"仙路","coupon_money":"5","pay_money":"30","condition":"","time":"",
       "remain_counts":"0","is_get":1}]}})");
  std::vector<std::shared_ptr<TQSuCouponModel>> objects;
  Value back = mapAndWriteBack(reply["c"]["data"], objects);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]->coupon_money, "10.00");
  // Neither row has the key, so the optional stays empty, and it is left out of the written
  // dictionary rather than sent as "".
  EXPECT_FALSE(objects[0]->end_time);
  EXPECT_EQ(objects[1]->cid, Value(12));
  // The text "0" becomes the number 0, which is different from a nil Value.
  EXPECT_EQ(objects[1]->remain_counts, Value(0));
  EXPECT_EQ(objects[1]->is_get, "1");  // a number for a text property becomes its text
  // Only the first row is compared whole. In the second, cid and remain_counts turn from text into
  // numbers and is_get turns from a number into text, so it no longer equals its input.
  EXPECT_EQ(back[0], reply["c"]["data"][0]);
}

TEST(ListModels, Comments) {
  Value reply = json(R"({"a":1,"c":{"now_page":2,"total_page":9,"lists":[
      {"id":88,"full_name":"玩家甲","content":"好玩","createtime":"3分钟前","plpic":"","avatar":"http://a/1.jpg",
       "vippic":"http://a/v.png","number_reply":3,"good":17,"isgood":0,"level":5,"goldcoin":100,
       "paypic":{"pic":"http://a/p.png"}}]}})");
  std::vector<std::shared_ptr<TQPingModel>> objects;
  Value back = mapAndWriteBack(reply["c"]["lists"], objects);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->Id, Value(88));
  // The nested dictionary is reached with a second index, just as in the reply.
  EXPECT_EQ(objects[0]->paypic["pic"], Value("http://a/p.png"));
  EXPECT_EQ(objects[0]->headH, 0);
  Dictionary expected = *reply["c"]["lists"][0].asDictionary();
  // Added by hand because the write-back includes headH, which the reply never had.
  expected.setObject("headH", 0.0);
  EXPECT_EQ(back[0], Value(expected));
}

TEST(ListModels, Messages) {
  Value reply = json(R"({"a":1,"nowpage":1,"allnum":1,"c":[
      {"id":5001,"status":"1","title":"系统通知","content":"维护公告","addtime":"2024-04-02","url":"http://m/5001"},
      "broken",
      {"id":5002,"status":"0","title":"活动","content":"新服开启","addtime":"2024-04-03","url":"http://m/5002"}]})");
  std::vector<std::shared_ptr<TQUserMsgModel>> objects;
  Value back = mapAndWriteBack(reply["c"], objects);
  // Three elements came in, and the text "broken" holds no JSON object, so two are left.
  ASSERT_EQ(objects.size(), 2u);  // the element that is no dictionary is left out
  EXPECT_EQ(objects[0]->msgId, Value(5001));
  EXPECT_EQ(objects[1]->title, "活动");
  // The indexes differ on purpose: with "broken" at position 1 left out, the second object comes
  // from element 2 of the reply.
  EXPECT_EQ(back[1], reply["c"][2]);
}

// Runs conversions of two classes at once, while the settings of a third class are changed again
// and again in between.
TEST(ListModels, ScreensOnOtherThreadsMapTheirOwnListsSafely) {
  Value coupons = json(R"([{"cid":1,"gamename":"a"},{"cid":2,"gamename":"b"}])");
  Value messages = json(R"([{"id":7,"title":"x"}])");
  // Mismatches are counted by all four threads at the same time, so a plain int would be a data
  // race.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Everything is captured by reference except t, which is copied because the loop changes it
    // while the threads are running.
    threads.emplace_back([&, t] {
      // At i = 0, 50, 100 and 150 each thread also resets a setting on TQSubViewModel, a class
      // that neither branch converts.
      for (int i = 0; i < 200; ++i) {
        // Threads 1 and 3 map coupons, threads 0 and 2 map messages, so each class is used by two
        // threads at once as well as beside the other.
        if (t % 2) {
          auto list = TQKeyValue::objectArrayWithKeyValuesArray<TQSuCouponModel>(coupons);
          // The size is tested first, so the index is read only when there are two rows.
          if (list.size() != 2 || list[1]->gamename != "b") ++wrong;
        } else {
          auto list = TQKeyValue::objectArrayWithKeyValuesArray<TQUserMsgModel>(messages);
          if (list.size() != 1 || list[0]->msgId != Value(7)) ++wrong;
        }
        // Setups elsewhere empty every class's cached list while the others convert.
        if (i % 50 == 0) Property::vz_setupReplacedKeyFromPropertyName(TQSubViewModel::classInfo(), nullptr);
      }
    });
  }
  // Joining comes before the count is read, and it also keeps the captured locals alive until the
  // last thread is done with them.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
