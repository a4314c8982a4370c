/*
 * Checks that values and objects survive archiving and unarchiving, that roots which cannot be
 * archived fail with an error, and that bad data reads back as nil. LogRecord is the class that
 * encodes itself: encodeWithCoder() and initWithCoder() must agree on the keys, and the fixture
 * registers the class by name around each test. Bad archives are built by hand as property lists
 * that carry the archive's own marker keys, then passed to the same unarchiving call.
 */
#include <gtest/gtest.h>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"

namespace {

using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::KeyedArchiver;
using ns::KeyedUnarchiver;
using ns::Value;

// A record that encodes itself, holding a nested record and a plain value.
class LogRecord : public ns::Object, public ns::Coding {
 public:
  std::string text;
  long long level = 0;
  bool sent = false;
  double weight = 0;
  Value extra;
  std::shared_ptr<LogRecord> next;

  // The same string is used in registerClass() and in the hand-written "$class" marker further
  // down, so change them together.
  std::string className() const override { return "LogRecord"; }

  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeObject(Value(text), "text");
    coder.encodeInteger(level, "level");
    coder.encodeBool(sent, "sent");
    coder.encodeDouble(weight, "weight");
    // The key starts with a dollar sign like the archive's own markers, which checks that a class
    // may use such a key without a clash.
    coder.encodeObject(extra, "$extra");
    // The key is left out when there is no next record; decoding the missing key must then give a
    // null pointer, which ends the chain.
    if (next) coder.encodeObject(Value(next), "next");
  }

  // Reads back the keys that encodeWithCoder() wrote. Returning null does not just drop this
  // record: the whole archive then unarchives to nil, as the refusedObject case checks.
  static std::shared_ptr<LogRecord> initWithCoder(KeyedUnarchiver& coder) {
    auto record = std::make_shared<LogRecord>();
    Value text = coder.decodeObjectForKey("text");
    if (!text.isString()) return nullptr;  // a record without its text is refused
    record->text = *text.asString();
    record->level = coder.decodeIntegerForKey("level");
    record->sent = coder.decodeBoolForKey("sent");
    record->weight = coder.decodeDoubleForKey("weight");
    record->extra = coder.decodeObjectForKey("$extra");
    // A nested record is built by this same function, so a chain is restored one link at a time by
    // recursion.
    record->next = coder.decodeObjectOfClass<LogRecord>("next");
    return record;
  }
};

class KeyedArchiverTest : public testing::Test {
 protected:
  // The registry is reached through static calls and outlives a test, so TearDown() takes the
  // class out again. One test has already unregistered it by then.
  void SetUp() override { KeyedUnarchiver::registerClass<LogRecord>("LogRecord"); }
  void TearDown() override { KeyedUnarchiver::unregisterClass("LogRecord"); }
};

TEST_F(KeyedArchiverTest, PlainValuesRoundTrip) {
  Dictionary slots;
  slots.setObject("name", Value("slot-1"));
  slots.setObject("created", Value(ns::Date(1700000000)));
  slots.setObject("count", Value(3));
  slots.setObject("scale", Value(2.0));
  slots.setObject("payload", Value(Data{9, 8, 7}));
  // A stored null must come back as a present null entry and not vanish from the dictionary.
  slots.setObject("nothing", Value::null());
  slots.setObject("$class", Value("not an object"));  // a user key that looks like a marker
  slots.setObject("$$x", Value(true));
  // This is 2^64 - 1, which does not fit a signed 64-bit integer, so it must not come back
  // negative or rounded.
  slots.setObject("huge", Value(18446744073709551615ULL));
  slots.setObject("price", Value(ns::Decimal::decimalNumberWithString("12.34")));
  slots.setObject("list", Value(Array{Value("a"), Value(Array{Value(1)}), Value::null()}));

  auto data = KeyedArchiver::archivedDataWithRootObject(Value(slots));
  ASSERT_TRUE(data);
  Value back = KeyedUnarchiver::unarchiveObjectWithData(*data);
  EXPECT_TRUE(back.isEqual(Value(slots)));
  // These look at the kind of each value as well, beyond the equality checked above.
  EXPECT_TRUE(back["nothing"].isNull());
  EXPECT_EQ(back["huge"].unsignedLongLongValue(), 18446744073709551615ULL);
  EXPECT_TRUE(back["price"].isDecimal());
  EXPECT_EQ(back["price"].stringValue(), "12.34");

  // Archives are binary property lists; one stored earlier in the XML form still reads back.
  ASSERT_GE(data->size(), 8u);
  EXPECT_EQ(std::string(data->begin(), data->begin() + 8), "bplist00");
  auto asXml = ns::PropertyList::dataWithPropertyList(ns::PropertyList::propertyListWithData(*data));
  ASSERT_TRUE(asXml);
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(*asXml).isEqual(Value(slots)));

  // The root need not be a dictionary: a bare number, a string and an empty array must work too.
  for (const Value& top : {Value(2.0), Value("keychain text"), Value(Array{})}) {
    auto archived = KeyedArchiver::archivedDataWithRootObject(top);
    ASSERT_TRUE(archived);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(*archived).isEqual(top));
  }
}

TEST_F(KeyedArchiverTest, ObjectsEncodeThemselves) {
  auto first = std::make_shared<LogRecord>();
  first->text = "pay ok";
  first->level = -3;
  first->sent = true;
  first->weight = 0.25;
  first->extra = Value(Dictionary{{"k", Value("v")}});
  first->next = std::make_shared<LogRecord>();
  first->next->text = "second";

  // The record sits inside an array, so it is encoded and decoded as an element and not as the
  // root.
  auto data = KeyedArchiver::archivedDataWithRootObject(Value(Array{Value(first), Value("tail")}));
  ASSERT_TRUE(data);
  Value back = KeyedUnarchiver::unarchiveObjectWithData(*data);
  ASSERT_EQ(back.count(), 2u);
  auto record = back[0].asObject<LogRecord>();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->text, "pay ok");
  EXPECT_EQ(record->level, -3);
  EXPECT_TRUE(record->sent);
  // 0.25 is exact in binary, so comparing doubles with plain equality is sound here.
  EXPECT_EQ(record->weight, 0.25);
  EXPECT_TRUE(record->extra.isEqual(first->extra));
  ASSERT_TRUE(record->next);
  EXPECT_EQ(record->next->text, "second");
  EXPECT_FALSE(record->next->next);
  EXPECT_EQ(*back[1].asString(), "tail");

  // An unregistered class makes the whole archive unreadable.
  KeyedUnarchiver::unregisterClass("LogRecord");
  // The same bytes were read without trouble above. The string "tail" is lost along with the
  // record, since no partial result is returned.
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(*data).isNil());
}

TEST_F(KeyedArchiverTest, WhatCannotBeArchivedFails) {
  auto loop = std::make_shared<LogRecord>();
  loop->text = "loop";
  // The record now holds itself. Archiving must notice the cycle and fail instead of recursing
  // without end.
  loop->next = loop;
  // A bare Object does not implement Coding, so it has no way to encode itself, even deep inside a
  // dictionary.
  auto plain = std::make_shared<ns::Object>();
  Dictionary withPlain;
  withPlain.setObject("object", Value(plain));

  for (const Value& root : {Value(), Value(loop), Value(withPlain)}) {
    // A fresh error for each root, so a code left by an earlier failure cannot satisfy the check.
    ns::Error error;
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(root, &error));
    EXPECT_NE(error.code(), 0);
  }
  // Breaks the cycle of shared pointers; otherwise the record would keep itself alive and leak.
  loop->next.reset();
}

TEST_F(KeyedArchiverTest, ForeignOrCorruptDataUnarchivesToNil) {
  auto good = *KeyedArchiver::archivedDataWithRootObject(Value(Dictionary{{"a", Value(1)}}));
  auto plist = [](Value v) { return *ns::PropertyList::dataWithPropertyList(v); };
  // Each hand-made archive below is wrong in one respect only, so a nil result points at that
  // check. Here it is the archiver's name.
  Dictionary otherArchiver{
      {"$archiver", Value("SomeoneElse")}, {"$version", Value(1)}, {"$top", Value(1)}};
  Dictionary unknownMarker{{"$archiver", Value("H5KeyedArchive")},
                           {"$version", Value(1)},
                           {"$top", Value(Dictionary{{"$ref", Value(1)}})}};
  // The class is registered but "text" is missing, so initWithCoder() returns null.
  Dictionary refusedObject{
      {"$archiver", Value("H5KeyedArchive")},
      {"$version", Value(1)},
      {"$top", Value(Dictionary{{"$class", Value("LogRecord")}, {"level", Value(1)}})}};
  // The text starts with valid digits, so a parser that stops at the first bad character would
  // wrongly accept it as 12.
  Dictionary badUnsigned{{"$archiver", Value("H5KeyedArchive")},
                         {"$version", Value(1)},
                         {"$top", Value(Dictionary{{"$unsigned", Value("12x")}})}};
  Dictionary laterVersion{
      {"$archiver", Value("H5KeyedArchive")}, {"$version", Value(2)}, {"$top", Value(1)}};

  struct Case {
    const char* name;
    Data input;
  } cases[] = {
      {"empty", Data{}},
      {"random bytes", Data{0x62, 0x70, 0x00, 0xFF, 0x13}},
      {"truncated archive", Data(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"a plain property list", plist(Value(Dictionary{{"a", Value(1)}}))},
      {"another archiver's data", plist(Value(otherArchiver))},
      {"an unknown marker", plist(Value(unknownMarker))},
      {"an object its class refuses", plist(Value(refusedObject))},
      {"a malformed unsigned", plist(Value(badUnsigned))},
      {"a later version", plist(Value(laterVersion))},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(c.input).isNil()) << c.name;
  // The control: the intact bytes that the truncated case was cut from must still unarchive.
  EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(good).isNil());
}

}  // namespace
