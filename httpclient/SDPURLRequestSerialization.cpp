/*
 * Turns a method, a URL text and a parameters value into a ready URL request. A new request first
 * receives the transfer properties that were set, then goes through a virtual serialization step
 * that fills in missing default headers and writes the parameters as a query, form, JSON or
 * property-list body. JSON and property-list serializers hand methods that carry parameters in the
 * URI back to the form serializer. Nested parameters are flattened into name/value pairs by one
 * recursive function, shared by query encoding and multipart forms. Headers, style and query
 * callback live in the base class, so archiving and copying in subclasses build on its helpers.
 */
#include "httpclient/SDPURLRequestSerialization.h"

#include <algorithm>
#include <mutex>

#include "httpclient/SDPMultipartFormData.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Icu.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Utf16.h"

namespace {

// The order in which changed transfer properties are copied onto a request.
constexpr const char* kObservedKeyPaths[] = {"allowsCellularAccess",    "cachePolicy",
                                             "HTTPShouldHandleCookies", "HTTPShouldUsePipelining",
                                             "networkServiceType",      "timeoutInterval"};

// One ordering serves both dictionary keys and set elements, so equal parameters give the same
// query text whatever order the container hands them out in.
bool textLess(const std::string& a, const std::string& b) { return ns::utf16::compare(a, b) < 0; }

// Works on ASCII letters alone and ignores the locale, so "get" becomes "GET" under any language
// setting and other bytes pass through unchanged.
std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string acceptLanguage() {
  std::string header;
  const auto languages = ns::Bundle::preferredLanguages();
  for (std::size_t i = 0; i < languages.size(); ++i) {
    // Each further language weighs 0.1 less: 1, 0.9, 0.8 and so on. The break below fires at 0.5,
    // so at most six languages are listed.
    const float q = 1.0f - 0.1f * static_cast<float>(i);
    if (!header.empty()) header += ", ";
    // One significant digit hides float rounding, so a weight stored as 0.6999999 is still written
    // as "0.7".
    header += languages[i] + ";q=" + ns::format("%0.1g", static_cast<double>(q));
    if (q <= 0.5f) break;
  }
  return header;
}

// Builds text of the form "Name/1.2 (model; iOS 15.0; Scale/2.00)". The executable name and short
// version are preferred, with the bundle identifier and bundle version as fallbacks.
std::string userAgent() {
  const auto bundle = ns::Bundle::mainBundle();
  auto info = [&](const char* key) { return bundle->objectForInfoDictionaryKey(key); };
  ns::Value name = info("CFBundleExecutable");
  if (!name) name = info("CFBundleIdentifier");
  ns::Value version = info("CFBundleShortVersionString");
  if (!version) version = info("CFBundleVersion");
  const auto device = dev::DeviceProfile::current();
  const std::string scale = ns::format("%0.2f", device->screenScale);
  std::string text = ns::describe(name) + "/" + ns::describe(version) + " (" + device->model +
                     "; iOS " + device->systemVersion + "; Scale/" + scale + ")";
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // The name or model may hold other scripts, while a header value should stay ASCII. The
  // transform romanizes what it can and removes the rest; if it yields nothing, the text stays as
  // it was.
  if (!ascii) {
    if (auto latin = ns::icu::transliterate(text, "Any-Latin; Latin-ASCII; [:^ASCII:] Remove"))
      text = std::move(*latin);
  }
  return text;
}

// Appends the query before any fragment, so that it does not end up inside the fragment.
std::optional<ns::Url> urlWithQuery(const ns::Url& url, const std::string& query) {
  std::string text = url.absoluteString();
  std::string fragment;
  if (url.fragment()) {
    const auto hash = text.rfind('#');
    if (hash != std::string::npos) {
      fragment = text.substr(hash);
      text.resize(hash);
    }
  }
  text += (url.query() ? "&" : "?") + query + fragment;
  // The joined text is parsed again, so the result is empty when it does not form a URL.
  return ns::Url::URLWithString(text);
}

// Runs from the base constructor, so the class names are known to the unarchiver once the first
// serializer of any kind has been built. The once flag makes repeated and concurrent construction
// register them a single time.
void registerRequestCodingOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    ns::KeyedUnarchiver::registerClass<SDPHTTPRequestSerializer>("SDPHTTPRequestSerializer");
    ns::KeyedUnarchiver::registerClass<SDPJSONRequestSerializer>("SDPJSONRequestSerializer");
    ns::KeyedUnarchiver::registerClass<SDPPropertyListRequestSerializer>(
        "SDPPropertyListRequestSerializer");
  });
}

// Moves a stack-local error into shared ownership, because the caller's error pointer outlives the
// serializing call.
ns::ErrorPtr writingError(const ns::Error& error) {
  return std::make_shared<ns::Error>(error.domain(), error.code(), error.userInfo());
}

}  // namespace

// ---- values and encodings

SDPValueSet::SDPValueSet(ns::Array elements) {
  // Keeps the first of equal elements in their given order and drops nil ones: [1, 2, 1] becomes
  // 1, 2. Each element is compared with those already kept, so the cost grows quadratically with
  // the number of distinct values.
  for (auto& element : elements) {
    const bool seen = std::any_of(elements_.begin(), elements_.end(),
                                  [&](const ns::Value& v) { return v.isEqual(element); });
    if (!seen && element) elements_.push_back(std::move(element));
  }
}

std::shared_ptr<SDPValueSet> SDPValueSet::setWithArray(ns::Array elements) {
  return std::make_shared<SDPValueSet>(std::move(elements));
}

// Puts each element on its own indented line between "{(" and ")}"; an empty set gives the two
// brackets on two lines.
std::string SDPValueSet::description() const {
  std::string text = "{(";
  for (std::size_t i = 0; i < elements_.size(); ++i)
    text += (i ? ",\n    " : "\n    ") + ns::describe(elements_[i]);
  return text + "\n)}";
}

std::optional<ns::Data> SDPDataFromString(std::string_view utf8, std::uint64_t encoding) {
  // Lone surrogates are replaced before any encoding is chosen, so the UTF-8 branch and the
  // converter both start from well-formed text.
  const std::string text = ns::utf16::sanitized(utf8);
  const char* charset = nullptr;
  switch (encoding) {
    case SDPUTF8StringEncoding:
      return ns::dataFromString(text);
    case SDPASCIIStringEncoding:
      charset = "US-ASCII";
      break;
    case SDPISOLatin1StringEncoding:
      charset = "ISO-8859-1";
      break;
    case SDPGB18030StringEncoding:
      charset = "GB18030";
      break;
    // An unknown encoding number is reported as no data; there is no fallback to UTF-8.
    default:
      return std::nullopt;
  }
  auto bytes = ns::icu::encodeText(text, charset);
  if (!bytes) return std::nullopt;
  return ns::dataFromString(*bytes);
}

// ---- query strings

std::string escapeFormComponent(std::string_view input) {
  // Built once on first use. Starting from the characters legal in a query, it removes the
  // delimiters, so "a b&c" becomes "a%20b%26c" and a value cannot be mistaken for a further pair.
  // "/" and "?" stay as they are.
  static const ns::AllowedCharacters allowed =
      ns::AllowedCharacters::urlQueryAllowed().removing(":#[]@").removing("!$&'()*+,;=");
  const std::string text = ns::utf16::sanitized(input);
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Pure ASCII has no multi-byte characters to cut, so it skips the costly search for grapheme
  // boundaries.
  if (ascii) return ns::percentEncode(text, allowed);
  // Batches of 50 UTF-16 units, widened to whole grapheme clusters so that no character is cut.
  const auto boundaries = ns::icu::graphemeBoundaries(text);
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    // Counted from the batch's start, so long texts stay linear.
    const std::string_view rest(text.data() + start, text.size() - start);
    // Finds the byte offset 50 UTF-16 units on, then the first cluster boundary at or after it.
    // With 49 letters followed by "e" and a combining accent, the target is byte 50, between the
    // two; the boundary is byte 52, so the accent stays with its letter.
    const std::size_t target = start + ns::utf16::offsetOfIndex(rest, 50);
    const auto end = std::lower_bound(boundaries.begin(), boundaries.end(), target);
    // Past the last boundary the batch simply takes the remaining text, which ends the loop.
    const std::size_t stop = end == boundaries.end() ? text.size() : *end;
    result += ns::percentEncode(std::string_view(text.data() + start, stop - start), allowed);
    start = stop;
  }
  return result;
}

std::string SDPQueryStringPair::URLEncodedStringValue() const {
  // A null value leaves out the "=" as well, which keeps it distinct from a value with empty text,
  // written as "name=".
  if (value.isNil() || value.isNull()) return escapeFormComponent(ns::describe(field));
  return escapeFormComponent(ns::describe(field)) + "=" + escapeFormComponent(ns::describe(value));
}

// Recurses until it reaches a value that is no container, extending the name on the way: {"a":
// {"b": 1}, "c": [2, 3]} gives a[b]=1, c[]=2, c[]=3. Names are not escaped yet, because multipart
// forms use them as they are. An empty container adds no pair.
std::vector<SDPQueryStringPair> flattenParameterPairs(const ns::Value& key, const ns::Value& value) {
  std::vector<SDPQueryStringPair> pairs;
  auto append = [&](const ns::Value& k, const ns::Value& v) {
    auto nested = flattenParameterPairs(k, v);
    pairs.insert(pairs.end(), std::make_move_iterator(nested.begin()),
                 std::make_move_iterator(nested.end()));
  };
  if (const auto* dictionary = value.asDictionary()) {
    auto keys = dictionary->allKeys();
    // Dictionary order is not something to rely on, so sorting is what makes the resulting query
    // reproducible.
    std::sort(keys.begin(), keys.end(), textLess);
    for (const auto& nestedKey : keys) {
      const ns::Value& nestedValue = dictionary->objectForKey(nestedKey);
      if (!nestedValue) continue;
      // At the top level there is no outer key, so the name is the bare key; deeper down it is
      // wrapped in brackets after the outer name.
      append(key ? ns::Value(ns::describe(key) + "[" + nestedKey + "]") : ns::Value(nestedKey),
             nestedValue);
    }
  } else if (const auto* array = value.asArray()) {
    // Array elements keep their order, since it can carry meaning. A dictionary inside the array
    // goes on from this name, as in "c[][x]".
    const ns::Value name(ns::describe(key) + "[]");
    for (const auto& element : *array) append(name, element);
  } else if (const auto set = value.asObject<SDPValueSet>()) {
    std::vector<std::pair<std::string, const ns::Value*>> sorted;
    // Each description is computed once and kept beside a pointer to its element. The pointers
    // refer into the set's own array, which the local shared pointer keeps alive until the loop
    // below is done.
    for (const auto& element : set->allObjects()) sorted.emplace_back(ns::describe(element), &element);
    // The order is that of the text, so 10 comes before 9. Elements with the same text, such as
    // the number 1 and the string "1", keep their order in the set.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return textLess(a.first, b.first); });
    for (const auto& [text, element] : sorted) append(key, *element);
  } else {
    // Nil and null values also end up here as a pair. Callers therefore test for nil parameters
    // first; otherwise a nameless pair would result.
    pairs.emplace_back(key, value);
  }
  return pairs;
}

std::string formEncodeParameters(const ns::Value& parameters) {
  std::string query;
  for (const auto& pair : flattenParameterPairs(ns::Value(), parameters)) {
    // The separator depends on the text so far, so the first pair gets no leading "&".
    if (!query.empty()) query += '&';
    query += pair.URLEncodedStringValue();
  }
  return query;
}

// ---- the form serializer

SDPHTTPRequestSerializer::SDPHTTPRequestSerializer() {
  registerRequestCodingOnce();
  headers_.setObject("Accept-Language", acceptLanguage());
  headers_.setObject("User-Agent", userAgent());
  // Names must be in upper case, because the lookup converts the request's method before
  // comparing. The same holds for a set passed to the setter.
  uriMethods_ = {"GET", "HEAD", "DELETE"};
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPHTTPRequestSerializer::serializer() {
  return std::make_shared<SDPHTTPRequestSerializer>();
}

// Like the other transfer setters, stores the value and marks its name even if the value equals
// the default. The marked name must match an entry in kObservedKeyPaths exactly, or
// requestWithMethod would never copy the value.
void SDPHTTPRequestSerializer::setAllowsCellularAccess(bool on) {
  allowsCellularAccess_ = on;
  mark("allowsCellularAccess");
}
void SDPHTTPRequestSerializer::setCachePolicy(ns::UrlRequestCachePolicy policy) {
  cachePolicy_ = policy;
  mark("cachePolicy");
}
void SDPHTTPRequestSerializer::setHTTPShouldHandleCookies(bool on) {
  handleCookies_ = on;
  mark("HTTPShouldHandleCookies");
}
void SDPHTTPRequestSerializer::setHTTPShouldUsePipelining(bool on) {
  pipelining_ = on;
  mark("HTTPShouldUsePipelining");
}
void SDPHTTPRequestSerializer::setNetworkServiceType(int type) {
  networkServiceType_ = type;
  mark("networkServiceType");
}
void SDPHTTPRequestSerializer::setTimeoutInterval(double seconds) {
  timeoutInterval_ = seconds;
  mark("timeoutInterval");
}

// Passing no value removes the default header, so later requests no longer receive it from here.
// Requests already built are copies and keep theirs.
void SDPHTTPRequestSerializer::setValue(std::optional<std::string> value, const std::string& field) {
  if (value)
    headers_.setObject(field, std::move(*value));
  else
    headers_.removeObjectForKey(field);
}

std::optional<std::string> SDPHTTPRequestSerializer::valueForHTTPHeaderField(
    const std::string& field) const {
  // A header stored as something other than a string counts as absent, matching
  // applyDefaultHeaders, which does not send it either.
  if (const auto* text = headers_.objectForKey(field).asString()) return *text;
  return std::nullopt;
}

// Stores the HTTP Basic form, the Base64 of "username:password". A receiver splits at the first
// colon, so the username must not contain one.
void SDPHTTPRequestSerializer::setAuthorizationHeaderFieldWithUsername(std::string_view username,
                                                                       std::string_view password) {
  std::string credentials(username);
  credentials += ':';
  credentials += password;
  headers_.setObject("Authorization", "Basic " + ns::base64::encode(credentials));
}

void SDPHTTPRequestSerializer::clearAuthorizationHeader() {
  headers_.removeObjectForKey("Authorization");
}

// Clears the callback because it takes precedence over the style; left in place, it would make
// this call ineffective.
void SDPHTTPRequestSerializer::setQueryStringSerializationWithStyle(std::uint64_t style) {
  style_ = style;
  queryBlock_ = nullptr;
}

// The style is left untouched, so passing an empty callback returns to the style set before.
void SDPHTTPRequestSerializer::setQueryStringSerializationWithBlock(QueryStringSerialization block) {
  queryBlock_ = std::move(block);
}

void SDPHTTPRequestSerializer::applyDefaultHeaders(ns::UrlRequest& request) const {
  for (const auto& [field, value] : headers_) {
    // Fields already on the request win; the defaults fill gaps and never overwrite.
    if (request.valueForHTTPHeaderField(field)) continue;
    if (const auto* text = value.asString()) request.setValue(*text, field);
  }
}

bool SDPHTTPRequestSerializer::encodesParametersInURI(const std::string& method) const {
  return uriMethods_.count(upperAscii(method)) > 0;
}

std::optional<ns::UrlRequest> SDPHTTPRequestSerializer::requestWithMethod(
    const std::string& method, std::string_view URLString, const ns::Value& parameters,
    ns::ErrorPtr* error) {
  ns::UrlRequest request = ns::UrlRequest::requestWithURL(URLString);
  request.setHTTPMethod(method);
  // Copies a property only if its setter was called. Otherwise the member defaults here, such as a
  // timeout of 0 or cellular access off, would replace the request's own defaults.
  for (const char* key : kObservedKeyPaths) {
    if (!changed_.count(key)) continue;
    // Converted to a string so that the comparisons below look at the characters and not at
    // pointer values.
    const std::string name = key;
    if (name == "allowsCellularAccess") request.setAllowsCellularAccess(allowsCellularAccess_);
    if (name == "cachePolicy") request.setCachePolicy(cachePolicy_);
    if (name == "HTTPShouldHandleCookies") request.setHTTPShouldHandleCookies(handleCookies_);
    if (name == "HTTPShouldUsePipelining") request.setHTTPShouldUsePipelining(pipelining_);
    if (name == "networkServiceType") request.setNetworkServiceType(networkServiceType_);
    if (name == "timeoutInterval") request.setTimeoutInterval(timeoutInterval_);
  }
  // This call is virtual, so a JSON or property-list serializer inherits the whole method and
  // still writes its own kind of body.
  return requestBySerializingRequest(request, parameters, error);
}

std::optional<ns::UrlRequest> SDPHTTPRequestSerializer::requestBySerializingRequest(
    const ns::UrlRequest& request, const ns::Value& parameters, ns::ErrorPtr* error) {
  ns::UrlRequest copy = request;
  // Defaults go in before the Content-Type check further down, so a Content-Type set as a default
  // header wins over the form type.
  applyDefaultHeaders(copy);
  // Stays unset, as opposed to empty, when there are no parameters or the style is not the default
  // one; the URL is then left alone.
  std::optional<std::string> query;
  if (parameters) {
    if (queryBlock_) {
      ns::ErrorPtr blockError;
      // The callback sees the request as it was passed in, before default headers. It signals
      // failure through the error alone; text returned along with an error is discarded.
      std::string text = queryBlock_(request, parameters, &blockError);
      if (blockError) {
        if (error) *error = blockError;
        return std::nullopt;
      }
      query = std::move(text);
    } else if (style_ == SDPHTTPRequestQueryStringDefaultStyle) {
      query = formEncodeParameters(parameters);
    }
  }
  if (encodesParametersInURI(request.HTTPMethod())) {
    if (query && copy.URL()) copy.setURL(urlWithQuery(*copy.URL(), *query));
  } else {
    // Methods with a body get the form type and a body even without parameters; the body is then
    // empty data.
    if (!copy.valueForHTTPHeaderField("Content-Type"))
      copy.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
    // The default style has already escaped everything to ASCII, which has the same bytes in each
    // supported encoding. The string encoding thus matters for text from a callback.
    copy.setHTTPBody(SDPDataFromString(query.value_or(""), stringEncoding_));
  }
  return copy;
}

std::optional<ns::UrlRequest> SDPHTTPRequestSerializer::multipartFormRequestWithMethod(
    const std::string& method, std::string_view URLString, const ns::Value& parameters,
    const MultipartBodyBlock& block, ns::ErrorPtr* error) {
  // Parameters are held back here so that they do not also land in the query or a form body; they
  // become parts below.
  auto request = requestWithMethod(method, URLString, ns::Value(), error);
  if (!request) return std::nullopt;
  SDPStreamingMultipartFormData formData(*request, SDPUTF8StringEncoding);
  if (parameters) {
    for (const auto& pair : flattenParameterPairs(ns::Value(), parameters)) {
      ns::Data content;
      // Data goes in byte for byte, null becomes an empty part, and other values are sent as their
      // description in the string encoding. Text which that encoding cannot hold also gives an
      // empty part.
      if (const auto* data = pair.value.asData())
        content = *data;
      else if (!pair.value.isNull())
        content = SDPDataFromString(ns::describe(pair.value), stringEncoding_).value_or(ns::Data());
      formData.appendPartWithFormData(content, ns::describe(pair.field));
    }
  }
  // Runs after the parameters, so its parts follow the form fields. The form object is local to
  // this call, so the block must not keep the reference.
  if (block) block(formData);
  return formData.requestByFinalizingMultipartFormData();
}

// ---- coding and copying

void SDPHTTPRequestSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const {
  // Only headers and style are archived. The callback, method set, string encoding and transfer
  // properties come back with their defaults. The keys must stay equal to those read in each
  // initWithCoder.
  coder.encodeObject(ns::Value(headers_), "mutableHTTPRequestHeaders");
  coder.encodeInteger(static_cast<long long>(style_), "queryStringSerializationStyle");
}

// Replaces the whole header table, including the defaults the constructor computed, so a header
// removed before archiving does not reappear.
void SDPHTTPRequestSerializer::takeCodedValues(const ns::Dictionary& headers, std::uint64_t style) {
  headers_ = headers;
  style_ = style;
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPHTTPRequestSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPHTTPRequestSerializer>();
  const ns::Value headers = coder.decodeObjectForKey("mutableHTTPRequestHeaders");
  const auto* dictionary = headers.asDictionary();
  serializer->takeCodedValues(dictionary ? *dictionary : ns::Dictionary(),
                              static_cast<std::uint64_t>(
                                  coder.decodeIntegerForKey("queryStringSerializationStyle")));
  return serializer;
}

// Shared by each copy(), which first creates an object of its own class. The string encoding is
// not carried over and starts at UTF-8 in the copy.
void SDPHTTPRequestSerializer::copyBaseInto(SDPHTTPRequestSerializer& other) const {
  other.headers_ = headers_;
  other.style_ = style_;
  other.queryBlock_ = queryBlock_;
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPHTTPRequestSerializer::copy() const {
  auto other = std::make_shared<SDPHTTPRequestSerializer>();
  copyBaseInto(*other);
  return other;
}

// ---- JSON bodies

std::shared_ptr<SDPJSONRequestSerializer> SDPJSONRequestSerializer::serializer() {
  return serializerWithWritingOptions(0);
}

std::shared_ptr<SDPJSONRequestSerializer> SDPJSONRequestSerializer::serializerWithWritingOptions(
    unsigned options) {
  auto serializer = std::make_shared<SDPJSONRequestSerializer>();
  serializer->writingOptions_ = options;
  return serializer;
}

std::optional<ns::UrlRequest> SDPJSONRequestSerializer::requestBySerializingRequest(
    const ns::UrlRequest& request, const ns::Value& parameters, ns::ErrorPtr* error) {
  // A GET, HEAD or DELETE has its parameters in the query by default, which the base class
  // handles. The qualified call avoids dispatching back into this override.
  if (encodesParametersInURI(request.HTTPMethod()))
    return SDPHTTPRequestSerializer::requestBySerializingRequest(request, parameters, error);
  ns::UrlRequest copy = request;
  applyDefaultHeaders(copy);
  // Without parameters neither Content-Type nor body is touched, so a body already on the request
  // is kept.
  if (parameters) {
    if (!copy.valueForHTTPHeaderField("Content-Type"))
      copy.setValue(std::string("application/json"), "Content-Type");
    ns::Error writeError;
    auto body = ns::JSONSerialization::dataWithJSONObject(parameters, writingOptions_, &writeError);
    // Parameters that cannot be written as JSON stop the whole request; the half-built copy is
    // dropped.
    if (!body) {
      if (error) *error = writingError(writeError);
      return std::nullopt;
    }
    copy.setHTTPBody(std::move(body));
  }
  return copy;
}

void SDPJSONRequestSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const {
  SDPHTTPRequestSerializer::encodeWithCoder(coder);
  coder.encodeInteger(writingOptions_, "writingOptions");
}

// Repeats the base decoding instead of calling it, because the base version would create a plain
// form serializer.
std::shared_ptr<SDPJSONRequestSerializer> SDPJSONRequestSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPJSONRequestSerializer>();
  const ns::Value headers = coder.decodeObjectForKey("mutableHTTPRequestHeaders");
  const auto* dictionary = headers.asDictionary();
  serializer->takeCodedValues(dictionary ? *dictionary : ns::Dictionary(),
                              static_cast<std::uint64_t>(
                                  coder.decodeIntegerForKey("queryStringSerializationStyle")));
  serializer->writingOptions_ = static_cast<unsigned>(coder.decodeIntegerForKey("writingOptions"));
  return serializer;
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPJSONRequestSerializer::copy() const {
  // Creates the derived class, so a copy made through a base pointer still writes JSON.
  auto other = std::make_shared<SDPJSONRequestSerializer>();
  copyBaseInto(*other);
  other->writingOptions_ = writingOptions_;
  return other;
}

// ---- property-list bodies

std::shared_ptr<SDPPropertyListRequestSerializer> SDPPropertyListRequestSerializer::serializer() {
  return serializerWithFormat(SDPPropertyListXMLFormat_v1_0, 0);
}

std::shared_ptr<SDPPropertyListRequestSerializer>
SDPPropertyListRequestSerializer::serializerWithFormat(std::uint64_t format,
                                                       std::uint64_t writeOptions) {
  auto serializer = std::make_shared<SDPPropertyListRequestSerializer>();
  serializer->format_ = format;
  serializer->writeOptions_ = writeOptions;
  return serializer;
}

std::optional<ns::UrlRequest> SDPPropertyListRequestSerializer::requestBySerializingRequest(
    const ns::UrlRequest& request, const ns::Value& parameters, ns::ErrorPtr* error) {
  if (encodesParametersInURI(request.HTTPMethod()))
    return SDPHTTPRequestSerializer::requestBySerializingRequest(request, parameters, error);
  ns::UrlRequest copy = request;
  applyDefaultHeaders(copy);
  if (parameters) {
    if (!copy.valueForHTTPHeaderField("Content-Type"))
      copy.setValue(std::string("application/x-plist"), "Content-Type");
    // Filled in beforehand for formats that match neither branch below, such as the OpenStep one:
    // no writer runs then, and this error is what the caller gets.
    ns::Error writeError(ns::CocoaErrorDomain, ns::PropertyListWriteInvalidError,
                         {{ns::DebugDescriptionErrorKey, "Only the XML and binary formats can be written"}});
    std::optional<ns::Data> body;
    if (format_ == SDPPropertyListXMLFormat_v1_0)
      body = ns::PropertyList::dataWithPropertyList(parameters, &writeError);
    else if (format_ == SDPPropertyListBinaryFormat_v1_0)
      body = ns::PropertyList::dataWithPropertyList(parameters, ns::PropertyListFormat::Binary,
                                                    &writeError);
    // Covers both an unsupported format and parameters the writer rejected, such as values a
    // property list cannot hold.
    if (!body) {
      if (error) *error = writingError(writeError);
      return std::nullopt;
    }
    copy.setHTTPBody(std::move(body));
  }
  return copy;
}

void SDPPropertyListRequestSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const {
  SDPHTTPRequestSerializer::encodeWithCoder(coder);
  coder.encodeInteger(static_cast<long long>(format_), "format");
  // Stored as an object holding an unsigned 64-bit number, unlike the format, which goes through
  // the signed integer call. Decoding has to read it back as an object too.
  coder.encodeObject(ns::Value(static_cast<unsigned long long>(writeOptions_)), "writeOptions");
}

std::shared_ptr<SDPPropertyListRequestSerializer> SDPPropertyListRequestSerializer::initWithCoder(
    ns::KeyedUnarchiver& coder) {
  auto serializer = std::make_shared<SDPPropertyListRequestSerializer>();
  const ns::Value headers = coder.decodeObjectForKey("mutableHTTPRequestHeaders");
  const auto* dictionary = headers.asDictionary();
  serializer->takeCodedValues(dictionary ? *dictionary : ns::Dictionary(),
                              static_cast<std::uint64_t>(
                                  coder.decodeIntegerForKey("queryStringSerializationStyle")));
  serializer->format_ = static_cast<std::uint64_t>(coder.decodeIntegerForKey("format"));
  serializer->writeOptions_ = coder.decodeObjectForKey("writeOptions").unsignedLongLongValue();
  return serializer;
}

// Takes the headers, style and callback from the base helper, then adds the two fields it does not
// know about. A new field in this class needs a line here and in both coding methods.
std::shared_ptr<SDPHTTPRequestSerializer> SDPPropertyListRequestSerializer::copy() const {
  auto other = std::make_shared<SDPPropertyListRequestSerializer>();
  copyBaseInto(*other);
  other->format_ = format_;
  other->writeOptions_ = writeOptions_;
  return other;
}
