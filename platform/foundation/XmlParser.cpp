/*
 * Feeds one buffer of XML through libxml2's SAX2 push parser and passes the resulting events to a
 * delegate. parse() keeps a Run on its stack; the C callbacks get back to it through the library
 * context, while abortParsing() gets to it through run_. The delegate is called from inside
 * xmlParseChunk, except for the error report, which comes once the library context has been freed.
 */
#include "platform/foundation/XmlParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstring>
#include <mutex>

namespace ns {

struct XmlParser::Run {
  XmlParser& parser;
  std::shared_ptr<XmlParserDelegate> delegate;
  xmlParserCtxtPtr context = nullptr;
  bool anyElement = false;
};

namespace {

// The callbacks receive the libxml2 context itself as user data, because parse() passes null for
// it on creation. Its _private field must point to the live Run before parsing begins.
XmlParser::Run& runOf(void* user) {
  auto* context = static_cast<xmlParserCtxtPtr>(user);
  return *static_cast<XmlParser::Run*>(context->_private);
}

// A negative length means the text ends at a zero byte; otherwise exactly that many bytes are
// taken. A null pointer, such as an absent prefix, gives an empty string.
std::string text(const xmlChar* s, int length = -1) {
  if (!s) return {};
  const char* c = reinterpret_cast<const char*>(s);
  return length < 0 ? std::string(c) : std::string(c, static_cast<std::size_t>(length));
}

void startDocument(void* user) {
  auto& run = runOf(user);
  if (run.delegate) run.delegate->parserDidStartDocument(run.parser);
}

// A document in which no element began gets no end event, even when the library signals one.
void endDocument(void* user) {
  auto& run = runOf(user);
  if (run.delegate && run.anyElement) run.delegate->parserDidEndDocument(run.parser);
}

void startElement(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                  const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
  auto& run = runOf(user);
  // Set before the delegate test, so parse() can recognise a document without elements even when
  // nobody listens.
  run.anyElement = true;
  if (!run.delegate) return;
  std::string name = prefix ? text(prefix) + ":" + text(localName) : text(localName);
  Dictionary attrs;
  // Five pointers per attribute: local name, prefix, URI, value start, value end.
  for (int i = 0; i < attributeCount; ++i) {
    // The third attribute starts at pointer 10. Values are not zero-terminated, so their length
    // comes from the start and end pointers.
    const xmlChar** a = attributes + i * 5;
    std::string key = a[1] ? text(a[1]) + ":" + text(a[0]) : text(a[0]);
    // The library keeps an ampersand that came from a reference as "&#38;".
    std::string value = text(a[3], static_cast<int>(a[4] - a[3]));
    // The search resumes after the inserted ampersand, so nothing is decoded twice: "&#38;#38;"
    // becomes "&#38;" and stays so.
    for (std::size_t at = value.find("&#38;"); at != std::string::npos;
         at = value.find("&#38;", at + 1))
      value.replace(at, 5, 1, '&');
    attrs.setObject(key, Value(std::move(value)));
  }
  run.delegate->didStartElement(run.parser, name, attrs);
}

void endElement(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar*) {
  auto& run = runOf(user);
  if (!run.delegate) return;
  run.delegate->didEndElement(run.parser,
                              prefix ? text(prefix) + ":" + text(localName) : text(localName));
}

void characters(void* user, const xmlChar* chars, int length) {
  auto& run = runOf(user);
  if (run.delegate) run.delegate->foundCharacters(run.parser, text(chars, length));
}

void cdata(void* user, const xmlChar* block, int length) {
  auto& run = runOf(user);
  if (!run.delegate) return;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(block);
  run.delegate->foundCDATA(run.parser, Data(bytes, bytes + length));
}

// External entities and DTDs are never fetched: any such reference resolves to nothing.
xmlParserInputPtr noExternalEntities(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void quiet(void*, const char*, ...) {}

}  // namespace

bool XmlParser::parse() {
  if (parsed_) return false;  // one document, parsed once
  parsed_ = true;
  // The entity loader is a process-wide libxml2 setting, so it is installed once, ahead of the
  // first context.
  static std::once_flag initialised;
  std::call_once(initialised, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(noExternalEntities);
  });
  // Locking holds the delegate alive until parse() returns. If it is already gone, the document is
  // still checked, without events.
  Run run{*this, delegate_.lock()};
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  // This mark makes libxml2 use the namespace-aware element callbacks set below.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = startDocument;
  sax.endDocument = endDocument;
  sax.startElementNs = startElement;
  sax.endElementNs = endElement;
  sax.characters = characters;
  sax.cdataBlock = cdata;
  sax.warning = quiet;
  sax.error = quiet;
  run.context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
  if (!run.context) {
    error_ = Error::errorWithDomain(XMLParserErrorDomain, 1);
    return false;
  }
  // Creation was given no bytes, so no callback has run yet and this is early enough for runOf().
  run.context->_private = &run;
  xmlCtxtUseOptions(run.context, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  run_ = &run;
  const char* bytes = reinterpret_cast<const char*>(data_.data());
  // The final 1 says that no more input follows, so an unfinished document is detected here. Empty
  // data skips the library and takes the failure path.
  const int result = data_.empty()
                         ? XML_ERR_DOCUMENT_EMPTY
                         : xmlParseChunk(run.context, bytes, static_cast<int>(data_.size()), 1);
  line_ = xmlSAX2GetLineNumber(run.context);
  const bool wellFormed = result == 0 && run.context->wellFormed && !aborted_;
  // Run and its context are about to go away; from here abortParsing() does nothing.
  run_ = nullptr;
  // The library keeps declared entities in a document of its own, even for event parsing.
  if (run.context->myDoc) {
    // xmlFreeParserCtxt does not free this document, so it has to be released separately.
    xmlFreeDoc(run.context->myDoc);
    run.context->myDoc = nullptr;
  }
  xmlFreeParserCtxt(run.context);
  if (wellFormed) return true;
  // An abort outranks whatever the library returned.
  long code = aborted_ ? 512 /* delegate abort */ : result != 0 ? result : XML_ERR_DOCUMENT_EMPTY;
  if (!aborted_ && !run.anyElement && result == 0) code = XMLParserEmptyDocumentError;
  Dictionary info;
  info.setObject(LocalizedDescriptionKey,
                 Value(aborted_ ? std::string("The parse was stopped.")
                                : "The XML document is not well formed (line " +
                                      std::to_string(line_) + ")."));
  error_ = Error::errorWithDomain(XMLParserErrorDomain, code, std::move(info));
  // error_ is stored first, so the delegate can already read parserError(). An abort is not
  // reported to it.
  if (!aborted_ && run.delegate) run.delegate->parseErrorOccurred(*this, error_);
  return false;
}

// Works only while xmlParseChunk is running, so in practice from a delegate callback. Calls before
// or after parsing, and repeated calls, have no effect.
void XmlParser::abortParsing() {
  if (!run_ || aborted_) return;
  aborted_ = true;
  xmlStopParser(run_->context);
}

}  // namespace ns
