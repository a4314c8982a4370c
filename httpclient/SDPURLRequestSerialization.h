// Request serializers of the HTTP client: they turn a method, a URL text and a parameters value
// into a URL request with default header fields and an encoded body or query. The base class
// form-encodes (query string for GET/HEAD/DELETE, form body otherwise); subclasses write JSON and
// property-list bodies; multipart bodies are built with SDPMultipartFormData.h. The query-string
// encoding is a set of free functions beside the classes.
// Not a loader: the requests are sent by a URL session.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"

class SDPMultipartFormData;

// An unordered collection of distinct values as a parameter value (the platform's set). Query
// encoding sorts its elements and gives each the same name, without brackets.
class SDPValueSet : public ns::Object {
 public:
  explicit SDPValueSet(ns::Array elements);
  static std::shared_ptr<SDPValueSet> setWithArray(ns::Array elements);
  const ns::Array& allObjects() const { return elements_; }
  std::string className() const override { return "NSSet"; }
  std::string description() const override;

 private:
  ns::Array elements_;  // distinct by isEqual
};

// String encodings by the platform's numbers.
enum SDPStringEncoding : std::uint64_t {
  SDPASCIIStringEncoding = 1,
  SDPUTF8StringEncoding = 4,
  SDPISOLatin1StringEncoding = 5,
  SDPGB18030StringEncoding = 0x80000632,
};
// The text's bytes in the encoding; nullopt when the encoding is unknown or cannot hold the text.
std::optional<ns::Data> SDPDataFromString(std::string_view utf8, std::uint64_t encoding);

// One name with its value, as query encoding sees it.
class SDPQueryStringPair {
 public:
  SDPQueryStringPair(ns::Value field, ns::Value value)
      : field(std::move(field)), value(std::move(value)) {}
  static SDPQueryStringPair initWithField(ns::Value field, ns::Value value) {
    return SDPQueryStringPair(std::move(field), std::move(value));
  }
  // "name=value" escaped, or the escaped name alone when the value is nil or null.
  std::string URLEncodedStringValue() const;

  ns::Value field;
  ns::Value value;
};

// Percent-escapes for a query or form value: everything but ASCII letters, digits and
// "-._~/?" is written as "%XX" of its UTF-8 bytes. A lone UTF-16 surrogate has no UTF-8 form
// and is escaped as U+FFFD.
std::string escapeFormComponent(std::string_view text);
// The pairs of a value under a key (nil for none): dictionaries by sorted key as "key[sub]",
// arrays as "key[]", sets sorted under the same key.
std::vector<SDPQueryStringPair> flattenParameterPairs(const ns::Value& key, const ns::Value& value);
// "a=1&b=2" without a leading "?".
std::string formEncodeParameters(const ns::Value& parameters);

// What every request serializer offers.
class SDPURLRequestSerialization {
 public:
  virtual ~SDPURLRequestSerialization() = default;
  // A serialized copy of the request, or nullopt with *error set (when given).
  virtual std::optional<ns::UrlRequest> requestBySerializingRequest(const ns::UrlRequest& request,
                                                                    const ns::Value& parameters,
                                                                    ns::ErrorPtr* error) = 0;
};

enum SDPHTTPRequestQueryStringSerializationStyle : std::uint64_t {
  SDPHTTPRequestQueryStringDefaultStyle = 0,
};

class SDPHTTPRequestSerializer : public ns::Object,
                                 public ns::Coding,
                                 public SDPURLRequestSerialization {
 public:
  using QueryStringSerialization =
      std::function<std::string(const ns::UrlRequest&, const ns::Value&, ns::ErrorPtr*)>;
  using MultipartBodyBlock = std::function<void(SDPMultipartFormData&)>;

  SDPHTTPRequestSerializer();
  static std::shared_ptr<SDPHTTPRequestSerializer> serializer();
  std::string className() const override { return "SDPHTTPRequestSerializer"; }

  std::uint64_t stringEncoding() const { return stringEncoding_; }
  void setStringEncoding(std::uint64_t encoding) { stringEncoding_ = encoding; }

  // The transfer properties: copied onto requests only once their setter was called.
  bool allowsCellularAccess() const { return allowsCellularAccess_; }
  void setAllowsCellularAccess(bool on);
  ns::UrlRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(ns::UrlRequestCachePolicy policy);
  bool HTTPShouldHandleCookies() const { return handleCookies_; }
  void setHTTPShouldHandleCookies(bool on);
  bool HTTPShouldUsePipelining() const { return pipelining_; }
  void setHTTPShouldUsePipelining(bool on);
  int networkServiceType() const { return networkServiceType_; }
  void setNetworkServiceType(int type);
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds);
  // Names of the transfer properties set since creation.
  const std::set<std::string>& mutableObservedChangedKeyPaths() const { return changed_; }

  const std::set<std::string>& HTTPMethodsEncodingParametersInURI() const { return uriMethods_; }
  void setHTTPMethodsEncodingParametersInURI(std::set<std::string> methods) {
    uriMethods_ = std::move(methods);
  }

  // Default header fields; names are case-sensitive keys here.
  ns::Dictionary HTTPRequestHeaders() const { return headers_; }
  void setValue(std::optional<std::string> value, const std::string& field);
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
  void setAuthorizationHeaderFieldWithUsername(std::string_view username,
                                               std::string_view password);
  void clearAuthorizationHeader();

  std::uint64_t queryStringSerializationStyle() const { return style_; }
  const QueryStringSerialization& queryStringSerialization() const { return queryBlock_; }
  void setQueryStringSerializationWithStyle(std::uint64_t style);
  void setQueryStringSerializationWithBlock(QueryStringSerialization block);

  // A new request, or nullopt when serialization failed (*error tells why).
  std::optional<ns::UrlRequest> requestWithMethod(const std::string& method,
                                                  std::string_view URLString,
                                                  const ns::Value& parameters,
                                                  ns::ErrorPtr* error = nullptr);
  std::optional<ns::UrlRequest> requestBySerializingRequest(const ns::UrlRequest& request,
                                                            const ns::Value& parameters,
                                                            ns::ErrorPtr* error) override;

  // A request with a streamed multipart/form-data body: the parameters as form fields, then
  // whatever the block appends.
  std::optional<ns::UrlRequest> multipartFormRequestWithMethod(const std::string& method,
                                                               std::string_view URLString,
                                                               const ns::Value& parameters,
                                                               const MultipartBodyBlock& block,
                                                               ns::ErrorPtr* error = nullptr);
  // Returns at once a copy of the request without its body stream, and copies the body stream
  // into the file in the background; the handler runs on the main queue with the error or null.
  ns::UrlRequest requestWithMultipartFormRequest(
      const ns::UrlRequest& request, const ns::Url& fileURL,
      std::function<void(const ns::ErrorPtr&)> completionHandler);

  static bool supportsSecureCoding() { return true; }
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPHTTPRequestSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
  // A fresh serializer of the same class with this one's headers, style and callback; its
  // method set and transfer properties are the defaults.
  virtual std::shared_ptr<SDPHTTPRequestSerializer> copy() const;

 protected:
  // Base values of a decoded or copied serializer.
  void takeCodedValues(const ns::Dictionary& headers, std::uint64_t style);
  void copyBaseInto(SDPHTTPRequestSerializer& other) const;
  // Default headers the request does not carry yet.
  void applyDefaultHeaders(ns::UrlRequest& request) const;
  bool encodesParametersInURI(const std::string& method) const;

 private:
  void mark(const char* name) { changed_.insert(name); }

  std::uint64_t stringEncoding_ = SDPUTF8StringEncoding;
  bool allowsCellularAccess_ = false;
  ns::UrlRequestCachePolicy cachePolicy_ = ns::UrlRequestCachePolicy::UseProtocolCachePolicy;
  bool handleCookies_ = false;
  bool pipelining_ = false;
  int networkServiceType_ = 0;
  double timeoutInterval_ = 0;
  std::set<std::string> changed_;
  std::set<std::string> uriMethods_;
  ns::Dictionary headers_;
  std::uint64_t style_ = SDPHTTPRequestQueryStringDefaultStyle;
  QueryStringSerialization queryBlock_;
};

class SDPJSONRequestSerializer : public SDPHTTPRequestSerializer {
 public:
  static std::shared_ptr<SDPJSONRequestSerializer> serializer();
  static std::shared_ptr<SDPJSONRequestSerializer> serializerWithWritingOptions(unsigned options);
  std::string className() const override { return "SDPJSONRequestSerializer"; }

  unsigned writingOptions() const { return writingOptions_; }
  void setWritingOptions(unsigned options) { writingOptions_ = options; }

  std::optional<ns::UrlRequest> requestBySerializingRequest(const ns::UrlRequest& request,
                                                            const ns::Value& parameters,
                                                            ns::ErrorPtr* error) override;
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPJSONRequestSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
  std::shared_ptr<SDPHTTPRequestSerializer> copy() const override;

 private:
  unsigned writingOptions_ = 0;
};

// Property-list formats by the platform's numbers; the OpenStep form is read-only, as on the platform.
enum SDPPropertyListFormat : std::uint64_t {
  SDPPropertyListOpenStepFormat = 1,
  SDPPropertyListXMLFormat_v1_0 = 100,
  SDPPropertyListBinaryFormat_v1_0 = 200,
};

class SDPPropertyListRequestSerializer : public SDPHTTPRequestSerializer {
 public:
  static std::shared_ptr<SDPPropertyListRequestSerializer> serializer();
  static std::shared_ptr<SDPPropertyListRequestSerializer> serializerWithFormat(
      std::uint64_t format, std::uint64_t writeOptions);
  std::string className() const override { return "SDPPropertyListRequestSerializer"; }

  std::uint64_t format() const { return format_; }
  void setFormat(std::uint64_t format) { format_ = format; }
  std::uint64_t writeOptions() const { return writeOptions_; }
  void setWriteOptions(std::uint64_t options) { writeOptions_ = options; }

  std::optional<ns::UrlRequest> requestBySerializingRequest(const ns::UrlRequest& request,
                                                            const ns::Value& parameters,
                                                            ns::ErrorPtr* error) override;
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPPropertyListRequestSerializer> initWithCoder(
      ns::KeyedUnarchiver& coder);
  std::shared_ptr<SDPHTTPRequestSerializer> copy() const override;

 private:
  std::uint64_t format_ = SDPPropertyListXMLFormat_v1_0;
  std::uint64_t writeOptions_ = 0;
};

// Error domain and code of request serialization failures.
inline constexpr const char* SDPURLRequestSerializationErrorDomain =
    "com.talvorine.error.serialization.request";
inline constexpr long SDPURLRequestSerializationErrorCode = -1000;
