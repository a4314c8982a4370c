// An event-driven XML parser: made over bytes, it does nothing until parse(), which reports the
// document to its delegate (start and end of the document and of each element with its attributes,
// character data, CDATA blocks) on the calling thread and stops at the first error or at
// abortParsing(). Errors are in "NSXMLParserErrorDomain" with the parser library's error numbers
// (the platform's own). Input is untrusted: no network, no external entities or DTDs are loaded,
// and entity expansion is bounded.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

inline constexpr const char* XMLParserErrorDomain = "NSXMLParserErrorDomain";
inline constexpr long XMLParserEmptyDocumentError = 4;

class XmlParser;

class XmlParserDelegate {
 public:
  virtual ~XmlParserDelegate() = default;
  virtual void parserDidStartDocument(XmlParser&) {}
  virtual void parserDidEndDocument(XmlParser&) {}
  // Attributes in document order, names as written.
  virtual void didStartElement(XmlParser&, const std::string& elementName,
                               const Dictionary& attributes) {
    (void)elementName;
    (void)attributes;
  }
  virtual void didEndElement(XmlParser&, const std::string& elementName) { (void)elementName; }
  // Text may come in several pieces; entities are already replaced.
  virtual void foundCharacters(XmlParser&, const std::string& text) { (void)text; }
  virtual void foundCDATA(XmlParser&, const Data& block) { (void)block; }
  virtual void parseErrorOccurred(XmlParser&, const ErrorPtr& error) { (void)error; }
};

class XmlParser : public Object {
 public:
  explicit XmlParser(Data data) : data_(std::move(data)) {}
  std::string className() const override { return "NSXMLParser"; }

  const Data& data() const { return data_; }
  std::shared_ptr<XmlParserDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<XmlParserDelegate>& d) { delegate_ = d; }

  // Parses the whole document once; YES when it was well formed and not aborted.
  bool parse();
  void abortParsing();
  ErrorPtr parserError() const { return error_; }
  long lineNumber() const { return line_; }

  struct Run;

 private:
  Data data_;
  std::weak_ptr<XmlParserDelegate> delegate_;
  ErrorPtr error_;
  long line_ = 0;
  bool aborted_ = false;
  bool parsed_ = false;
  Run* run_ = nullptr;
};

}  // namespace ns
