// Response serializers of the HTTP client: each checks a finished response against the status
// codes and content types it accepts, and turns the received bytes into the object handed to the
// caller (the bytes themselves, JSON, a property list, an unparsed XML document, or the first
// result of a list of serializers). Serializers keep no state between calls, so one may serve
// several threads at once once configured. Not a transport and not an image decoder.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/XmlParser.h"
#include "platform/net/UrlResponse.h"

inline constexpr const char* SDPURLResponseSerializationErrorDomain =
    "com.talvorine.error.serialization.response";
inline constexpr const char* SDPNetworkingOperationFailingURLResponseErrorKey =
    "com.talvorine.serialization.response.error.response";
inline constexpr const char* SDPNetworkingOperationFailingURLResponseDataErrorKey =
    "com.talvorine.serialization.response.error.data";
inline constexpr long SDPURLErrorCannotDecodeContentData = -1016;
inline constexpr long SDPURLErrorBadServerResponse = -1011;

// `underlying` when `error` is null; `error` when `underlying` is null or `error` already has an
// underlying error; otherwise a copy of `error` with `underlying` under NSUnderlyingError.
ns::ErrorPtr chainUnderlyingError(const ns::ErrorPtr& error, const ns::ErrorPtr& underlying);
// Whether the error, or any error beneath it, has this code and domain.
bool errorChainContainsCode(const ns::ErrorPtr& error, long code, const std::string& domain);
// The value without null-valued dictionary keys, at every depth (null array elements stay).
ns::Value jsonValueWithoutNulls(const ns::Value& value, unsigned readingOptions);

class SDPURLResponseSerialization {
 public:
  virtual ~SDPURLResponseSerialization() = default;
  // `data` null stands for no data. *error (when given) receives the validation or parse error.
  virtual ns::Value responseObjectForResponse(const ns::UrlResponsePtr& response,
                                              const ns::Data* data, ns::ErrorPtr* error) = 0;
};

class SDPHTTPResponseSerializer : public ns::Object,
                                  public ns::Coding,
                                  public SDPURLResponseSerialization {
 public:
  SDPHTTPResponseSerializer();
  static std::shared_ptr<SDPHTTPResponseSerializer> serializer();
  std::string className() const override { return "SDPHTTPResponseSerializer"; }

  std::uint64_t stringEncoding = 4;
  // Nullopt accepts every status or every content type.
  std::optional<std::set<long>> acceptableStatusCodes;
  std::optional<std::set<std::string>> acceptableContentTypes;

  // True when acceptable; otherwise false with *error set to the error made (which may be null).
  bool validateResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                        ns::ErrorPtr* error) const;
  // The data as it came, whatever validation said (its error still goes to *error).
  ns::Value responseObjectForResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                      ns::ErrorPtr* error) override;

  static bool supportsSecureCoding() { return true; }
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPHTTPResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
  virtual std::shared_ptr<SDPHTTPResponseSerializer> copy() const;

 protected:
  // Nil when the response must not be parsed: a refused content type, or any refusal when the
  // caller takes no error.
  bool shouldParse(const ns::UrlResponsePtr& response, const ns::Data* data,
                   ns::ErrorPtr* error) const;
  void decodeBase(ns::KeyedUnarchiver& coder);
};

class SDPJSONResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  SDPJSONResponseSerializer();
  static std::shared_ptr<SDPJSONResponseSerializer> serializer();
  static std::shared_ptr<SDPJSONResponseSerializer> serializerWithReadingOptions(unsigned options);
  std::string className() const override { return "SDPJSONResponseSerializer"; }

  unsigned readingOptions = 0;
  bool removesKeysWithNullValues = false;

  // The parsed value; the body of a refused status is still parsed (the status error comes along).
  ns::Value responseObjectForResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                      ns::ErrorPtr* error) override;
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPJSONResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
};

// Answers an XML parser (ns::XmlParser) over the bytes, not yet run.
class SDPXMLParserResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  SDPXMLParserResponseSerializer();
  static std::shared_ptr<SDPXMLParserResponseSerializer> serializer();
  std::string className() const override { return "SDPXMLParserResponseSerializer"; }

  ns::Value responseObjectForResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                      ns::ErrorPtr* error) override;
  static std::shared_ptr<SDPXMLParserResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
};

class SDPPropertyListResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  SDPPropertyListResponseSerializer();
  // Format 100 (XML 1.0); plain construction leaves it 0.
  static std::shared_ptr<SDPPropertyListResponseSerializer> serializer();
  static std::shared_ptr<SDPPropertyListResponseSerializer> serializerWithFormat(
      std::uint64_t format, std::uint64_t readOptions);
  std::string className() const override { return "SDPPropertyListResponseSerializer"; }

  std::uint64_t format = 0;  // not used for reading: both forms are read
  std::uint64_t readOptions = 0;

  ns::Value responseObjectForResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                      ns::ErrorPtr* error) override;
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPPropertyListResponseSerializer> initWithCoder(
      ns::KeyedUnarchiver& coder);
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
};

class SDPCompoundResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  SDPCompoundResponseSerializer() = default;
  static std::shared_ptr<SDPCompoundResponseSerializer> compoundSerializerWithResponseSerializers(
      std::vector<std::shared_ptr<SDPURLResponseSerialization>> serializers);
  std::string className() const override { return "SDPCompoundResponseSerializer"; }

  // Only elements of SDPHTTPResponseSerializer's family are asked.
  std::vector<std::shared_ptr<SDPURLResponseSerialization>> responseSerializers;

  // The first element's object; with none, the data as the plain serializer gives it.
  ns::Value responseObjectForResponse(const ns::UrlResponsePtr& response, const ns::Data* data,
                                      ns::ErrorPtr* error) override;
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPCompoundResponseSerializer> initWithCoder(ns::KeyedUnarchiver& coder);
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
};
