/*
 * Builds text and byte buffers, runs them through ns::StringsTable and checks either the entries
 * found or the error reported. The helpers bytes and utf16 supply the input, so most cases need no
 * file; the last test writes real files to a temporary folder to cover load. A failed parse yields
 * a null result and fills the optional error string, while a failed load yields null and may log.
 * The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/foundation/Log.h"
#include "platform/foundation/StringsTable.h"

namespace {

ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }

// Starts with the byte order mark, FE FF or FF FE, then writes each 16-bit unit as two bytes in
// that order: "W" (0x0057) becomes 57 00 in little-endian form and 00 57 in big-endian form.
// Surrogates are copied unit by unit without a check, which lets a later case build input with a
// lone one.
ns::Data utf16(std::u16string_view text, bool bigEndian) {
  ns::Data out = bigEndian ? ns::Data{0xFE, 0xFF} : ns::Data{0xFF, 0xFE};
  for (char16_t u : text) {
    auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
  }
  return out;
}

TEST(StringsTableTest, ReadsEntriesWithCommentsAndEscapes) {
  auto table =
      ns::StringsTable::parse(bytes("/* A block\n comment */\n"
                                    "// a line comment\n"
                                    "\"plain\" = \"Plain text\";\n"
                                    "\"quote\"=\"say \\\"hi\\\"\";"
                                    "\"slash\" = \"a\\\\b\";\n"
                                    "\"lines\" = \"one\\ntwo\\tthree\";\n"
                                    "\"unicode\" = \"\\U4E2D\\u6587\";\n"
                                    "\"pair\" = \"\\UD83D\\UDE00\";\n"
                                    "\"octal\" = \"\\101\";\n"
                                    "\"raw\" = \"中文 ✓\";\n"
                                    "bare_key = bare.value;\n"
                                    "\"alone\";\n"
                                    "\"plain\" = \"Later wins\";\n"));
  ASSERT_TRUE(table);
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {
      {"quote", "say \"hi\""},
      {"slash", "a\\b"},
      {"lines", "one\ntwo\tthree"},
      {"unicode", "中文"},
      {"pair", "\xF0\x9F\x98\x80"},
      {"octal", "A"},
      {"raw", "中文 ✓"},
      {"bare_key", "bare.value"},
      {"alone", "alone"},
      {"plain", "Later wins"},
  };
  for (const auto& c : cases) {
    const std::string* text = table->find(c.key);
    // An assert rather than an expect, because the next line dereferences the pointer.
    ASSERT_NE(text, nullptr) << c.key;
    EXPECT_EQ(*text, c.text) << c.key;
  }
  EXPECT_EQ(table->count(), 10u);
  EXPECT_EQ(table->find("missing"), nullptr);
}

TEST(StringsTableTest, ReadsUtf16WithEitherByteOrderAndUtf8WithBom) {
  std::u16string text = u"/* c */ \"WiFi\" = \"无线 \U0001F600\";\n";
  for (bool bigEndian : {false, true}) {
    // The emoji lies outside the 16-bit range, so the buffer carries it as two surrogates that
    // must be joined into one four-byte UTF-8 character, whichever byte order is used.
    auto table = ns::StringsTable::parse(utf16(text, bigEndian));
    ASSERT_TRUE(table) << bigEndian;
    ASSERT_NE(table->find("WiFi"), nullptr);
    EXPECT_EQ(*table->find("WiFi"), "无线 \xF0\x9F\x98\x80");
  }
  auto withBom = ns::StringsTable::parse(bytes("\xEF\xBB\xBF\"k\" = \"v\";"));
  ASSERT_TRUE(withBom);
  EXPECT_EQ(*withBom->find("k"), "v");
  // Empty input is a valid table without entries, not a parse failure; the result is dereferenced
  // directly.
  EXPECT_TRUE(ns::StringsTable::parse(bytes(""))->entries().empty());
}

TEST(StringsTableTest, RejectsMalformedTables) {
  struct Case {
    const char* name;
    ns::Data input;
  } cases[] = {
      {"missing semicolon", bytes("\"a\" = \"b\"\n\"c\" = \"d\";")},
      {"unterminated string", bytes("\"a\" = \"b;")},
      {"unterminated comment", bytes("\"a\" = \"b\"; /* never closed")},
      {"missing value", bytes("\"a\" = ;")},
      {"stray character", bytes("\"a\" = \"b\"; #")},
      {"escape at the end", bytes("\"a\" = \"b\\")},
      {"\\U without digits", bytes("\"a\" = \"\\Uxyz\";")},
      {"invalid UTF-8", bytes("\"a\" = \"\xC3\x28\";")},
      {"overlong UTF-8", bytes("\"a\" = \"\xC0\xAF\";")},
      {"odd UTF-16 length", ns::Data{0xFF, 0xFE, 0x22}},
      {"unpaired UTF-16 surrogate", utf16(u"\"a\" = \"\xD800\";", false)},
  };
  // Each input must give both a null table and a message. In the UTF-8 cases, C3 opens a two-byte
  // sequence that 28 cannot continue, and C0 AF spells "/" in more bytes than it needs. The
  // odd-length case has one byte left after the mark, half a unit.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ns::StringsTable::parse(c.input, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string error;
  ns::StringsTable::parse(bytes("\"a\" = \"b\";\n\n\"c\" = \"d\"\n"), &error);
  EXPECT_NE(error.find("line 4"), std::string::npos) << error;
}

TEST(StringsTableTest, RandomBytesNeverCrash) {
  // The fixed seed makes each run produce the same inputs, so a crash can be repeated.
  std::mt19937 random(7);
  // The starting text mixes escapes, both comment styles and a complete entry, so that small
  // changes reach many branches of the parser.
  ns::Data seed = bytes("\"k\\U00e9y\" = \"v\\\"al\\n\"; /* c */ // d\n");
  for (int round = 0; round < 2000; ++round) {
    ns::Data input = seed;
    for (int k = 0; k < 4; ++k)
      input[random() % input.size()] = static_cast<std::uint8_t>(random());
    // The new length runs from 0 up to the full size, so empty, cut-off and uncut inputs all
    // occur. The parse result is ignored because either outcome is fine.
    input.resize(random() % (input.size() + 1));
    (void)ns::StringsTable::parse(input);
  }
}

TEST(StringsTableTest, LoadGivesNilForMissingAndMalformedFiles) {
  std::string pattern = (std::filesystem::temp_directory_path() / "strings_table_XXXXXX").string();
  // mkdtemp replaces the X characters inside the string itself, so the folder path may only be
  // taken from pattern after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  std::filesystem::path folder = pattern;
  auto write = [&](const char* name, std::string_view text) {
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the path is handed to load.
    std::ofstream(folder / name, std::ios::binary) << text;
    return folder / name;
  };
  auto good = ns::StringsTable::load(write("good.strings", "\"a\" = \"b\";"));
  ASSERT_TRUE(good);
  EXPECT_EQ(*good->find("a"), "b");
  ns::LogCapture logged;
  // The value is missing, so load gives null and the log must name the file, which tells a reader
  // which table was broken.
  EXPECT_EQ(ns::StringsTable::load(write("bad.strings", "\"a\" = ")), nullptr);
  EXPECT_TRUE(logged.contains("bad.strings")) << testing::PrintToString(logged.lines());
  // Without this, the line logged for the bad file would still be there and the check for a silent
  // miss would fail.
  logged.clear();
  EXPECT_EQ(ns::StringsTable::load(folder / "absent.strings"), nullptr);
  EXPECT_TRUE(logged.lines().empty());  // tables are optional: a missing one is not news
  std::filesystem::remove_all(folder);
}

}  // namespace
