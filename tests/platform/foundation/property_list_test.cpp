/*
 * Exercises reading and writing of property lists in XML and binary form, from memory and from
 * files. One sample value feeds the round trips, which compare exact bytes, value kinds and
 * equality after reading back. libplist builds independent binary input, while small helpers
 * assemble byte layouts and deep nesting that a normal writer would not produce. Refused input
 * must come back as nil with an error, and refused values as no data with an error.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/foundation/PropertyList.h"
#include "testing/CommaLocale.h"

namespace {

using ns::Array;
using ns::Data;
using ns::Dictionary;
using ns::PropertyList;
using ns::Value;

// The view made from a literal ends at its first NUL, so objects that hold zero bytes are written
// as Data lists instead.
Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }
std::string text(const Data& data) { return std::string(data.begin(), data.end()); }

// The same kinds of values a stored preferences file holds.
Value sample() {
  Dictionary inner;
  inner.setObject("z", Value(-42));
  inner.setObject("a", Value(std::string("<&>\"中文\"")));
  Dictionary root;
  // This is 2^53 + 1, which a double cannot hold: a detour through floating point would give
  // 9007199254740992.
  root.setObject("number", Value(9007199254740993LL));
  // 0.1 has no exact binary form. The expected text has 17 significant digits, enough to read back
  // the identical double.
  root.setObject("real", Value(0.1));
  root.setObject("flag", Value(true));
  root.setObject("bytes", Value(Data{0, 1, 0xFF}));
  root.setObject("when", Value(ns::Date(1700000000)));
  root.setObject("list", Value(Array{Value("x"), Value(Array{}), Value(Dictionary{})}));
  root.setObject("inner", Value(std::move(inner)));
  return Value(std::move(root));
}

TEST(PropertyListTest, XmlRoundTripIsDeterministicWithSortedKeys) {
  auto data = PropertyList::dataWithPropertyList(sample());
  ASSERT_TRUE(data);
  // The whole text is compared, so tabs, line breaks and key order all count. The bytes 00 01 FF
  // become AAH/ in base64, and 1700000000 seconds becomes 2023-11-14T22:13:20Z. The quotes in the
  // string stay as they are, while <, & and > are escaped.
  EXPECT_EQ(text(*data),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>bytes</key>\n\t<data>\n\tAAH/\n\t</data>\n"
            "\t<key>flag</key>\n\t<true/>\n"
            "\t<key>inner</key>\n\t<dict>\n"
            "\t\t<key>a</key>\n\t\t<string>&lt;&amp;&gt;\"中文\"</string>\n"
            "\t\t<key>z</key>\n\t\t<integer>-42</integer>\n"
            "\t</dict>\n"
            "\t<key>list</key>\n\t<array>\n\t\t<string>x</string>\n\t\t<array/>\n\t\t<dict/>\n\t</"
            "array>\n"
            "\t<key>number</key>\n\t<integer>9007199254740993</integer>\n"
            "\t<key>real</key>\n\t<real>0.10000000000000001</real>\n"
            "\t<key>when</key>\n\t<date>2023-11-14T22:13:20Z</date>\n"
            "</dict>\n"
            "</plist>\n");

  // Insertion order does not change the bytes.
  Dictionary reversed;
  Value forward = sample();
  const Dictionary& original = *forward.asDictionary();
  auto keys = original.allKeys();
  // Inserting the keys back to front gives an equal dictionary with a different history.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) reversed.setObject(*it, original[*it]);
  EXPECT_EQ(PropertyList::dataWithPropertyList(Value(reversed)), data);

  // Starts at the wrong answer, so the check below passes only if the reader really stores the
  // format it found.
  ns::PropertyListFormat format = ns::PropertyListFormat::Binary;
  Value back = PropertyList::propertyListWithData(*data, &format);
  EXPECT_EQ(format, ns::PropertyListFormat::XML);
  EXPECT_TRUE(back.isEqual(sample()));
  // The kinds are checked apart from equality, so that a flag read as a number or a real read as
  // an integer would be noticed.
  EXPECT_EQ(back["number"].kind(), ns::ValueKind::Integer);
  EXPECT_EQ(back["real"].kind(), ns::ValueKind::Double);
  EXPECT_EQ(back["flag"].kind(), ns::ValueKind::Bool);
  EXPECT_EQ(back["inner"]["z"].integerValue(), -42);
}

// Under a process locale with a decimal comma, an XML list still writes and reads its reals
// with a point.
TEST(PropertyListTest, RealsIgnoreTheProcessLocale) {
  testkit::CommaLocale comma;
  // Without such a locale the test fails here instead of passing without having tested anything.
  ASSERT_TRUE(comma) << comma.missing();
  auto data = PropertyList::dataWithPropertyList(sample());
  ASSERT_TRUE(data);
  EXPECT_NE(text(*data).find("<real>0.10000000000000001</real>"), std::string::npos);
  Value back = PropertyList::propertyListWithData(*data);
  EXPECT_TRUE(back.isEqual(sample()));
  EXPECT_EQ(back["real"].doubleValue(), 0.1);
}

TEST(PropertyListTest, ReadsBinaryPropertyLists) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "name", plist_new_string("游戏"));
  // The cast turns -7 into 2^64 - 7, the same 64 bits as the signed number. The reader has to give
  // it back as -7, not as a huge positive value.
  plist_dict_set_item(root, "count", plist_new_uint(static_cast<std::uint64_t>(-7)));
  plist_dict_set_item(root, "ratio", plist_new_real(2.5));
  plist_dict_set_item(root, "on", plist_new_bool(0));
  // libplist counts dates from 2001-01-01, here 100 seconds and 250000 microseconds after it.
  plist_dict_set_item(root, "when", plist_new_date(100, 250000));
  plist_dict_set_item(root, "blob", plist_new_data("\x01\x02", 2));
  plist_t list = plist_new_array();
  plist_array_append_item(list, plist_new_string("a"));
  plist_array_append_item(list, plist_new_uint(1));
  // The dictionary takes ownership of the nodes set in it, so freeing the root below also frees
  // the list and its items.
  plist_dict_set_item(root, "list", list);
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  // Copy the bytes before libplist's buffer is freed.
  Data data(bin, bin + length);
  plist_to_bin_free(bin);
  plist_free(root);

  ns::PropertyListFormat format = ns::PropertyListFormat::XML;
  Value value = PropertyList::propertyListWithData(data, &format);
  ASSERT_TRUE(value.isDictionary());
  EXPECT_EQ(format, ns::PropertyListFormat::Binary);
  EXPECT_EQ(*value["name"].asString(), "游戏");
  EXPECT_EQ(value["count"].integerValue(), -7);
  EXPECT_EQ(value["ratio"].doubleValue(), 2.5);
  EXPECT_TRUE(value["on"].isBool());
  EXPECT_FALSE(value["on"].boolValue());
  // 978307200 is 2001-01-01 in Unix seconds, so the expected time is 978307300.25 and the fraction
  // must survive.
  EXPECT_DOUBLE_EQ(value["when"].asDate()->timeIntervalSince1970(), 978307200.0 + 100.25);
  EXPECT_EQ(*value["blob"].asData(), (Data{1, 2}));
  EXPECT_TRUE(value["list"].isEqual(Value(Array{Value("a"), Value(1)})));
}

TEST(PropertyListTest, WritesBinaryPropertyListsThatReadBackEqual) {
  auto data = PropertyList::dataWithPropertyList(sample(), ns::PropertyListFormat::Binary);
  ASSERT_TRUE(data);
  // The size is asserted first because the next line slices eight bytes without a check of its
  // own.
  ASSERT_GE(data->size(), 8u);
  EXPECT_EQ(text(Data(data->begin(), data->begin() + 8)), "bplist00");
  // The same value with another insertion order gives the same bytes.
  Value forward = sample();
  Dictionary reversed;
  auto keys = forward.asDictionary()->allKeys();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    reversed.setObject(*it, (*forward.asDictionary())[*it]);
  // Both sides are optionals, so this compares the bytes; the assertion above has already ruled
  // out two empty results being equal.
  EXPECT_EQ(PropertyList::dataWithPropertyList(Value(reversed), ns::PropertyListFormat::Binary),
            data);

  ns::PropertyListFormat format = ns::PropertyListFormat::XML;
  Value back = PropertyList::propertyListWithData(*data, &format);
  EXPECT_EQ(format, ns::PropertyListFormat::Binary);
  EXPECT_TRUE(back.isEqual(sample()));
  EXPECT_EQ(back["number"].kind(), ns::ValueKind::Integer);
  EXPECT_EQ(back["real"].kind(), ns::ValueKind::Double);
  EXPECT_EQ(back["flag"].kind(), ns::ValueKind::Bool);

  // Values the form cannot carry are refused as in XML.
  ns::Error error;
  EXPECT_FALSE(PropertyList::dataWithPropertyList(Value(Array{Value(1), Value::null()}),
                                                  ns::PropertyListFormat::Binary, &error));
  EXPECT_EQ(error.code(), ns::PropertyListWriteInvalidError);
}

TEST(PropertyListTest, RefusesToWriteWhatIsNotAPropertyList) {
  // Each value has one thing that cannot be stored. The unsigned number is 2^64 - 1, beyond the
  // signed 64-bit range, and the date lies more than 30000 years ahead. The strings with a NUL are
  // given explicit lengths, since building them from a plain literal would drop the NUL and leave
  // valid text.
  struct Case {
    const char* name;
    Value value;
  };
  const std::vector<Case> cases = {
      {"nil", Value()},
      {"null inside an array", Value(Array{Value(1), Value::null()})},
      {"unsigned above the signed range", Value(Dictionary{{"n", Value(18446744073709551615ULL)}})},
      {"infinite real", Value(Array{Value(1.0 / 0.0)})},
      {"date too far away", Value(ns::Date(1e12))},
      {"string with a NUL", Value(std::string("a\0b", 3))},
      {"key with a NUL", Value(Dictionary{{std::string("k\0", 2), Value(1)}})},
  };
  for (const auto& c : cases) {
    ns::Error error;
    EXPECT_FALSE(PropertyList::dataWithPropertyList(c.value, &error)) << c.name;
    EXPECT_EQ(error.code(), ns::PropertyListWriteInvalidError) << c.name;
    EXPECT_EQ(error.domain(), ns::CocoaErrorDomain) << c.name;
  }
  // A general object held in a value has no property list form, and being nested in a dictionary
  // does not hide it.
  auto object = std::make_shared<ns::Object>();
  Dictionary holder;
  holder.setObject("object", Value(object));
  EXPECT_FALSE(PropertyList::dataWithPropertyList(Value(holder)));
}

// A binary property list by hand: objects laid out one after another, one-byte offsets and refs.
Data binaryList(const std::vector<Data>& objects, std::uint8_t top = 0) {
  // Layout: the 8-byte header, the objects, the offset table, then a 32-byte trailer. Offsets are
  // counted from the start of the data, so the first object lies at 8.
  Data out = bytes("bplist00");
  std::vector<std::size_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(out.size());
    out.insert(out.end(), object.begin(), object.end());
  }
  std::size_t table = out.size();
  // One byte per offset limits the data: objects and table must start at or below 255. The largest
  // input here has 40 objects of 3 bytes and one of 2, which puts the table at 130.
  for (auto offset : offsets) out.push_back(static_cast<std::uint8_t>(offset));
  Data trailer(32, 0);
  // Bytes 6 and 7 hold the sizes of an offset and of a reference. The object count, top object and
  // table position are 8-byte big-endian numbers ending at bytes 15, 23 and 31, so setting the
  // last byte is enough for values below 256.
  trailer[6] = 1;
  trailer[7] = 1;
  trailer[15] = static_cast<std::uint8_t>(objects.size());
  trailer[23] = top;
  trailer[31] = static_cast<std::uint8_t>(table);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// Deeply nested arrays in a binary list with 4-byte offsets and refs, built without recursion.
Data deepBinaryList(std::uint32_t depth) {
  Data out = bytes("bplist00");
  std::vector<std::uint32_t> offsets;
  // Binary property lists store numbers with the highest byte first.
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  for (std::uint32_t i = 0; i < depth; ++i) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    // 0xA1 is an array with one item, and the reference after it names the next object. Each takes
    // 5 bytes, so object i starts at 8 + 5 * i.
    out.push_back(0xA1);
    put32(i + 1);
  }
  offsets.push_back(static_cast<std::uint32_t>(out.size()));
  // An empty array ends the chain, so the list holds depth + 1 arrays in all.
  out.push_back(0xA0);
  auto table = static_cast<std::uint32_t>(out.size());
  for (auto offset : offsets) put32(offset);
  Data trailer(32, 0);
  trailer[6] = 4;
  trailer[7] = 4;
  std::uint32_t count = depth + 1;
  // Writes the low 32 bits backwards from the end of each field. For a depth of 200000 the count
  // is 200001, or 0x30D41: 0x41 goes to byte 15, 0x0D to 14 and 0x03 to 13. The top object stays
  // 0, the outermost array.
  for (int i = 0; i < 4; ++i) {
    trailer[15 - i] = static_cast<std::uint8_t>(count >> (8 * i));
    trailer[31 - i] = static_cast<std::uint8_t>(table >> (8 * i));
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// Puts all openings before all closings, so "<array>" with depth 2 gives two arrays, the inner one
// empty. With the dictionary opening, the innermost key is left without a value.
std::string nested(const std::string& open, const std::string& close, int depth) {
  std::string out = "<plist>";
  for (int i = 0; i < depth; ++i) out += open;
  for (int i = 0; i < depth; ++i) out += close;
  return out + "</plist>";
}

TEST(PropertyListTest, CorruptOrHostileInputGivesNilAndAnError) {
  // Each level refers twice to the level below: 2^40 items once expanded.
  std::vector<Data> laughs;
  // 0xA2 is an array of two items, both naming object i + 1. The data stays at a few hundred bytes
  // at most, so a limit on input size alone would not stop the expansion.
  for (std::uint8_t i = 0; i < 40; ++i)
    laughs.push_back(
        Data{0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
  // Object 40, the leaf: 0x51 is a one-character ASCII string, and the x is its text.
  laughs.push_back(bytes("\x51x"));

  // In the binary cases, 0xA1 0x00 is an array that contains itself, 0xA1 0x09 names object 9
  // where only object 0 exists, and a top of 5 does the same from the trailer. The hidden nesting
  // puts closing tags inside a comment and an attribute, where they close nothing, so counting
  // tags in the raw text would find too little depth.
  struct Case {
    const char* name;
    Data input;
  } cases[] = {
      {"empty", Data{}},
      {"not a property list", bytes("hello")},
      {"unterminated element", bytes("<plist><string>abc</plist>")},
      {"unknown element", bytes("<plist><thing/></plist>")},
      {"value without key", bytes("<plist><dict><string>a</string></dict></plist>")},
      {"external entity",
       bytes("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
             "<plist><string>&x;</string></plist>")},
      {"internal entity", bytes("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x "
                                "\"boom\">]><plist><string>&x;</string></plist>")},
      {"XML nested past the limit",
       bytes(nested("<array>", "</array>", PropertyList::kMaxDepth + 1))},
      {"XML nested deep enough to exhaust the stack",
       bytes(nested("<dict><key>k</key>", "</dict>", 200000))},
      {"XML nesting hidden from a naive count",
       bytes(nested("<array><!--</array>--><dict a='</dict>'><key>k</key>", "</dict></array>",
                    100000))},
      {"binary header only", bytes("bplist00")},
      {"binary trailer pointing outside", binaryList({bytes("\x51x")}, 5)},
      {"binary reference cycle", binaryList({Data{0xA1, 0x00}})},
      {"binary reference out of range", binaryList({Data{0xA1, 0x09}})},
      {"binary nested deep enough to exhaust the stack", deepBinaryList(200000)},
      {"binary expanding exponentially", binaryList(laughs)},
      // One-byte strings are ASCII: a byte above 0x7F read as is gave a string that neither
      // form could write back (the binary writer's output did not read again).
      {"binary ASCII string with a byte above 0x7F", binaryList({Data{0x53, 'a', 0xEC, 'b'}})},
      {"binary dictionary key with a byte above 0x7F",
       binaryList({Data{0xD1, 0x01, 0x02}, Data{0x51, 0xEC}, Data{0x51, 'v'}})},
  };
  for (const auto& c : cases) {
    ns::Error error;
    EXPECT_TRUE(PropertyList::propertyListWithData(c.input, nullptr, &error).isNil()) << c.name;
    EXPECT_EQ(error.code(), ns::PropertyListReadCorruptError) << c.name;
    EXPECT_FALSE(error.localizedDescription().empty()) << c.name;
  }
  // Nesting up to the limit is fine.
  EXPECT_TRUE(PropertyList::propertyListWithData(
                  bytes(nested("<array>", "</array>", PropertyList::kMaxDepth)))
                  .isArray());
  // One less than the limit, because the helper adds the empty array at the end: this makes
  // exactly kMaxDepth arrays.
  EXPECT_TRUE(
      PropertyList::propertyListWithData(deepBinaryList(PropertyList::kMaxDepth - 1)).isArray());
}

TEST(PropertyListTest, MutatedInputNeverCrashes) {
  Data xml = *PropertyList::dataWithPropertyList(sample());
  // The binary seed is converted from the XML by libplist, so it does not depend on the binary
  // writer under test.
  plist_t root = nullptr;
  plist_from_xml(reinterpret_cast<const char*>(xml.data()), static_cast<std::uint32_t>(xml.size()),
                 &root);
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  Data binary(bin, bin + length);
  plist_to_bin_free(bin);
  plist_free(root);

  // A fixed seed makes the same inputs on each run, so a crash can be repeated.
  std::mt19937 random(11);
  for (const Data* seed : {&xml, &binary}) {
    for (int round = 0; round < 1500; ++round) {
      Data input = *seed;
      int flips = 1 + static_cast<int>(random() % 4);
      // The first 8 bytes are left alone. In the binary seed they are the bplist00 header, and
      // damaging them would keep the input from reaching the binary reader at all.
      for (int k = 0; k < flips; ++k)
        input[8 + random() % (input.size() - 8)] = static_cast<std::uint8_t>(random());
      // About one input in four is also cut short, to anything from 0 bytes to one less than its
      // full length. The result is ignored, since some changes still leave a valid list.
      if (random() % 4 == 0) input.resize(random() % input.size());
      (void)PropertyList::propertyListWithData(input);
    }
  }
}

TEST(PropertyListTest, FilesAreWrittenAndReadBack) {
  std::string folder = (std::filesystem::temp_directory_path() / "property_list_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so folder holds the real name from here on.
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  std::string path = folder + "/settings.plist";

  ASSERT_TRUE(PropertyList::writeToFile(sample(), path, true));
  EXPECT_TRUE(PropertyList::dictionaryWithContentsOfFile(path).isEqual(sample()));

  ASSERT_TRUE(PropertyList::writeToFile(Value(Array{Value(1)}), path, false));
  EXPECT_TRUE(PropertyList::propertyListWithContentsOfFile(path).isArray());
  // The file is readable, but its root is an array, so the dictionary reader answers nil.
  EXPECT_TRUE(PropertyList::dictionaryWithContentsOfFile(path).isNil());

  ns::Error error;
  EXPECT_TRUE(
      PropertyList::propertyListWithContentsOfFile(folder + "/absent.plist", &error).isNil());
  EXPECT_EQ(error.code(), ns::FileReadNoSuchFileError);
  EXPECT_FALSE(
      PropertyList::writeToFile(sample(), folder + "/no/such/folder/x.plist", true, &error));
  // Parent folders are not created on the way; a missing one makes the write fail.
  EXPECT_EQ(error.code(), ns::FileWriteUnknownError);
  std::filesystem::remove_all(folder);
}

}  // namespace
