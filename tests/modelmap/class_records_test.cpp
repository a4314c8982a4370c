/*
 * Checks how class records describe C++ structs to the modelmap library: superclass chains,
 * property lists, type codes, key mapping, element classes and ignored names. Each struct has a
 * classInfo() that builds its record through ClassBuilder on the first call, and the tests pass
 * that record to Property, TQClass, TQProperty and TQKeyValue and compare the answers with
 * expected values, often from tables. Hooks go into a record while it is built, whereas the
 * vz_setup calls store configuration for a class afterwards. Hooks must therefore be assigned
 * before the first classInfo() call, and stored configuration on the widely used Animal record is
 * cleared again with nullptr so that it cannot leak into another test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modelmap/ClassBuilder.h"
#include "modelmap/NSObject+Property.h"
#include "modelmap/NSObject+TQClass.h"
#include "modelmap/NSObject+TQKeyValue.h"
#include "modelmap/TQFoundation.h"
#include "modelmap/TQProperty.h"
#include "platform/foundation/Url.h"

namespace {

using modelmap::ClassBuilder;
using modelmap::ClassInfo;
using modelmap::ClassMap;
using modelmap::NameList;
using ns::Array;
using ns::Dictionary;
using ns::Value;

struct Animal : modelmap::ModelBase<Animal> {
  std::optional<std::string> name;
  int legs = 0;
  static const ClassInfo& classInfo() {
    // The function-local static runs the builder once, so later calls return the same record.
    // Tests rely on that when they compare ClassInfo addresses.
    static const ClassInfo& c = ClassBuilder<Animal>("Animal")
                                    .prop("name", &Animal::name)
                                    .prop("legs", &Animal::legs)
                                    .build();
    return c;
  }
};

struct Dog : modelmap::ModelBase<Dog, Animal> {
  bool goodBoy = false;
  static const ClassInfo& classInfo() {
    // Passing Animal::classInfo() makes the superclass link and also forces Animal's record to be
    // built before Dog's.
    static const ClassInfo& c =
        ClassBuilder<Dog>("Dog", Animal::classInfo()).prop("goodBoy", &Dog::goodBoy).build();
    return c;
  }
};

// One member of every kind the builder knows.
struct Kinds : modelmap::ModelBase<Kinds> {
  bool b = false;
  char c = 0;
  unsigned char uc = 0;
  short s = 0;
  unsigned short us = 0;
  int i = 0;
  unsigned u = 0;
  long l = 0;
  unsigned long long ull = 0;
  float f = 0;
  double d = 0;
  std::string text;
  std::optional<std::string> optionalText;
  std::optional<ns::Url> url;
  std::optional<ns::Decimal> decimal;
  // These two members share one C++ type. Without a declared class the property reports the
  // generic code "@"; the extra "NSNumber" argument in the builder call gives the second one its
  // class.
  Value any;
  Value number;
  // The pointee type supplies the property's class, so the type code is "Animal" and typeClass()
  // is Animal's own record.
  std::shared_ptr<Animal> animal;
  static const ClassInfo& classInfo() {
    // The selector property at the end has no member behind it. Its reader returns a fixed "read"
    // and its writer stores into any, so a test can tell whether either one took effect.
    static const ClassInfo& c = ClassBuilder<Kinds>("Kinds")
                                    .prop("b", &Kinds::b)
                                    .prop("c", &Kinds::c)
                                    .prop("uc", &Kinds::uc)
                                    .prop("s", &Kinds::s)
                                    .prop("us", &Kinds::us)
                                    .prop("i", &Kinds::i)
                                    .prop("u", &Kinds::u)
                                    .prop("l", &Kinds::l)
                                    .prop("ull", &Kinds::ull)
                                    .prop("f", &Kinds::f)
                                    .prop("d", &Kinds::d)
                                    .prop("text", &Kinds::text)
                                    .prop("optionalText", &Kinds::optionalText)
                                    .prop("url", &Kinds::url)
                                    .prop("decimal", &Kinds::decimal)
                                    .prop("any", &Kinds::any)
                                    .prop("number", &Kinds::number, "NSNumber")
                                    .prop("animal", &Kinds::animal)
                                    .propRaw(
                                        "selector", ":", [](const Kinds&) { return Value("read"); },
                                        [](Kinds& k, const Value& v) { k.any = v; })
                                    .build();
    return c;
  }
};

std::vector<std::string> names(const ClassInfo& cls) {
  std::vector<std::string> result;
  // Keeps the order in which the library lists the properties, because the tests compare whole
  // vectors and so check order as well as content.
  for (TQProperty* p : Property::properties(cls)) result.push_back(p->name());
  return result;
}

const TQProperty& property(const ClassInfo& cls, const std::string& name) {
  for (TQProperty* p : Property::properties(cls))
    if (p->name() == name) return *p;
  // Throwing names the missing property in the test output and spares callers a null check before
  // they use the reference.
  throw std::runtime_error("no property " + name);
}

TEST(ModelClasses, FoundationClassesAreTheNineAndTheirSubclassesPlusTheTwoRoots) {
  // Holds a pointer rather than a reference so that the table can include the null class, which
  // must be answered with false.
  struct Case {
    const ClassInfo* cls;
    bool foundation;
  } cases[] = {
      {&ClassInfo::NSObject(), true},
      {&ClassInfo::NSManagedObject(), true},
      {&ClassInfo::NSNumber(), true},
      {&ClassInfo::NSDecimalNumber(), true},
      {&ClassInfo::NSMutableArray(), true},
      {&ClassInfo::NSMutableString(), true},
      {&ClassInfo::NSAttributedString(), true},
      {&ClassInfo::NSNull(), false},
      {&Animal::classInfo(), false},
      {nullptr, false},
  };
  // The failure message has to test the pointer itself, since the null row has no name to print.
  for (const Case& c : cases)
    EXPECT_EQ(TQFoundation::isClassFromFoundation(c.cls), c.foundation)
        << (c.cls ? c.cls->name() : "nil");
  // Pins the size of the set, so adding or removing a foundation class needs a matching change
  // here.
  EXPECT_EQ(TQFoundation::foundationClasses().size(), 9u);
}

TEST(ModelClasses, WalksStopBeforeFoundationButAlwaysVisitTheReceiver) {
  auto walk = [](const ClassInfo& cls, bool all) {
    std::vector<std::string> visited;
    // The unused bool& is the stop flag; leaving it untouched lets the walk run to its natural
    // end.
    auto visit = [&](const ClassInfo& c, bool&) { visited.push_back(c.name()); };
    all ? TQClass::vz_enumerateAllClasses(cls, visit) : TQClass::vz_enumerateClasses(cls, visit);
    return visited;
  };
  // From Dog, the short walk ends before NSObject because that counts as a foundation class, while
  // the full walk includes it.
  EXPECT_EQ(walk(Dog::classInfo(), false), (std::vector<std::string>{"Dog", "Animal"}));
  EXPECT_EQ(walk(Dog::classInfo(), true), (std::vector<std::string>{"Dog", "Animal", "NSObject"}));
  EXPECT_EQ(walk(ClassInfo::NSMutableString(), false),
            (std::vector<std::string>{"NSMutableString"}));
  // The starting class is reported even when it is itself a foundation class; otherwise this walk
  // and the one before it would give empty lists.
  EXPECT_EQ(walk(ClassInfo::NSObject(), false), (std::vector<std::string>{"NSObject"}));

  std::vector<std::string> stopped;
  TQClass::vz_enumerateAllClasses(Dog::classInfo(), [&](const ClassInfo& c, bool& stop) {
    stopped.push_back(c.name());
    // Setting the flag ends the walk after the current class, so only Dog is recorded and Animal
    // is not reached.
    stop = true;
  });
  EXPECT_EQ(stopped, (std::vector<std::string>{"Dog"}));
}

TEST(ModelClasses, OwnPropertiesComeFirstThenTheSuperclasses) {
  EXPECT_EQ(names(Animal::classInfo()), (std::vector<std::string>{"name", "legs"}));
  EXPECT_EQ(names(Dog::classInfo()), (std::vector<std::string>{"goodBoy", "name", "legs"}));
  // The inherited property is one shared instance, recorded as declared by Animal.
  EXPECT_EQ(&property(Dog::classInfo(), "name"), &property(Animal::classInfo(), "name"));
  EXPECT_EQ(property(Dog::classInfo(), "name").srcClass(), &Animal::classInfo());
  EXPECT_EQ(ClassInfo::named("Dog"), &Dog::classInfo());
  // An unknown name gives a null pointer rather than an exception, which the lookups by class name
  // further down depend on.
  EXPECT_EQ(ClassInfo::named("NoSuchClass"), nullptr);
}

TEST(ModelClasses, MemberTypesGiveThePlatformTypeCodes) {
  struct Case {
    const char* property;
    const char* code;
  } cases[] = {
      {"b", "B"},
      {"c", "c"},
      {"uc", "C"},
      {"s", "s"},
      {"us", "S"},
      {"i", "i"},
      {"u", "I"},
      {"l", "q"},
      {"ull", "Q"},
      {"f", "f"},
      {"d", "d"},
      {"text", "NSString"},
      {"optionalText", "NSString"},
      {"url", "NSURL"},
      {"decimal", "NSDecimalNumber"},
      {"any", "@"},
      {"number", "NSNumber"},
      {"animal", "Animal"},
      {"selector", ":"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(property(Kinds::classInfo(), c.property).type().code(), c.code) << c.property;
  // Compares addresses, not names: the property must lead to the very record that
  // Animal::classInfo() returns.
  EXPECT_EQ(property(Kinds::classInfo(), "animal").type().typeClass(), &Animal::classInfo());
}

TEST(ModelClasses, TypeCodesDecodeToFlags) {
  // Bit values local to this test, one per query on the type, so a row can state the full answer
  // as a sum. For example, @"NSNumber" is Number, Foundation and HasClass: 2 + 8 + 32 = 42.
  constexpr unsigned Id = 1, Number = 2, Bool = 4, Foundation = 8, KVCDisabled = 16, HasClass = 32;
  struct Case {
    const char* code;
    unsigned flags;
  } cases[] = {
      {"i", Number},
      {"I", Number},
      {"s", Number},
      {"S", Number},
      {"l", Number},
      {"L", Number},
      {"q", Number},
      {"Q", Number},
      {"f", Number},
      {"d", Number},
      {"c", Number | Bool},
      {"C", Number | Bool},
      {"B", Number | Bool},
      {"@", Id},
      {"@\"NSString\"", Foundation | HasClass},
      {"@\"NSNumber\"", Number | Foundation | HasClass},
      {"@\"NSDecimalNumber\"", Number | Foundation | HasClass},
      {"@\"NSMutableArray\"", Foundation | HasClass},
      {"@\"Animal\"", HasClass},
      {"@\"NoSuchClass\"", 0},
      {"@\"NSArray<Protocol>\"", 0},  // protocol names make a name no class has
      {":", KVCDisabled},
      {"^{objc_ivar=}", KVCDisabled},
      {"^{objc_method=}", KVCDisabled},
      {"", KVCDisabled},
      {"*", 0},
      {"#", 0},
      {"@?", 0},
      {"{CGPoint=dd}", 0},
      {"^i", 0},
  };
  // Builds Animal's record first so that the code @"Animal" can be resolved by name. Without this
  // the row would depend on another test having run earlier in the same process.
  Animal::classInfo();
  for (const Case& c : cases) {
    const TQPropertyType& t = TQPropertyType::cachedTypeWithCode(c.code);
    // Folds the six queries into one number, so a flag that is wrongly set fails the row just as a
    // missing one does.
    unsigned flags = (t.idType() ? Id : 0) | (t.numberType() ? Number : 0) |
                     (t.boolType() ? Bool : 0) | (t.fromFoundation() ? Foundation : 0) |
                     (t.KVCDisabled() ? KVCDisabled : 0) | (t.typeClass() ? HasClass : 0);
    EXPECT_EQ(flags, c.flags) << "code " << c.code;
  }
  // For an object type with a class, code() returns the bare class name without the @ and the
  // quotes.
  EXPECT_EQ(TQPropertyType::cachedTypeWithCode("@\"NSString\"").code(), "NSString");
  // Compares addresses to show that the same code yields the same cached object, not an equal
  // copy.
  EXPECT_EQ(&TQPropertyType::cachedTypeWithCode("q"), &TQPropertyType::cachedTypeWithCode("q"));
}

TEST(ModelClasses, KVCDisabledPropertiesReadAsNullAndAreNeverWritten) {
  Kinds k;
  const TQProperty& selector = property(Kinds::classInfo(), "selector");
  // The reader would have returned "read", so a null value shows that its answer is not used for a
  // property with KVC disabled.
  EXPECT_TRUE(selector.valueForObject(k).isNull());
  selector.setValue(Value("x"), k);
  // The raw writer would have put "x" into any; finding it still nil shows that the writer did not
  // run.
  EXPECT_TRUE(k.any.isNil());
  // nil is never written either.
  k.optionalText = "kept";
  // Value() is nil. Writing it leaves the old text in place rather than resetting the optional, so
  // nil cannot be used to clear a member.
  property(Kinds::classInfo(), "optionalText").setValue(Value(), k);
  EXPECT_EQ(k.optionalText, "kept");
}

TEST(ModelClasses, SettersTakeTheirOwnKindAndRefuseOthers) {
  Kinds k;
  // Looks the property up by name for each write and always targets the same k, so the results can
  // be checked together afterwards.
  auto set = [&](const char* name, const Value& v) {
    property(Kinds::classInfo(), name).setValue(v, k);
  };
  set("i", Value(7.9));
  set("uc", Value(true));
  set("ull", Value(-1));
  set("f", Value(0.5));
  set("decimal", Value(ns::Decimal::decimalNumberWithString("12.50")));
  // Conversion follows C++ integer rules: 7.9 loses its fraction and becomes 7, true becomes 1,
  // and -1 wraps to the largest unsigned long long.
  EXPECT_EQ(k.i, 7);
  EXPECT_EQ(k.uc, 1);
  EXPECT_EQ(k.ull, ~0ull);
  // Exact comparison is fine because 0.5 has an exact binary form in both float and double.
  EXPECT_EQ(k.f, 0.5f);
  // The decimal was parsed from "12.50"; its text form drops the trailing zero.
  EXPECT_EQ(k.decimal->stringValue(), "12.5");
  // A value of an unsuitable kind throws instead of being converted. Even the number 3 is refused
  // by the string member and by the decimal member, which accepted a Decimal above.
  EXPECT_THROW(set("i", Value(Dictionary{})), modelmap::PropertyError);
  EXPECT_THROW(set("text", Value(3)), modelmap::PropertyError);
  EXPECT_THROW(set("decimal", Value(3)), modelmap::PropertyError);
  EXPECT_THROW(set("animal", Value("dog")), modelmap::PropertyError);
  // Reading keeps bool apart from the integers, although both types carry the number flag.
  EXPECT_EQ(property(Kinds::classInfo(), "i").valueForObject(k).kind(), ns::ValueKind::Integer);
  EXPECT_EQ(property(Kinds::classInfo(), "b").valueForObject(k).kind(), ns::ValueKind::Bool);
}

TEST(ModelClasses, KeyPathsParseIntoSteps) {
  using Steps = std::vector<std::pair<std::string, int>>;
  // Short names for the two step types. A dot-separated name becomes a Dictionary step and a
  // bracketed part becomes an ArrayIndex step whose name stays text, so "a[1][2]" gives a, then
  // "1", then "2".
  constexpr int D = TQPropertyKey::Dictionary, I = TQPropertyKey::ArrayIndex;
  struct Case {
    const char* text;
    Steps steps;
  } cases[] = {
      {"name", {{"name", D}}},
      {"data.list[0].name", {{"data", D}, {"list", D}, {"0", I}, {"name", D}}},
      {"a[1][2]", {{"a", D}, {"1", I}, {"2", I}}},
      {"[3]", {{"3", I}}},
      {"x[2]", {{"x", D}, {"2", I}}},
      {"a.b", {{"a", D}, {"b", D}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Steps steps;
    // Turns each key into a plain pair so that whole paths can be compared with ==. Empty text
    // yields no steps, and "[3]" yields an index step with no name step before it.
    for (const TQPropertyKey& key : TQProperty::propertyKeysWithStringKey(c.text))
      steps.emplace_back(key.name(), key.type());
    EXPECT_EQ(steps, c.steps) << c.text;
  }
}

TEST(ModelClasses, KeyStepsFindValuesOnlyWhereTheyFit) {
  Value data(Dictionary{{"list", Array{"a", "b", "c"}}});
  // Gives the index rows an array to work on, while data serves as the dictionary. The last two
  // table rows swap them on purpose.
  const Value& list = data["list"];
  struct Case {
    TQPropertyKey key;
    const Value* object;
    Value expected;
  } cases[] = {
      {{"list", TQPropertyKey::Dictionary}, &data, list},
      {{"missing", TQPropertyKey::Dictionary}, &data, Value()},
      {{"1", TQPropertyKey::ArrayIndex}, &list, Value("b")},
      {{"5", TQPropertyKey::ArrayIndex}, &list, Value()},
      {{"-1", TQPropertyKey::ArrayIndex}, &list, Value()},
      {{"0", TQPropertyKey::ArrayIndex}, &data, Value()},
      {{"list", TQPropertyKey::Dictionary}, &list, Value()},
  };
  // A step that does not fit gives nil and does not throw: a missing key, index 5 or -1 in a list
  // of three, an index on a dictionary, or a name on an array.
  for (const Case& c : cases) EXPECT_EQ(c.key.valueInObject(*c.object), c.expected) << c.key.name();
}

// Classes for the key-lookup order, each answering a different mix of hooks.
template <int N>
struct Keyed : modelmap::ModelBase<Keyed<N>> {
  Value v;
  // One set per N, read only while that N's record is being built. A hook assigned later would not
  // reach the record, because the static in classInfo() is initialised once.
  static modelmap::ClassHooks hooks;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c = [] {
      ClassBuilder<Keyed> b("Keyed" + std::to_string(N));
      b.prop("v", &Keyed::v);
      // Hooks are passed on only when set, so the builder is never given an empty one and each
      // record answers just the mix its case needs.
      if (hooks.replacedKeyFromPropertyName121)
        b.replacedKeyFromPropertyName121(hooks.replacedKeyFromPropertyName121);
      if (hooks.legacyReplacedKeyFromPropertyName121)
        b.legacyReplacedKeyFromPropertyName121(hooks.legacyReplacedKeyFromPropertyName121);
      if (hooks.replacedKeyFromPropertyName)
        b.replacedKeyFromPropertyName(hooks.replacedKeyFromPropertyName);
      if (hooks.legacyReplacedKeyFromPropertyName)
        b.legacyReplacedKeyFromPropertyName(hooks.legacyReplacedKeyFromPropertyName);
      // A plain return would make the lambda's deduced type a value, and c would then refer to a
      // copy of the record. The reference wrapper keeps the identity of the record that build()
      // returned.
      return std::cref(b.build());
    }();
    return c;
  }
};
template <int N>
modelmap::ClassHooks Keyed<N>::hooks;

// A subclass of Keyed<5>, with no hooks of its own.
struct KeyedChild : modelmap::ModelBase<KeyedChild, Keyed<5>> {
  static const ClassInfo& classInfo() {
    // Asks for Keyed<5>'s record, and so fixes its hooks, if nothing has done so yet. Hence the
    // hooks of Keyed<5> are assigned before this is first called.
    static const ClassInfo& c =
        ClassBuilder<KeyedChild>("KeyedChild", Keyed<5>::classInfo()).build();
    return c;
  }
};

TEST(ModelClasses, KeyLookupFollowsTheHooksThenTheStoredConfiguration) {
  // The two helpers make the two hook shapes: dict takes no argument and returns a whole
  // dictionary for "v", while per is called with a property name and returns its key directly.
  auto dict = [](Value key) { return [key] { return Dictionary{{"v", key}}; }; };
  auto per = [](Value key) { return [key](const std::string&) { return key; }; };
  // 1: nothing at all.
  // 2: the per-name hook wins over the dictionary hook.
  Keyed<2>::hooks.replacedKeyFromPropertyName121 = per("k121");
  Keyed<2>::hooks.replacedKeyFromPropertyName = dict("kdict");
  // 3: the older per-name hook replaces the current one.
  Keyed<3>::hooks.replacedKeyFromPropertyName121 = per("k121");
  Keyed<3>::hooks.legacyReplacedKeyFromPropertyName121 = per("kold121");
  // 4: a dictionary hook answering the name itself goes on to the stored keys.
  Keyed<4>::hooks.replacedKeyFromPropertyName = dict("v");
  Property::vz_setupReplacedKeyFromPropertyName(Keyed<4>::classInfo(), [] {
    return Dictionary{{"v", "stored"}};
  });
  // 5: the current dictionary hook beats the older one; its answer may be alternatives.
  Keyed<5>::hooks.replacedKeyFromPropertyName = dict(Array{"a.b", "c"});
  Keyed<5>::hooks.legacyReplacedKeyFromPropertyName = dict("kold");
  // 6: only the older dictionary hook.
  Keyed<6>::hooks.legacyReplacedKeyFromPropertyName = dict("kold");
  // 7: a stored per-name callback, then stored keys that repeat the name (the name stays).
  Property::vz_setupReplacedKeyFromPropertyName121(
      Keyed<7>::classInfo(), [](const std::string& name) { return Value(name + "_cb"); });
  // 8: the hook answers nil for v, and the stored dictionary set below answers v itself, so the
  // expected key is the property's own name.
  Keyed<8>::hooks.replacedKeyFromPropertyName = dict(Value());
  // 10: a per-name hook answering the name itself lets the dictionary hook decide.
  Keyed<10>::hooks.replacedKeyFromPropertyName121 = per("v");
  Keyed<10>::hooks.replacedKeyFromPropertyName = dict("kdict");
  Property::vz_setupReplacedKeyFromPropertyName(Keyed<8>::classInfo(), [] {
    return Dictionary{{"v", "v"}};
  });

  struct Case {
    const ClassInfo& cls;
    Value key;
  } cases[] = {
      {Keyed<1>::classInfo(), "v"},
      {Keyed<2>::classInfo(), "k121"},
      {Keyed<3>::classInfo(), "kold121"},
      {Keyed<4>::classInfo(), "stored"},
      {Keyed<5>::classInfo(), Array{"a.b", "c"}},
      {Keyed<6>::classInfo(), "kold"},
      {Keyed<7>::classInfo(), "v_cb"},
      {Keyed<8>::classInfo(), "v"},
      {Keyed<10>::classInfo(), "kdict"},
      // Hooks are inherited, as class methods are.
      {KeyedChild::classInfo(), Array{"a.b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Property::propertyKey(c.cls, "v"), c.key) << c.cls.name();

  // Alternatives are tried in order; the first path with a value wins.
  auto object =
      TQKeyValue::objectWithKeyValues<Keyed<5>>(Value(Dictionary{{"a", Dictionary{}}, {"c", 3}}));
  // Must be an ASSERT, since the next line dereferences the object.
  ASSERT_TRUE(object);
  // Here "a" exists but holds no "b", so the path a.b finds nothing and the second alternative, c,
  // supplies 3.
  EXPECT_EQ(object->v, Value(3));
  object = TQKeyValue::objectWithKeyValues<Keyed<5>>(
      Value(Dictionary{{"a", Dictionary{{"b", 1}}}, {"c", 3}}));
  // Now a.b is found with 1, so c is not used even though it has a value.
  EXPECT_EQ(object->v, Value(1));
  // A key of no supported kind stores no key path: the property is never found.
  Property::vz_setupReplacedKeyFromPropertyName(Keyed<1>::classInfo(), [] {
    // Stored only after the table above has run, because its first row needs Keyed<1> without any
    // configuration. The number 42 is neither a string nor an array of alternatives.
    return Dictionary{{"v", 42}};
  });
  EXPECT_TRUE(
      property(Keyed<1>::classInfo(), "v").propertyKeysForClass(Keyed<1>::classInfo()).empty());
  EXPECT_TRUE(
      TQKeyValue::objectWithKeyValues<Keyed<1>>(Value(Dictionary{{"v", 1}, {"42", 2}}))->v.isNil());
  // Passing nullptr removes the stored keys, after which v is read under its own name again.
  Property::vz_setupReplacedKeyFromPropertyName(Keyed<1>::classInfo(), nullptr);
  EXPECT_EQ(TQKeyValue::objectWithKeyValues<Keyed<1>>(Value(Dictionary{{"v", 1}}))->v, Value(1));
}

TEST(ModelClasses, SetupEmptiesThePropertyListCache) {
  const ClassInfo& cls = Keyed<9>::classInfo();
  Value input(Dictionary{{"v", 1}, {"w", 2}});
  // This first conversion reads v under its own name and leaves the property list cached, so the
  // next setup call has something to invalidate.
  EXPECT_EQ(TQKeyValue::objectWithKeyValues<Keyed<9>>(input)->v, Value(1));
  Property::vz_setupReplacedKeyFromPropertyName(cls, [] { return Dictionary{{"v", "w"}}; });
  // A stale list would still map v to "v" and give 1; getting 2 shows that the new key "w" is in
  // force.
  EXPECT_EQ(TQKeyValue::objectWithKeyValues<Keyed<9>>(input)->v, Value(2));
  Property::vz_setupReplacedKeyFromPropertyName121(cls,
                                                   [](const std::string&) { return Value("x"); });
  // The stored per-name callback takes precedence over the stored dictionary, which would have
  // given 2. The input has no "x", so v stays nil.
  EXPECT_TRUE(TQKeyValue::objectWithKeyValues<Keyed<9>>(input)->v.isNil());
}

struct Shelf : modelmap::ModelBase<Shelf> {
  // The members are untyped values, so nothing in their C++ type says what an array holds; the
  // hook in the builder supplies the element classes.
  Value items, others, links;
  static const ClassInfo& classInfo() {
    static const ClassInfo& c =
        ClassBuilder<Shelf>("Shelf")
            .prop("items", &Shelf::items, "NSArray")
            .prop("others", &Shelf::others, "NSArray")
            .prop("links", &Shelf::links, "NSArray")
            .objectClassInArray([] {
              // An entry may carry a class name or a class record. A name that matches no known
              // class, as for others, results in no element class.
              return ClassMap{
                  {"items", "Animal"}, {"others", "NoSuchClass"}, {"links", ClassInfo::NSURL()}};
            })
            .build();
    return c;
  }
};

TEST(ModelClasses, ElementClassesMayBeGivenByName) {
  // Makes the name "Animal" resolvable for the items entry, whichever tests ran before.
  Animal::classInfo();
  EXPECT_EQ(Property::propertyObjectClassInArray(Shelf::classInfo(), "items"),
            &Animal::classInfo());
  EXPECT_EQ(Property::propertyObjectClassInArray(Shelf::classInfo(), "others"), nullptr);
  EXPECT_EQ(Property::propertyObjectClassInArray(Shelf::classInfo(), "links"), &ClassInfo::NSURL());
  EXPECT_EQ(Property::propertyObjectClassInArray(Shelf::classInfo(), "missing"), nullptr);
  // Stored element classes are found up the chain when no hook names one.
  Property::vz_setupObjectClassInArray(Animal::classInfo(), [] {
    // Neither Animal nor Dog declares a property called pups; the lookup goes by name alone.
    return ClassMap{{"pups", Dog::classInfo()}};
  });
  EXPECT_EQ(Property::propertyObjectClassInArray(Dog::classInfo(), "pups"), &Dog::classInfo());
  // Clears the entry for other tests, and the check that follows confirms that a subclass no
  // longer sees it either.
  Property::vz_setupObjectClassInArray(Animal::classInfo(), nullptr);
  EXPECT_EQ(Property::propertyObjectClassInArray(Dog::classInfo(), "pups"), nullptr);
}

struct Quiet : modelmap::ModelBase<Quiet> {
  int a = 0;
  static const ClassInfo& classInfo() {
    // The record names Animal as superclass although the C++ struct does not derive from it. The
    // tests use Quiet for name lists only, so no Quiet object is handed to Animal's accessors.
    static const ClassInfo& c = ClassBuilder<Quiet>("Quiet", Animal::classInfo())
                                    .prop("a", &Quiet::a)
                                    .ignoredPropertyNames([] { return NameList{"legs"}; })
                                    .build();
    return c;
  }
};

TEST(ModelClasses, TotalNameListsJoinTheHookAndTheStoredListsKeepingDuplicates) {
  TQClass::vz_setupIgnoredPropertyNames(Animal::classInfo(), [] {
    return NameList{"legs", "name"};
  });
  // The hook's "legs" comes first, then the stored "legs" and "name" from the superclass.
  // Duplicates stay, so callers must not take the size as a count of distinct names.
  EXPECT_EQ(TQClass::vz_totalIgnoredPropertyNames(Quiet::classInfo()),
            (NameList{"legs", "legs", "name"}));
  // Allowed names are kept apart from ignored ones, so the setup above leaves this list empty.
  EXPECT_TRUE(TQClass::vz_totalAllowedPropertyNames(Quiet::classInfo()).empty());
  TQClass::vz_setupIgnoredPropertyNames(Animal::classInfo(), nullptr);
  // With Animal's stored list removed, only the name from Quiet's own hook remains.
  EXPECT_EQ(TQClass::vz_totalIgnoredPropertyNames(Quiet::classInfo()), (NameList{"legs"}));
  TQClass::vz_setupIgnoredCodingPropertyNames(Quiet::classInfo(), [] { return NameList{"a"}; });
  EXPECT_EQ(TQClass::vz_totalIgnoredCodingPropertyNames(Quiet::classInfo()), (NameList{"a"}));
  // Collection goes from a class up to its superclasses, not down: a list stored for Quiet does
  // not show up for Animal.
  EXPECT_TRUE(TQClass::vz_totalIgnoredCodingPropertyNames(Animal::classInfo()).empty());
}

}  // namespace
