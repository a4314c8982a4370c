/*
 * Feeds in-memory documents to ns::XmlParser and checks the events its delegate receives. Log
 * turns events into lines of text, so a whole parse can be compared with a list of strings, and
 * parser() joins a document to a Log. After parse() returns, the tests read the log along with the
 * parser's result and error. They cover a good document, malformed ones, entity abuse and an abort
 * from inside a callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/XmlParser.h"

namespace {

using ns::Data;
using ns::XmlParser;

// Writes every event as one line.
class Log : public ns::XmlParserDelegate {
 public:
  std::vector<std::string> lines;
  std::string abortAt;  // element whose start aborts the parse
  void parserDidStartDocument(XmlParser&) override { lines.push_back("start"); }
  void parserDidEndDocument(XmlParser&) override { lines.push_back("end"); }
  void didStartElement(XmlParser& p, const std::string& name,
                       const ns::Dictionary& attributes) override {
    std::string line = "<" + name;
    for (const auto& [key, value] : attributes) line += " " + key + "=" + value.stringValue();
    lines.push_back(line + ">");
    // Aborts after the line is stored, so the element that stops the parse is still the last one
    // in the log.
    if (name == abortAt) p.abortParsing();
  }
  void didEndElement(XmlParser&, const std::string& name) override {
    lines.push_back("</" + name + ">");
  }
  // A run of text may arrive in several pieces, for instance around an entity such as &lt;.
  // Joining neighbouring pieces keeps the expected lines independent of where the parser cuts.
  // CDATA gets its own line and is not joined.
  void foundCharacters(XmlParser&, const std::string& text) override {
    if (!lines.empty() && lines.back().rfind("text ", 0) == 0)
      lines.back() += text;
    else
      lines.push_back("text " + text);
  }
  void foundCDATA(XmlParser&, const Data& block) override {
    lines.push_back("cdata " + std::string(block.begin(), block.end()));
  }
  void parseErrorOccurred(XmlParser&, const ns::ErrorPtr& error) override {
    lines.push_back("error " + std::to_string(error->code()));
  }
};

std::shared_ptr<XmlParser> parser(const std::string& text, const std::shared_ptr<Log>& log) {
  auto p = std::make_shared<XmlParser>(Data(text.begin(), text.end()));
  p->setDelegate(log);
  return p;
}

TEST(XmlParserTest, ReportsTheDocumentInOrder) {
  auto log = std::make_shared<Log>();
  auto p = parser(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<r:pay xmlns:r=\"urn:x\" id=\"7\" note=\"a&amp;b\"><name>游戏 &lt;1&gt;</name>"
      "<raw><![CDATA[<not a tag>]]></raw><empty/></r:pay>",
      log);
  EXPECT_TRUE(p->parse());
  EXPECT_FALSE(p->parserError());
  // The element keeps its prefix, as in "r:pay", and the xmlns:r declaration is not listed among
  // the attributes. An empty tag gives both a start and an end.
  EXPECT_EQ(log->lines,
            (std::vector<std::string>{"start", "<r:pay id=7 note=a&b>", "<name>", "text 游戏 <1>",
                                      "</name>", "<raw>", "cdata <not a tag>", "</raw>", "<empty>",
                                      "</empty>", "</r:pay>", "end"}));
  EXPECT_FALSE(p->parse());  // once only
}

TEST(XmlParserTest, BadDocumentsStopWithAnError) {
  struct Case {
    const char* name;
    std::string text;
    long code;  // 0: any
  } cases[] = {
      {"empty", "", ns::XMLParserEmptyDocumentError},
      {"mismatched tags", "<a><b></a>", 76},
      {"cut short", "<a><b>", 0},
      {"two roots", "<a/><b/>", 0},
      {"bad byte", "<a>\xff</a>", 0},
  };
  for (const auto& c : cases) {
    auto log = std::make_shared<Log>();
    auto p = parser(c.text, log);
    EXPECT_FALSE(p->parse()) << c.name;
    ASSERT_TRUE(p->parserError()) << c.name;
    EXPECT_EQ(p->parserError()->domain(), ns::XMLParserErrorDomain);
    const long code = p->parserError()->code();
    if (c.code != 0) {
      EXPECT_EQ(code, c.code) << c.name;
    }
    // Rows that accept any code still need a real one, since 0 in the table only means that no
    // particular code is expected.
    EXPECT_NE(code, 0) << c.name;
    // The error must be the last event: no "end" may follow it.
    EXPECT_EQ(log->lines.back(), "error " + std::to_string(code)) << c.name;
  }
}

TEST(XmlParserTest, HostileInputIsRefusedOrBounded) {
  // An external entity is never read.
  auto log = std::make_shared<Log>();
  auto external =
      parser("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><a>&x;</a>", log);
  // The result is left unchecked because either refusing the document or skipping the entity will
  // do; what matters is that no text event appears.
  external->parse();
  for (const auto& line : log->lines) EXPECT_EQ(line.rfind("text ", 0), std::string::npos) << line;

  // Nested entities that would expand to gigabytes end in an error, not in memory.
  std::string bomb = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxx\">";
  // Each level repeats the one below ten times. With 10 characters in e0, e9 would expand to 10^10
  // characters from a document of about a kilobyte.
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&e" + std::to_string(i - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><a>&e9;</a>";
  auto bombLog = std::make_shared<Log>();
  EXPECT_FALSE(parser(bomb, bombLog)->parse());

  // The delegate can stop the parse.
  auto stopping = std::make_shared<Log>();
  stopping->abortAt = "b";
  auto p = parser("<a><b/><c/></a>", stopping);
  EXPECT_FALSE(p->parse());
  EXPECT_EQ(p->parserError()->code(), 512);
  // After the abort neither the end of "b", nor "c", nor an error or end event is delivered; the
  // stop shows only in the result and in parserError().
  EXPECT_EQ(stopping->lines, (std::vector<std::string>{"start", "<a>", "<b>"}));
}

}  // namespace
