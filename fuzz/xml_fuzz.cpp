// XML documents from servers through the event-driven parser: any bytes give events and a result
// or an error, never a crash, and no entity or DTD is fetched. The first byte says after how many
// events the delegate aborts the parse (0: never), since a delegate may stop it from any callback.
#include <cstdint>
#include <memory>

#include "platform/foundation/XmlParser.h"

namespace {

class Delegate : public ns::XmlParserDelegate {
 public:
  explicit Delegate(unsigned abortAfter) : abortAfter_(abortAfter) {}
  void parserDidStartDocument(ns::XmlParser& p) override { count(p); }
  void parserDidEndDocument(ns::XmlParser& p) override { count(p); }
  void didStartElement(ns::XmlParser& p, const std::string& name,
                       const ns::Dictionary& attributes) override {
    for (const auto& [key, value] : attributes) (void)value.stringValue();
    (void)name;
    count(p);
  }
  void didEndElement(ns::XmlParser& p, const std::string&) override { count(p); }
  void foundCharacters(ns::XmlParser& p, const std::string&) override { count(p); }
  void foundCDATA(ns::XmlParser& p, const ns::Data&) override { count(p); }
  void parseErrorOccurred(ns::XmlParser& p, const ns::ErrorPtr&) override { count(p); }

 private:
  void count(ns::XmlParser& p) {
    if (++events_ == abortAfter_) p.abortParsing();
  }
  unsigned abortAfter_;
  unsigned events_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto parser = std::make_shared<ns::XmlParser>(ns::Data(data + 1, data + size));
  auto delegate = std::make_shared<Delegate>(data[0] % 16);
  parser->setDelegate(delegate);
  bool ok = parser->parse();
  (void)parser->parserError();
  (void)parser->lineNumber();
  (void)ok;
  parser->parse();  // a second call parses nothing again
  return 0;
}
