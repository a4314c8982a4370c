/*
 * Checks how TQKeyValue fills model objects from dictionaries, JSON text and property-list files
 * and writes them back, along with keyed archiving and the text helpers. Each model struct builds
 * its property table once in a function-local static, and the conversions reach the members
 * through those registered names. Errors are kept with a class instead of being returned, so a
 * test reads vz_error right after the call in question, before another conversion replaces it.
 * Callbacks, name lists and flags also stay with the class, so a test that changes one puts it
 * back before it ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "modelmap/ClassBuilder.h"
#include "modelmap/NSObject+Property.h"
#include "modelmap/NSObject+TQClass.h"
#include "modelmap/NSObject+TQCoding.h"
#include "modelmap/NSObject+TQKeyValue.h"
#include "modelmap/NSString+TQExtension.h"
#include "modelmap/URLObject.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "testing/CommaLocale.h"

namespace {

using modelmap::ClassBuilder;
using modelmap::ClassInfo;
using modelmap::ClassMap;
using modelmap::NameList;
using ns::Array;
using ns::Dictionary;
using ns::Value;

// Asks for no parse error, so a slip in a literal shows up only as a failed expectation further
// on.
Value json(std::string_view text) { return ns::JSONSerialization::JSONObjectWithData(text); }

// Element model for Item's owner and owners. Because Item names it by the text "Owner" for the
// array, its class info has to exist by the time that name is looked up.
struct Owner : modelmap::ModelBase<Owner> {
  std::optional<std::string> name;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<Owner>("Owner").prop("name", &Owner::name).build();
    return c;
  }
};

// A model with one property of each kind of conversion.
struct Item : modelmap::ModelBase<Item> {
  std::optional<std::string> text;
  // -5 is a value no case feeds in, so finding it afterwards shows that the conversion left the
  // field alone. The -1 of ratio serves the same end.
  int count = -5;
  bool flag = false;
  double ratio = -1;
  std::optional<ns::Decimal> price;
  // A Value can hold many kinds, so the class name given at registration, "NSNumber" here, is what
  // makes the text "12" turn into a number.
  Value number;
  std::optional<ns::Url> link;
  // Registered without a class name, so whatever comes in is stored as it is.
  Value any;
  std::shared_ptr<Owner> owner;
  Value owners;
  Value links;
  // Counts runs of the finish hook, so that a test can tell one run from none or two.
  int finished = 0;
  static const ClassInfo& classInfo() {
    // The static is set up on the first call and the same ClassInfo is returned from then on.
    // Errors and settings are looked up through it, so it has to stay one object.
    static const ClassInfo& c =
        ClassBuilder<Item>("Item")
            .prop("text", &Item::text)
            .prop("count", &Item::count)
            .prop("flag", &Item::flag)
            .prop("ratio", &Item::ratio)
            .prop("price", &Item::price)
            .prop("number", &Item::number, "NSNumber")
            .prop("link", &Item::link)
            .prop("any", &Item::any)
            .prop("owner", &Item::owner)
            .prop("owners", &Item::owners, "NSArray")
            .prop("links", &Item::links, "NSArray")
            .objectClassInArray([] {
              // Gives the element class for each array property: owners by registered name, links
              // by the built-in URL class, which makes its elements URLObject values.
              return ClassMap{{"owners", "Owner"}, {"links", ClassInfo::NSURL()}};
            })
            .build();
    return c;
  }
  void vz_keyValuesDidFinishConvertingToObject() override { ++finished; }
};

// A null result is reported but still returned, because gtest's ASSERT macros work only in
// functions that return void.
std::shared_ptr<Item> item(const Value& input) {
  auto object = TQKeyValue::objectWithKeyValues<Item>(input);
  EXPECT_TRUE(object);
  return object;
}

// Gives "" when the class has no error. The message itself is carried in the error's domain, and
// the code is expected to be 250 each time.
std::string errorText(const ClassInfo& cls) {
  auto error = TQKeyValue::vz_error(cls);
  if (!error) return "";
  EXPECT_EQ(error->code(), 250);
  return error->domain();
}

TEST(KeyValues, ValuesConvertToThePropertyTypes) {
  // A function-local static is not built until its function is called, so this makes the name
  // "Owner" known before the owners cases need it.
  Owner::classInfo();
  auto url = modelmap::URLObject::value(*ns::Url::URLWithString("http://h/a?b=1"));
  struct Case {
    const char* key;
    Value input;
    std::function<bool(const Item&)> check;
  } cases[] = {
      {"text", 12, [](const Item& i) { return i.text == "12"; }},
      {"text", true, [](const Item& i) { return i.text == "1"; }},
      {"text", 2.5, [](const Item& i) { return i.text == "2.5"; }},
      {"text", url, [](const Item& i) { return i.text == "http://h/a?b=1"; }},
      {"text", Dictionary{{"a", 1}}, [](const Item& i) { return !i.text; }},
      {"count", "3", [](const Item& i) { return i.count == 3; }},
      {"count", "abc", [](const Item& i) { return i.count == -5; }},
      {"count", " 42 ", [](const Item& i) { return i.count == 42; }},
      {"count", "12abc", [](const Item& i) { return i.count == -5; }},
      {"count", 7.9, [](const Item& i) { return i.count == 7; }},
      {"count", Value::null(), [](const Item& i) { return i.count == -5; }},
      // Server text is read with one grammar whatever the user's locale.
      {"ratio", "1.5", [](const Item& i) { return i.ratio == 1.5; }},
      {"ratio", "-2e3", [](const Item& i) { return i.ratio == -2000; }},
      {"ratio", "1,5", [](const Item& i) { return i.ratio == -1; }},
      {"flag", "YES", [](const Item& i) { return i.flag; }},
      {"flag", "True", [](const Item& i) { return i.flag; }},
      {"flag", "1", [](const Item& i) { return i.flag; }},
      {"flag", true, [](const Item& i) { return i.flag; }},
      {"flag", "maybe", [](const Item& i) { return !i.flag; }},
      {"price", "12.50", [](const Item& i) { return i.price && i.price->stringValue() == "12.5"; }},
      {"price", 3, [](const Item& i) { return !i.price; }},
      {"price", ns::Decimal(4),
       [](const Item& i) { return i.price && i.price->stringValue() == "4"; }},
      // Text that is no number is left out rather than stored as not-a-number.
      {"price", "abc", [](const Item& i) { return !i.price; }},
      {"number", "12",
       [](const Item& i) {
         // The kind is checked as well as the value, so the text "12" must really have become an
         // integer.
         return i.number.kind() == ns::ValueKind::Integer && i.number == Value(12);
       }},
      {"number", "x", [](const Item& i) { return i.number.isNil(); }},
      {"number", Array{}, [](const Item& i) { return i.number.isNil(); }},
      {"link", "http://h/a b",
       [](const Item& i) { return i.link && i.link->absoluteString() == "http://h/a%20b"; }},
      {"link", "http://h/%41",
       [](const Item& i) { return i.link && i.link->absoluteString() == "http://h/%41"; }},
      {"link", 5, [](const Item& i) { return !i.link; }},
      {"any", Dictionary{{"k", "v"}},
       [](const Item& i) {
         return i.any == Value(Dictionary{{"k", "v"}});
       }},
      {"owner", Dictionary{{"name", "ann"}},
       [](const Item& i) { return i.owner && i.owner->name == "ann"; }},
      {"owner", "ann", [](const Item& i) { return !i.owner; }},
      {"owners", Array{Dictionary{{"name", "a"}}, 3, Array{Dictionary{{"name", "b"}}}},
       [](const Item& i) {
         // Three elements go in and two come out: the 3 is dropped, and the inner array stays an
         // array, so "b" sits at [1][0].
         const Array* owners = i.owners.asArray();
         // The size test comes before the indexing, so a wrong count fails the case instead of
         // reading past the end.
         return owners && owners->size() == 2 && (*owners)[0].asObject<Owner>()->name == "a" &&
                (*owners)[1][0].asObject<Owner>()->name == "b";
       }},
      {"links", Array{"http://a/", 4, "http://b/"},
       [](const Item& i) {
         return i.links.count() == 2 &&
                i.links[1].asObject<modelmap::URLObject>()->absoluteString() == "http://b/";
       }},
  };
  // Every case gets a new object with one key set, so the start values of Item hold and no case
  // can affect the next.
  for (const Case& c : cases) {
    Dictionary input;
    input.setObject(c.key, c.input);
    auto object = item(Value(input));
    // Stops here on null, since the check below dereferences the object.
    ASSERT_TRUE(object);
    // The input is wrapped in an array so that single values can be printed as well. An input that
    // JSON cannot hold, such as the URL object, is shown by the fallback text.
    EXPECT_TRUE(c.check(*object)) << c.key << " from "
                                  << ns::JSONSerialization::stringWithJSONObject(
                                         Value(Array{c.input}), ns::JSONWritingFragmentsAllowed)
                                         .value_or("(not JSON)");
    // The finish hook runs once even when the value could not be used, as with "abc" for count.
    EXPECT_EQ(object->finished, 1);
  }
}

// A process locale with a decimal comma (set by a toolkit, say) must not change what "1.5" means.
TEST(KeyValues, ServerNumbersIgnoreTheProcessLocale) {
  // Declared outside the block so that the object outlives the locale guard and is checked after
  // the guard has gone.
  std::shared_ptr<Item> object;
  {
    // Must stay in scope during the conversion, because the comma locale is meant to be active
    // while "1.5" is read.
    testkit::CommaLocale comma;
    // Without a comma locale on the machine the test would prove nothing, so it fails and tells
    // what is missing.
    ASSERT_TRUE(comma) << comma.missing();
    object = TQKeyValue::objectWithKeyValues<Item>(Value(Dictionary{{"ratio", "1.5"}}));
  }
  ASSERT_TRUE(object);
  // A parser that followed the locale would stop at the point and give 1.
  EXPECT_EQ(object->ratio, 1.5);
}

TEST(KeyValues, BoolWordsDecideCaseBlind) {
  struct Case {
    const char* text;
    bool flag;
  } cases[] = {{"YES", true},    {"True", true}, {"no", false},
               {"FALSE", false}, {"1", true},    {"0", false}};
  for (const Case& c : cases) {
    Item target;
    // Starting from the opposite value proves that a write took place. For "no" the flag starts as
    // true, so a word that was ignored would leave true and fail.
    target.flag = !c.flag;
    TQKeyValue::vz_setKeyValues(target, Value(Dictionary{{"flag", c.text}}));
    EXPECT_EQ(target.flag, c.flag) << c.text;
  }
}

// A dictionary cannot become an int, so count keeps -5, yet the conversion goes on to text and
// still returns an object.
TEST(KeyValues, AFailingPropertyLeavesItsReasonAndTheOthersStillFill) {
  auto object = item(Value(Dictionary{{"count", Dictionary{{"a", 1}}}, {"text", "still"}}));
  EXPECT_EQ(object->count, -5);
  EXPECT_EQ(object->text, "still");
  // Only the property name is looked for, which leaves the rest of the message free to change.
  EXPECT_NE(errorText(Item::classInfo()).find("count"), std::string::npos);
  // The next call on the class clears it.
  item(Value(Dictionary{}));
  // A cleared error is a null pointer. The empty dictionary is valid input, so it leaves no new
  // error behind.
  EXPECT_EQ(TQKeyValue::vz_error(Item::classInfo()), nullptr);
}

TEST(KeyValues, ArraysGiveObjectsAndBadInputGivesNilWithTheClassError) {
  // Five elements go in and three come out: 7 and null are dropped, and the inner list keeps its
  // nesting as one element with two objects.
  auto result = TQKeyValue::vz_objectArrayWithKeyValuesArray(
      Item::classInfo(),
      json(R"([{"text":"a"}, 7, [{"text":"b"}, {"text":"c"}], "{\"text\":\"d\"}", null])"));
  ASSERT_TRUE(result.isArray());
  ASSERT_EQ(result.count(), 3u);
  EXPECT_EQ(result[0].asObject<Item>()->text, "a");
  EXPECT_EQ(result[1].count(), 2u);
  EXPECT_EQ(result[1][1].asObject<Item>()->text, "c");
  EXPECT_EQ(result[2].asObject<Item>()->text, "d");  // JSON text of an object converts too
  // The error is the one the last element left: null is no dictionary.
  EXPECT_EQ(errorText(Item::classInfo()), TQKeyValue::kNotADictionary);

  // Inputs that give no array: a dictionary, nil, text that is not JSON, JSON text of an object,
  // and a number. "{\"a\":1}" parses well but still ends in the same error, since the result is a
  // dictionary.
  struct Case {
    Value input;
  } bad[] = {{Dictionary{{"text", "a"}}}, {Value()}, {"not json"}, {"{\"a\":1}"}, {5}};
  for (const Case& c : bad) {
    // The untyped form answers nil, so a caller can tell bad input from an empty list.
    EXPECT_TRUE(TQKeyValue::vz_objectArrayWithKeyValuesArray(Item::classInfo(), c.input).isNil());
    EXPECT_EQ(errorText(Item::classInfo()), TQKeyValue::kNotAnArray);
  }
  // The typed form returns a vector, which has no nil, so bad input looks like an empty list. Only
  // the class error tells them apart.
  EXPECT_TRUE(TQKeyValue::objectArrayWithKeyValuesArray<Item>(Value(Dictionary{})).empty());
  // "[1]" is valid JSON but holds an array, so a single object cannot be made from it.
  EXPECT_EQ(TQKeyValue::objectWithKeyValues<Item>(Value("[1]")), nullptr);
  EXPECT_EQ(errorText(Item::classInfo()), TQKeyValue::kNotADictionary);

  // Text and data holding JSON are read first.
  EXPECT_EQ(TQKeyValue::objectArrayWithKeyValuesArray<Item>(Value(R"([{"count":"8"}])"))[0]->count,
            8);
  // Raw bytes take the same route as text: they are parsed first, and the dictionary found in them
  // is mapped.
  EXPECT_EQ(
      TQKeyValue::objectWithKeyValues<Item>(Value(ns::dataFromString(R"({"count":9})")))->count, 9);
  // A Foundation class gives the array itself.
  EXPECT_EQ(
      TQKeyValue::vz_objectArrayWithKeyValuesArray(ClassInfo::NSString(), Value(Array{"a", 1})),
      Value(Array{"a", 1}));
}

TEST(KeyValues, SettingKeyValuesOnAnObjectKeepsItWhenTheInputIsNoDictionary) {
  Item target;
  target.text = "kept";
  // The call hands back the very object it was given, even when it refuses the input.
  EXPECT_EQ(&TQKeyValue::vz_setKeyValues(target, Value(Array{})), &target);
  EXPECT_EQ(target.text, "kept");
  EXPECT_EQ(errorText(Item::classInfo()), TQKeyValue::kNotADictionary);
  // Another model's dictionary is taken as input.
  Item source;
  source.count = 4;
  // A Value holds a model through a shared pointer, so the local source is copied into one first.
  TQKeyValue::vz_setKeyValues(target, Value(std::make_shared<Item>(source)));
  EXPECT_EQ(target.count, 4);
}

// Hooks on a model: an instance hook that replaces one value, names allowed and ignored.
struct Hooked : modelmap::ModelBase<Hooked> {
  std::optional<std::string> a, b, c;
  // Counts write-backs, not fills, so it stays 0 until vz_keyValues is called.
  int converted = 0;
  static const ClassInfo& classInfo() {
    static const ClassInfo& cls = ClassBuilder<Hooked>("Hooked")
                                      .prop("a", &Hooked::a)
                                      .prop("b", &Hooked::b)
                                      .prop("c", &Hooked::c)
                                      .ignoredPropertyNames([] { return NameList{"c"}; })
                                      .build();
    return cls;
  }
  // The answer has three meanings. A changed value is stored directly, an unchanged one goes
  // through the usual conversion, and nullopt means the object has no answer, so a callback kept
  // with the class may be asked.
  std::optional<Value> vz_newValueFromOldValue(const Value& oldValue,
                                               const TQProperty& property) override {
    if (property.name() == "a") return Value("hooked " + oldValue.stringValue());
    if (property.name() == "b") return oldValue;  // the same value goes on through the conversion
    return std::nullopt;
  }
  void vz_objectDidFinishConvertingToKeyValues() override { ++converted; }
};

TEST(KeyValues, HooksAndNameListsShapeTheConversion) {
  auto object =
      TQKeyValue::objectWithKeyValues<Hooked>(Value(Dictionary{{"a", "x"}, {"b", 5}, {"c", "z"}}));
  EXPECT_EQ(object->a, "hooked x");  // stored as the hook gave it
  EXPECT_EQ(object->b, "5");         // an unchanged answer goes through the usual conversion
  EXPECT_FALSE(object->c);           // ignored
  // b comes out as the text "5" although the number 5 went in, because the property holds text.
  // The ignored c is left out of the written dictionary too.
  EXPECT_EQ(TQKeyValue::vz_keyValues(*object), Value(Dictionary{{"a", "hooked x"}, {"b", "5"}}));
  // One write-back has been made so far, so the hook has run once.
  EXPECT_EQ(object->converted, 1);

  // A callback stored with the class answers where the object does not.
  Property::vz_setupNewValueFromOldValue(
      Owner::classInfo(), [](modelmap::Model&, const Value& old, const TQProperty&) {
        // The callback is also asked when the key is absent, with a nil old value, which lets it
        // supply a default: {} gives "nobody", while "ann" gives "ann!".
        return Value(old.isNil() ? "nobody" : old.stringValue() + "!");
      });
  EXPECT_EQ(TQKeyValue::objectWithKeyValues<Owner>(Value(Dictionary{}))->name, "nobody");
  EXPECT_EQ(TQKeyValue::objectWithKeyValues<Owner>(Value(Dictionary{{"name", "ann"}}))->name,
            "ann!");
  // Passing nullptr removes the callback. If it stayed, later tests in this process that map an
  // Owner would read "ann!" for "ann".
  Property::vz_setupNewValueFromOldValue(Owner::classInfo(), nullptr);
  EXPECT_EQ(TQKeyValue::objectWithKeyValues<Owner>(Value(Dictionary{{"name", "ann"}}))->name,
            "ann");

  // Allowed names and ignored names apply together: a is not allowed, c is allowed but ignored,
  // and so only b is filled.
  TQClass::vz_setupAllowedPropertyNames(Hooked::classInfo(), [] { return NameList{"b", "c"}; });
  object = TQKeyValue::objectWithKeyValues<Hooked>(
      Value(Dictionary{{"a", "x"}, {"b", "y"}, {"c", "z"}}));
  EXPECT_FALSE(object->a);
  EXPECT_EQ(object->b, "y");
  EXPECT_FALSE(object->c);  // allowed, but ignored wins
  // Lifts the restriction again, since the list belongs to the class and not to this test.
  TQClass::vz_setupAllowedPropertyNames(Hooked::classInfo(), nullptr);
}

// Model whose properties are read from inside nested containers, by way of key paths instead of
// plain keys.
struct Paths : modelmap::ModelBase<Paths> {
  Value ab, x2, plain;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<Paths>("Paths")
                                    .prop("ab", &Paths::ab)
                                    .prop("x2", &Paths::x2)
                                    .prop("plain", &Paths::plain)
                                    .replacedKeyFromPropertyName([] {
                                      // "a.b" takes key b of the dictionary under a, and "x[2]"
                                      // takes the third element of the array under x. A property
                                      // not listed, like plain, uses its own name.
                                      return Dictionary{{"ab", "a.b"}, {"x2", "x[2]"}};
                                    })
                                    .build();
    return c;
  }
};

TEST(KeyValues, KeyPathsReadAndWriteBackNestedContainers) {
  Value input = json(R"({"a":{"b":"deep"},"x":[0,1,"third"],"plain":1})");
  auto object = TQKeyValue::objectWithKeyValues<Paths>(input);
  EXPECT_EQ(object->ab, Value("deep"));
  EXPECT_EQ(object->x2, Value("third"));
  // Writing back rebuilds the containers from the paths. The object kept only element 2 of x, so
  // positions 0 and 1 are padded with null and the numbers 0 and 1 of the input are not restored.
  EXPECT_EQ(TQKeyValue::vz_keyValues(*object),
            Value(Dictionary{{"a", Dictionary{{"b", "deep"}}},
                             {"x", Array{Value::null(), Value::null(), "third"}},
                             {"plain", 1}}));
  // Only the kept names, or all but the left-out ones.
  EXPECT_EQ(TQKeyValue::vz_keyValuesWithKeys(*object, {"plain"}), Value(Dictionary{{"plain", 1}}));
  // The names to leave out are property names such as "ab", not key paths such as "a.b".
  EXPECT_EQ(TQKeyValue::vz_keyValuesWithIgnoredKeys(*object, {"ab", "x2"}),
            Value(Dictionary{{"plain", 1}}));
  // Without the reference flag, dictionaries use the property names.
  TQKeyValue::vz_referenceReplacedKeyWhenCreatingKeyValues(Paths::classInfo(), false);
  // With the flag off the nesting goes away: "deep" is written under ab, not under a and then b.
  EXPECT_EQ(TQKeyValue::vz_keyValues(*object),
            Value(Dictionary{{"ab", "deep"}, {"x2", "third"}, {"plain", 1}}));
  // The flag is stored with the class, so it is set back for whatever uses Paths next.
  TQKeyValue::vz_referenceReplacedKeyWhenCreatingKeyValues(Paths::classInfo(), true);
  // The flag is on by default and belongs to one class: nothing here sets it for Item, and it
  // reads true.
  EXPECT_TRUE(TQKeyValue::vz_isReferenceReplacedKeyWhenCreatingKeyValues(Item::classInfo()));
}

TEST(KeyValues, ModelsWriteBackNestedModelsArraysAndURLs) {
  auto object = item(json(R"({"text":"t","count":2,"owner":{"name":"ann"},
                             "owners":[{"name":"a"},{"name":"b"}],"link":"http://h/x"})"));
  // Keys follow the order of registration. Unset members such as price, number and any are left
  // out, but flag and ratio cannot be unset, so their start values false and -1 are written. The
  // link becomes text, with its slashes escaped.
  EXPECT_EQ(
      TQKeyValue::vz_JSONString(Value(object)),
      R"({"text":"t","count":2,"flag":false,"ratio":-1,"link":"http:\/\/h\/x","owner":{"name":"ann"},)"
      R"("owners":[{"name":"a"},{"name":"b"}]})");
  // What JSON cannot hold is refused, not written half: URLs inside arrays stay URL objects.
  object = item(json(R"({"links":["http://l/"]})"));
  // The single link property is written as text, but the elements of links are not converted, and
  // that is why the JSON call below gives nothing.
  EXPECT_TRUE(TQKeyValue::vz_keyValues(*object)["links"][0].asObject<modelmap::URLObject>());
  EXPECT_FALSE(TQKeyValue::vz_JSONData(Value(object)));
  // A string is passed through as it stands, without the quotes a JSON encoder would add.
  EXPECT_EQ(TQKeyValue::vz_JSONString(Value("as is")), "as is");
}

TEST(KeyValues, ObjectArraysToDictionaries) {
  // A mixed array: the model becomes a dictionary and the string goes through unchanged.
  Value objects(Array{Value(item(Value(Dictionary{{"text", "a"}, {"count", 1}}))), "plain"});
  // "count" is given both as a name to keep and as a name to leave out, to settle which list
  // decides.
  Value all = TQKeyValue::vz_keyValuesArrayWithObjectArray(ClassInfo::NSObject(), objects,
                                                           {"count"}, {"count"});
  EXPECT_EQ(all, Value(Array{Dictionary{{"count", 1}}, "plain"}));  // kept names win
  // The plain string is no model. Its error is read from NSMutableString here, although the call
  // was given NSObject.
  EXPECT_EQ(errorText(ClassInfo::NSMutableString()), TQKeyValue::kNotAModel);
  EXPECT_TRUE(TQKeyValue::vz_keyValuesArrayWithObjectArray(Item::classInfo(), Value("x")).isNil());
  // This direction has its own message, distinct from the kNotAnArray used when objects are made
  // from dictionaries.
  EXPECT_EQ(errorText(Item::classInfo()), TQKeyValue::kObjectArrayNotAnArray);
}

TEST(KeyValues, PropertyListFiles) {
  // mkdtemp overwrites the six X characters in place, so the path has to be a string that can be
  // changed. The finished name is unique, which keeps parallel runs apart.
  std::string folderTemplate = (std::filesystem::temp_directory_path() / "modelmapXXXXXX").string();
  ASSERT_TRUE(mkdtemp(folderTemplate.data()));
  std::filesystem::path folder = folderTemplate;
  std::string one = (folder / "one.plist").string(), many = (folder / "many.plist").string();
  ASSERT_TRUE(ns::PropertyList::writeToFile(Value(Dictionary{{"text", "from file"}}), one, true));
  ASSERT_TRUE(ns::PropertyList::writeToFile(Value(Array{Dictionary{{"count", 3}}}), many, true));
  EXPECT_EQ(
      std::static_pointer_cast<Item>(TQKeyValue::vz_objectWithFile(Item::classInfo(), one))->text,
      "from file");
  EXPECT_EQ(TQKeyValue::vz_objectArrayWithFile(Item::classInfo(), many)[0].asObject<Item>()->count,
            3);
  // The file exists and can be read, but it holds a dictionary, so no array of objects comes from
  // it.
  EXPECT_TRUE(TQKeyValue::vz_objectArrayWithFile(Item::classInfo(), one).isNil());
  EXPECT_EQ(TQKeyValue::vz_objectWithFile(Item::classInfo(), ""), nullptr);
  // An empty path has an error of its own. A path to a file that does not exist, tried next, is
  // reported as content that is no dictionary.
  EXPECT_EQ(errorText(Item::classInfo()), TQKeyValue::kNoFile);
  EXPECT_EQ(TQKeyValue::vz_objectWithFile(Item::classInfo(), (folder / "missing").string()),
            nullptr);
  EXPECT_EQ(errorText(Item::classInfo()), TQKeyValue::kNotADictionary);
  std::filesystem::remove_all(folder);
}

// A model that can be archived: both coding methods pass the work to TQCoding, which goes by the
// registered properties.
struct Saved : modelmap::ModelBase<Saved>, ns::Coding {
  // secret is an ordinary property for dictionaries. Only the coding list leaves it out, so it is
  // dropped from archives alone.
  std::optional<std::string> text, secret;
  int count = 0;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = ClassBuilder<Saved>("Saved")
                                    .prop("text", &Saved::text)
                                    .prop("secret", &Saved::secret)
                                    .prop("count", &Saved::count)
                                    .ignoredCodingPropertyNames([] { return NameList{"secret"}; })
                                    .build();
    return c;
  }
  void encodeWithCoder(ns::KeyedArchiver& coder) const override {
    TQCoding::vz_encode(*this, coder);
  }
  // Starts from a new object, so a property that the archive lacks, or holds in the wrong kind,
  // keeps its start value.
  static std::shared_ptr<Saved> initWithCoder(ns::KeyedUnarchiver& coder) {
    auto saved = std::make_shared<Saved>();
    TQCoding::vz_decode(*saved, coder);
    return saved;
  }
};

// An older form of the same class that kept its fields under "_" names, one of the wrong kind.
struct OldSaved : ns::Object, ns::Coding {
  // Answers with the other class's name, so that the archive says "Saved" and the unarchiver
  // builds a Saved from these fields.
  std::string className() const override { return "Saved"; }
  void encodeWithCoder(ns::KeyedArchiver& coder) const override {
    // The leading underscore is the point: decoding is expected to find text under "_text" when
    // there is no "text".
    coder.encodeObject(Value("old text"), "_text");
    coder.encodeObject(Value("not a number"), "count");
  }
};

TEST(KeyValues, ArchivingEncodesThePropertiesByName) {
  // The unarchiver finds classes by name, so this has to come before the first unarchiving. The
  // last line of the test removes the entry again.
  ns::KeyedUnarchiver::registerClass<Saved>("Saved");
  auto saved = std::make_shared<Saved>();
  saved->text = "kept";
  saved->secret = "left out";
  saved->count = 3;
  auto data = ns::KeyedArchiver::archivedDataWithRootObject(Value(saved));
  ASSERT_TRUE(data);
  auto back = ns::KeyedUnarchiver::unarchiveObjectWithData(*data).asObject<Saved>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, "kept");
  EXPECT_FALSE(back->secret);
  EXPECT_EQ(back->count, 3);

  data = ns::KeyedArchiver::archivedDataWithRootObject(Value(std::make_shared<OldSaved>()));
  ASSERT_TRUE(data);
  back = ns::KeyedUnarchiver::unarchiveObjectWithData(*data).asObject<Saved>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, "old text");
  // Text under an int property is passed over, so count keeps its start value 0 and the rest of
  // the object still loads.
  EXPECT_EQ(back->count, 0);
  ns::KeyedUnarchiver::unregisterClass("Saved");
}

TEST(TextHelpers, SpellingsAndTests) {
  // The spelling changes do not always reverse. Each capital gains an underscore, even the first,
  // so "URL" gives "_u_r_l", while "a__b_" loses its doubled and trailing underscores. A first
  // letter outside ASCII, as in "éa", is left alone.
  struct Case {
    std::string (*f)(std::string_view);
    const char* in;
    const char* out;
  } cases[] = {
      {TQExtension::vz_underlineFromCamel, "userName", "user_name"},
      {TQExtension::vz_underlineFromCamel, "URL", "_u_r_l"},
      {TQExtension::vz_underlineFromCamel, "", ""},
      {TQExtension::vz_camelFromUnderline, "user_name_id", "userNameId"},
      {TQExtension::vz_camelFromUnderline, "a__b_", "aB"},
      {TQExtension::vz_camelFromUnderline, "_a", "A"},
      {TQExtension::vz_camelFromUnderline, "", ""},
      {TQExtension::vz_firstCharLower, "Name", "name"},
      {TQExtension::vz_firstCharUpper, "name", "Name"},
      {TQExtension::vz_firstCharUpper, "", ""},
      {TQExtension::vz_firstCharUpper, "éa", "éa"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.f(c.in), c.out) << c.in;

  // The test is about form, not range. Twenty nines do not fit in 64 bits yet still count, outer
  // spaces and one sign are accepted, and a sign alone is not.
  struct IntCase {
    const char* text;
    bool pure;
  } ints[] = {{"12", true},   {" -3 ", true}, {"+0", true},
              {"1.0", false}, {"1a", false},  {"", false},
              {"-", false},   {" ", false},   {"99999999999999999999", true}};
  for (const IntCase& c : ints) EXPECT_EQ(TQExtension::vz_isPureInt(c.text), c.pure) << c.text;

  // Characters outside ASCII are escaped as UTF-8 bytes and the space as %20, while ? and # keep
  // their role as separators.
  EXPECT_EQ(TQExtension::vz_url("http://h/路径?q=a b#f")->absoluteString(),
            "http://h/%E8%B7%AF%E5%BE%84?q=a%20b#f");
  // An existing escape is kept and not escaped again, which would give %2520.
  EXPECT_EQ(TQExtension::vz_url("http://h/%20")->absoluteString(), "http://h/%20");
  // %zz is no valid escape, so no URL is made.
  EXPECT_FALSE(TQExtension::vz_url("http://h/%zz"));
}

}  // namespace
