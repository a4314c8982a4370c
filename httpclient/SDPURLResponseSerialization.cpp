/*
 * Turns a finished response into the value a caller receives, in two stages: validateResponse
 * checks content type and status, then the serializer of the chosen kind reads the body. The JSON,
 * XML and property list classes go through shouldParse first, which lets the body of a refused
 * status through but stops a body of a refused type. Validation and parse errors are joined into
 * one chain, so a result and an error can come back together. Callers pass in an error pointer
 * that starts out null, since an accepted response leaves it untouched. The archive methods write
 * and read the settings under matching keys.
 */
#include "httpclient/SDPURLResponseSerialization.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyList.h"

namespace {

// The English format string is itself the lookup key in the SDPNetworking table, so rewording a
// message in a caller also changes the key that its translations must be stored under.
std::string localizedFormat(const char* format) {
  return ns::Bundle::mainBundle()->localizedStringForKey(format, "", "SDPNetworking");
}

// Builds the user info shared by both validation errors. Null data leaves the data key out. The
// response is cast to non-const just to be held as a dictionary value; nothing here changes it.
ns::Dictionary failureInfo(const std::shared_ptr<const ns::HttpUrlResponse>& response,
                           const ns::Data* data, std::string message) {
  ns::Dictionary info;
  info.setObject(ns::LocalizedDescriptionKey, std::move(message));
  info.setObject(ns::URLErrorFailingURLErrorKey, response->URL().absoluteString());
  info.setObject(SDPNetworkingOperationFailingURLResponseErrorKey,
                 ns::Value(std::const_pointer_cast<ns::HttpUrlResponse>(response)));
  if (data) info.setObject(SDPNetworkingOperationFailingURLResponseDataErrorKey, ns::Value(*data));
  return info;
}

// The JSON and property list readers fill in an error by value, while error chains are built from
// shared pointers, so domain, code and user info are copied over.
ns::ErrorPtr toPtr(const ns::Error& error) {
  return std::make_shared<ns::Error>(error.domain(), error.code(), error.userInfo());
}

// Keeps two cases apart in an archive: nullopt (accept every status) becomes nil, while an empty
// set (accept none) becomes an empty array. decodeBase turns them back the same way.
ns::Value arrayOfCodes(const std::optional<std::set<long>>& codes) {
  if (!codes) return {};
  ns::Array array;
  for (long code : *codes) array.emplace_back(code);
  return ns::Value(std::move(array));
}

ns::Value arrayOfTypes(const std::optional<std::set<std::string>>& types) {
  if (!types) return {};
  ns::Array array;
  for (const auto& type : *types) array.emplace_back(type);
  return ns::Value(std::move(array));
}

// Runs from the base constructor, so constructing a serializer of any kind registers all five
// names, once per process. The strings equal what className() answers in each class; a new
// serializer class needs its own line here.
void registerResponseCodingOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    using U = ns::KeyedUnarchiver;
    U::registerClass<SDPHTTPResponseSerializer>("SDPHTTPResponseSerializer");
    U::registerClass<SDPJSONResponseSerializer>("SDPJSONResponseSerializer");
    U::registerClass<SDPXMLParserResponseSerializer>("SDPXMLParserResponseSerializer");
    U::registerClass<SDPPropertyListResponseSerializer>("SDPPropertyListResponseSerializer");
    U::registerClass<SDPCompoundResponseSerializer>("SDPCompoundResponseSerializer");
  });
}

// One space counts as no content, but nothing longer does: a body of two spaces or a line break
// still goes to the JSON parser.
bool isBlank(const ns::Data* data) {
  return !data || data->empty() || (data->size() == 1 && (*data)[0] == ' ');
}

}  // namespace

// ---- error helpers

ns::ErrorPtr chainUnderlyingError(const ns::ErrorPtr& error, const ns::ErrorPtr& underlying) {
  if (!error) return underlying;
  if (!underlying || error->userInfo().contains(ns::UnderlyingErrorKey)) return error;
  // The error may be shared with other holders, so its user info is copied and a new error is made
  // instead of changing this one.
  ns::Dictionary info = error->userInfo();
  info.setObject(ns::UnderlyingErrorKey, ns::Value(underlying));
  return ns::Error::errorWithDomain(error->domain(), error->code(), std::move(info));
}

// The whole chain is searched because a refused type can sit beneath a refused status: for a 500
// with a text/html body the JSON serializer makes -1011 on top and -1016 under it. Code and domain
// must match on the same error.
bool errorChainContainsCode(const ns::ErrorPtr& error, long code, const std::string& domain) {
  for (auto e = error; e; e = e->underlyingError())
    if (e->code() == code && e->domain() == domain) return true;
  return false;
}

// Rebuilds containers recursively and returns scalars as they are. For example
// {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}: the array keeps its positions, and a
// dictionary that loses its last key stays as an empty one.
ns::Value jsonValueWithoutNulls(const ns::Value& value, unsigned readingOptions) {
  // Containers here are values, so the mutable-containers option changes nothing.
  if (const auto* array = value.asArray()) {
    ns::Array result;
    result.reserve(array->size());
    for (const auto& element : *array) result.push_back(jsonValueWithoutNulls(element, readingOptions));
    return ns::Value(std::move(result));
  }
  if (const auto* dictionary = value.asDictionary()) {
    ns::Dictionary result;
    for (const auto& [key, element] : *dictionary) {
      if (element.isNull()) continue;
      result.setObject(key, element.isArray() || element.isDictionary()
                                ? jsonValueWithoutNulls(element, readingOptions)
                                : element);
    }
    return ns::Value(std::move(result));
  }
  return value;
}

// ---- plain serializer

SDPHTTPResponseSerializer::SDPHTTPResponseSerializer() {
  // Subclass constructors run after this one, so they start with the status codes 200 to 299 and
  // only set their content types.
  registerResponseCodingOnce();
  std::set<long> codes;
  // Codes come in ascending order, so the end position is the right hint and each insert avoids a
  // search.
  for (long code = 200; code < 300; ++code) codes.insert(codes.end(), code);
  acceptableStatusCodes = std::move(codes);
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPHTTPResponseSerializer::serializer() {
  return std::make_shared<SDPHTTPResponseSerializer>();
}

// Checks the type first and the status second, and runs both even if the first fails. A null or
// non-HTTP response passes, since there is no status to judge. When the response is accepted,
// *error is not written at all.
bool SDPHTTPResponseSerializer::validateResponse(const ns::UrlResponsePtr& response,
                                                 const ns::Data* data, ns::ErrorPtr* error) const {
  if (!response || !response->isHTTP()) return true;
  const auto http = std::static_pointer_cast<const ns::HttpUrlResponse>(response);
  bool valid = true;
  ns::ErrorPtr made;
  // Errors name the failing URL: a response without one makes none, and its status passes.
  // (Responses made here always carry one; the rule stands for those that come from elsewhere.)
  const bool hasURL = !http->URL().absoluteString().empty();
  const auto& mime = http->MIMEType();
  if (acceptableContentTypes && !(mime && acceptableContentTypes->count(*mime))) {
    valid = false;
    // A refused type with no body makes the response invalid without making an error, as there are
    // no bytes to misread. shouldParse relies on this: it finds no type error and lets the call go
    // on.
    if (data && !data->empty() && hasURL) {
      const std::string message =
          ns::format(localizedFormat("Request failed: unacceptable content-type: %@"),
                     mime ? ns::Value(*mime) : ns::Value());
      made = ns::Error::errorWithDomain(SDPURLResponseSerializationErrorDomain,
                                        SDPURLErrorCannotDecodeContentData,
                                        failureInfo(http, data, message));
    }
  }
  if (acceptableStatusCodes && !acceptableStatusCodes->count(http->statusCode()) && hasURL) {
    valid = false;
    const std::string message = ns::format(
        localizedFormat("Request failed: %@ (%ld)"),
        ns::Value(ns::HttpUrlResponse::localizedStringForStatusCode(http->statusCode())),
        static_cast<long>(http->statusCode()));
    ns::Dictionary info = failureInfo(http, data, message);
    // The status error becomes the outer one and keeps the type error beneath it, so a caller
    // reads "Request failed: ... (404)" first and can still find the wrong type in the chain.
    if (made) info.setObject(ns::UnderlyingErrorKey, ns::Value(made));
    made = ns::Error::errorWithDomain(SDPURLResponseSerializationErrorDomain,
                                      SDPURLErrorBadServerResponse, std::move(info));
  }
  if (!valid && error) *error = made;
  return valid;
}

ns::Value SDPHTTPResponseSerializer::responseObjectForResponse(const ns::UrlResponsePtr& response,
                                                               const ns::Data* data,
                                                               ns::ErrorPtr* error) {
  // The verdict is dropped on purpose, as the bytes are handed over either way; null data gives
  // nil.
  validateResponse(response, data, error);
  return data ? ns::Value(*data) : ns::Value();
}

// With an error pointer, a 404 with an application/json body is parsed by the JSON serializer,
// while a 200 with a text/html body is not. Without one, every refusal stops parsing, because the
// caller could not learn that the result came from a refused response.
bool SDPHTTPResponseSerializer::shouldParse(const ns::UrlResponsePtr& response,
                                            const ns::Data* data, ns::ErrorPtr* error) const {
  if (validateResponse(response, data, error)) return true;
  if (!error) return false;
  return !errorChainContainsCode(*error, SDPURLErrorCannotDecodeContentData,
                                 SDPURLResponseSerializationErrorDomain);
}

// Subclasses call this first and then add their own keys. decodeBase reads these two keys, so a
// renamed key must change in both.
void SDPHTTPResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const {
  coder.encodeObject(arrayOfCodes(acceptableStatusCodes), "acceptableStatusCodes");
  coder.encodeObject(arrayOfTypes(acceptableContentTypes), "acceptableContentTypes");
}

void SDPHTTPResponseSerializer::decodeBase(ns::KeyedUnarchiver& coder) {
  // A missing or mistyped set decodes as nil, which accepts everything, as a nil set does.
  acceptableStatusCodes.reset();
  // asArray() gives a pointer, so the decoded value is kept in a local for as long as its elements
  // are read. Elements that are not numbers are skipped; if none is left the set is empty, which
  // refuses every status instead of accepting all.
  const ns::Value codesValue = coder.decodeObjectForKey("acceptableStatusCodes");
  if (const auto* codes = codesValue.asArray()) {
    std::set<long> set;
    for (const auto& code : *codes)
      if (code.isNumber()) set.insert(static_cast<long>(code.longLongValue()));
    acceptableStatusCodes = std::move(set);
  }
  acceptableContentTypes.reset();
  const ns::Value typesValue = coder.decodeObjectForKey("acceptableContentTypes");
  if (const auto* types = typesValue.asArray()) {
    std::set<std::string> set;
    for (const auto& type : *types)
      if (const auto* text = type.asString()) set.insert(*text);
    acceptableContentTypes = std::move(set);
  }
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPHTTPResponseSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPHTTPResponseSerializer>();
  serializer->decodeBase(coder);
  return serializer;
}

// Assigns both sets over the new object's defaults, so a nullopt here also replaces the default
// 200 to 299.
std::shared_ptr<SDPHTTPResponseSerializer> SDPHTTPResponseSerializer::copy() const {
  auto other = std::make_shared<SDPHTTPResponseSerializer>();
  other->acceptableStatusCodes = acceptableStatusCodes;
  other->acceptableContentTypes = acceptableContentTypes;
  return other;
}

// ---- JSON

SDPJSONResponseSerializer::SDPJSONResponseSerializer() {
  // Replaces the inherited nullopt, which would accept any type. Types are compared as whole
  // strings, so a variant such as application/problem+json has to be added by the caller.
  acceptableContentTypes = std::set<std::string>{"application/json", "text/json", "text/javascript"};
}

std::shared_ptr<SDPJSONResponseSerializer> SDPJSONResponseSerializer::serializer() {
  return serializerWithReadingOptions(0);
}

std::shared_ptr<SDPJSONResponseSerializer> SDPJSONResponseSerializer::serializerWithReadingOptions(
    unsigned options) {
  auto serializer = std::make_shared<SDPJSONResponseSerializer>();
  serializer->readingOptions = options;
  return serializer;
}

// Validates, parses, then strips nulls if asked. A 500 whose body is valid JSON returns the parsed
// value together with the status error; a refused type returns nil with the type error.
ns::Value SDPJSONResponseSerializer::responseObjectForResponse(const ns::UrlResponsePtr& response,
                                                               const ns::Data* data,
                                                               ns::ErrorPtr* error) {
  if (!shouldParse(response, data, error)) return {};
  // A blank body is not a parse error: the result is nil and *error keeps whatever validation put
  // there.
  if (isBlank(data)) return {};
  ns::Error parseError;
  ns::Value object = ns::JSONSerialization::JSONObjectWithData(*data, readingOptions, &parseError);
  if (object && removesKeysWithNullValues) object = jsonValueWithoutNulls(object, readingOptions);
  // A parse error goes on top with the validation error beneath it. After a successful parse the
  // first argument is null, so the validation error, or null, stays in place.
  if (error) *error = chainUnderlyingError(object ? nullptr : toPtr(parseError), *error);
  return object;
}

void SDPJSONResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const {
  SDPHTTPResponseSerializer::encodeWithCoder(coder);
  // Widened for the archive; initWithCoder narrows it back to unsigned.
  coder.encodeObject(ns::Value(static_cast<unsigned long long>(readingOptions)), "readingOptions");
  coder.encodeObject(ns::Value(removesKeysWithNullValues), "removesKeysWithNullValues");
}

std::shared_ptr<SDPJSONResponseSerializer> SDPJSONResponseSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPJSONResponseSerializer>();
  serializer->decodeBase(coder);
  serializer->readingOptions =
      static_cast<unsigned>(coder.decodeObjectForKey("readingOptions").unsignedLongLongValue());
  serializer->removesKeysWithNullValues =
      coder.decodeObjectForKey("removesKeysWithNullValues").boolValue();
  return serializer;
}

// A copy keeps this class's own settings only; its accepted codes and types are the defaults.
std::shared_ptr<SDPHTTPResponseSerializer> SDPJSONResponseSerializer::copy() const {
  auto other = std::make_shared<SDPJSONResponseSerializer>();
  other->readingOptions = readingOptions;
  other->removesKeysWithNullValues = removesKeysWithNullValues;
  return other;
}

// ---- XML

SDPXMLParserResponseSerializer::SDPXMLParserResponseSerializer() {
  acceptableContentTypes = std::set<std::string>{"application/xml", "text/xml"};
}

std::shared_ptr<SDPXMLParserResponseSerializer> SDPXMLParserResponseSerializer::serializer() {
  return std::make_shared<SDPXMLParserResponseSerializer>();
}

// Null data gives a parser over no bytes, not nil, so bad or absent XML shows up when the caller
// runs the parser. Here *error can hold nothing but a validation error.
ns::Value SDPXMLParserResponseSerializer::responseObjectForResponse(
    const ns::UrlResponsePtr& response, const ns::Data* data, ns::ErrorPtr* error) {
  if (!shouldParse(response, data, error)) return {};
  // Not run yet: the caller sets its delegate and parses.
  return ns::Value(std::make_shared<ns::XmlParser>(data ? *data : ns::Data()));
}

std::shared_ptr<SDPXMLParserResponseSerializer> SDPXMLParserResponseSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPXMLParserResponseSerializer>();
  serializer->decodeBase(coder);
  return serializer;
}

// Carries the accepted codes and types over, which the JSON and property list copies do not.
std::shared_ptr<SDPHTTPResponseSerializer> SDPXMLParserResponseSerializer::copy() const {
  auto other = std::make_shared<SDPXMLParserResponseSerializer>();
  other->acceptableStatusCodes = acceptableStatusCodes;
  other->acceptableContentTypes = acceptableContentTypes;
  return other;
}

// ---- property lists

SDPPropertyListResponseSerializer::SDPPropertyListResponseSerializer() {
  acceptableContentTypes = std::set<std::string>{"application/x-plist"};
}

std::shared_ptr<SDPPropertyListResponseSerializer> SDPPropertyListResponseSerializer::serializer() {
  return serializerWithFormat(100, 0);
}

std::shared_ptr<SDPPropertyListResponseSerializer>
SDPPropertyListResponseSerializer::serializerWithFormat(std::uint64_t format,
                                                        std::uint64_t readOptions) {
  auto serializer = std::make_shared<SDPPropertyListResponseSerializer>();
  serializer->format = format;
  serializer->readOptions = readOptions;
  return serializer;
}

ns::Value SDPPropertyListResponseSerializer::responseObjectForResponse(
    const ns::UrlResponsePtr& response, const ns::Data* data, ns::ErrorPtr* error) {
  if (!shouldParse(response, data, error)) return {};
  // Unlike the JSON class, only null data ends here: an empty body goes on to the reader, and a
  // failure there is reported as a parse error.
  if (!data) return {};
  ns::Error parseError;
  ns::Value object = ns::PropertyList::propertyListWithData(*data, nullptr, &parseError);
  if (error) *error = chainUnderlyingError(object ? nullptr : toPtr(parseError), *error);
  return object;
}

void SDPPropertyListResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const {
  SDPHTTPResponseSerializer::encodeWithCoder(coder);
  coder.encodeObject(ns::Value(static_cast<unsigned long long>(format)), "format");
  coder.encodeObject(ns::Value(static_cast<unsigned long long>(readOptions)), "readOptions");
}

std::shared_ptr<SDPPropertyListResponseSerializer> SDPPropertyListResponseSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPPropertyListResponseSerializer>();
  serializer->decodeBase(coder);
  serializer->format = coder.decodeObjectForKey("format").unsignedLongLongValue();
  serializer->readOptions = coder.decodeObjectForKey("readOptions").unsignedLongLongValue();
  return serializer;
}

// As with the JSON copy, the accepted codes and types of the new object are its class defaults.
std::shared_ptr<SDPHTTPResponseSerializer> SDPPropertyListResponseSerializer::copy() const {
  auto other = std::make_shared<SDPPropertyListResponseSerializer>();
  other->format = format;
  other->readOptions = readOptions;
  return other;
}

// ---- compound

std::shared_ptr<SDPCompoundResponseSerializer>
SDPCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
    std::vector<std::shared_ptr<SDPURLResponseSerialization>> serializers) {
  auto compound = std::make_shared<SDPCompoundResponseSerializer>();
  // The order of the list matters, since elements are asked from first to last.
  compound->responseSerializers = std::move(serializers);
  return compound;
}

// With JSON before XML in the list, a 200 of type text/xml with a body is refused by the first and
// answered by the second. A plain serializer hands back whatever body it is given, so it belongs
// at the end of the list.
ns::Value SDPCompoundResponseSerializer::responseObjectForResponse(
    const ns::UrlResponsePtr& response, const ns::Data* data, ns::ErrorPtr* error) {
  for (const auto& element : responseSerializers) {
    if (!std::dynamic_pointer_cast<SDPHTTPResponseSerializer>(element)) continue;
    // Each element gets an error of its own, so the refusal of an earlier element does not reach
    // the caller once a later one succeeds.
    ns::ErrorPtr elementError;
    ns::Value object = element->responseObjectForResponse(response, data, &elementError);
    if (object) {
      if (error) *error = chainUnderlyingError(elementError, *error);
      return object;
    }
  }
  // Nothing answered, so the base class returns the raw data and validates against this object's
  // own sets, which by default take any type and the codes 200 to 299.
  return SDPHTTPResponseSerializer::responseObjectForResponse(response, data, error);
}

// Elements that are not ns::Object cannot be archived and are left out. Reading back keeps those
// of the SDPHTTPResponseSerializer family, the same ones that are asked for a result.
void SDPCompoundResponseSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const {
  SDPHTTPResponseSerializer::encodeWithCoder(coder);
  ns::Array elements;
  for (const auto& element : responseSerializers)
    if (auto object = std::dynamic_pointer_cast<ns::Object>(element))
      elements.emplace_back(std::move(object));
  coder.encodeObject(ns::Value(std::move(elements)), "responseSerializers");
}

std::shared_ptr<SDPCompoundResponseSerializer> SDPCompoundResponseSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPCompoundResponseSerializer>();
  serializer->decodeBase(coder);
  const ns::Value elementsValue = coder.decodeObjectForKey("responseSerializers");
  if (const auto* elements = elementsValue.asArray())
    for (const auto& element : *elements)
      if (auto s = element.asObject<SDPHTTPResponseSerializer>())
        serializer->responseSerializers.push_back(std::move(s));
  return serializer;
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPCompoundResponseSerializer::copy() const {
  auto other = std::make_shared<SDPCompoundResponseSerializer>();
  // Copies the list but shares the elements: a setting changed on an element shows in both
  // compounds.
  other->responseSerializers = responseSerializers;
  return other;
}
