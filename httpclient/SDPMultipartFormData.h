// Streamed multipart/form-data bodies: a builder that collects parts (form fields, data, files,
// streams), the body stream that hands the parts out in wire order while the request is sent
// (optionally in bounded packets with a pause), and the part that walks its boundary line, header
// lines, content and closing line. Parts are read from their source as the body is read, never
// assembled in memory. Not a parser of multipart bodies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Stream.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"

class SDPHTTPBodyPart {
 public:
  // The content: bytes, a file, a stream, or nothing (an empty content).
  using Body = std::variant<std::monostate, ns::Data, ns::Url, std::shared_ptr<ns::InputStream>>;

  SDPHTTPBodyPart() = default;
  ~SDPHTTPBodyPart();
  // A fresh part with the same encoding, headers, length, body and boundary, at its start.
  std::shared_ptr<SDPHTTPBodyPart> copy() const;

  std::uint64_t stringEncoding = 4;
  ns::Dictionary headers;
  std::string boundary;
  Body body;
  std::uint64_t bodyContentLength = 0;
  bool hasInitialBoundary = false;
  bool hasFinalBoundary = false;

  // Bytes of the boundary line, header lines, content and (when last) closing line.
  std::uint64_t contentLength() const;
  bool hasBytesAvailable() const;
  // Hands out up to `length` bytes, going through the phases as far as the buffer allows; -1 when
  // the content's stream fails (see inputStreamError).
  long read(std::uint8_t* buffer, std::size_t length);
  std::string stringForHeaders() const;
  std::optional<ns::IOError> inputStreamError() const;

 private:
  enum Phase { kEncapsulationBoundary = 1, kHeader = 2, kBody = 3, kFinalBoundary = 4 };
  std::shared_ptr<ns::InputStream> inputStream();
  ns::Data encapsulationBoundaryData() const;
  ns::Data headersData() const;
  ns::Data closingBoundaryData() const;
  std::size_t readData(const ns::Data& data, std::uint8_t* buffer, std::size_t length);
  void transitionToNextPhase();

  std::shared_ptr<ns::InputStream> inputStream_;
  int phase_ = kEncapsulationBoundary;
  std::uint64_t phaseReadOffset_ = 0;
  std::uint64_t bodyBytesRead_ = 0;
};

class SDPMultipartBodyStream : public ns::InputStream {
 public:
  explicit SDPMultipartBodyStream(std::uint64_t stringEncoding);
  static std::shared_ptr<SDPMultipartBodyStream> initWithStringEncoding(std::uint64_t encoding) {
    return std::make_shared<SDPMultipartBodyStream>(encoding);
  }
  std::string className() const override { return "SDPMultipartBodyStream"; }

  void appendHTTPBodyPart(std::shared_ptr<SDPHTTPBodyPart> part);
  // Only the first part opens the body and only the last closes it.
  void setInitialAndFinalBoundaries();
  const std::vector<std::shared_ptr<SDPHTTPBodyPart>>& HTTPBodyParts() const { return parts_; }
  bool isEmpty() const { return parts_.empty(); }
  std::uint64_t contentLength() const;

  std::uint64_t numberOfBytesInPacket = 9223372036854775807ull;
  double delay = 0;  // seconds of pause after each part read

  void open() override;
  void close() override;
  // A closed stream gives 0; a failing part gives -1 and leaves its error in streamError().
  long read(std::uint8_t* buffer, std::size_t maxLength) override;
  bool hasBytesAvailable() const override;
  // A stream over copies of the parts, not yet opened.
  std::shared_ptr<SDPMultipartBodyStream> copy() const;

 private:
  std::uint64_t stringEncoding_;
  std::vector<std::shared_ptr<SDPHTTPBodyPart>> parts_;
  std::size_t nextPart_ = 0;
  std::shared_ptr<SDPHTTPBodyPart> currentPart_;
};

// What a body-building callback is given.
class SDPMultipartFormData {
 public:
  virtual ~SDPMultipartFormData() = default;
  // A file part named after the URL's last path component, typed by its extension.
  virtual bool appendPartWithFileURL(const ns::Url& fileURL, const std::string& name,
                                     ns::ErrorPtr* error) = 0;
  virtual bool appendPartWithFileURL(const ns::Url& fileURL, const std::string& name,
                                     const std::string& fileName, const std::string& mimeType,
                                     ns::ErrorPtr* error) = 0;
  virtual void appendPartWithInputStream(std::shared_ptr<ns::InputStream> inputStream,
                                         const std::string& name, const std::string& fileName,
                                         std::int64_t length, const std::string& mimeType) = 0;
  virtual void appendPartWithFileData(const ns::Data& data, const std::string& name,
                                      const std::string& fileName, const std::string& mimeType) = 0;
  virtual void appendPartWithFormData(const ns::Data& data, const std::string& name) = 0;
  virtual void appendPartWithHeaders(const ns::Dictionary& headers, const ns::Data& body) = 0;
  virtual void throttleBandwidthWithPacketSize(std::uint64_t numberOfBytes, double delay) = 0;
};

class SDPStreamingMultipartFormData : public SDPMultipartFormData {
 public:
  SDPStreamingMultipartFormData(ns::UrlRequest request, std::uint64_t stringEncoding);

  bool appendPartWithFileURL(const ns::Url& fileURL, const std::string& name,
                             ns::ErrorPtr* error) override;
  bool appendPartWithFileURL(const ns::Url& fileURL, const std::string& name,
                             const std::string& fileName, const std::string& mimeType,
                             ns::ErrorPtr* error) override;
  void appendPartWithInputStream(std::shared_ptr<ns::InputStream> inputStream,
                                 const std::string& name, const std::string& fileName,
                                 std::int64_t length, const std::string& mimeType) override;
  void appendPartWithFileData(const ns::Data& data, const std::string& name,
                              const std::string& fileName, const std::string& mimeType) override;
  void appendPartWithFormData(const ns::Data& data, const std::string& name) override;
  void appendPartWithHeaders(const ns::Dictionary& headers, const ns::Data& body) override;
  void throttleBandwidthWithPacketSize(std::uint64_t numberOfBytes, double delay) override;

  // The request with the body stream and its Content-Type and Content-Length; unchanged when no
  // part was appended.
  ns::UrlRequest requestByFinalizingMultipartFormData();

  const std::string& boundary() const { return boundary_; }
  const std::shared_ptr<SDPMultipartBodyStream>& bodyStream() const { return bodyStream_; }

 private:
  void appendPart(ns::Dictionary headers, SDPHTTPBodyPart::Body body, std::uint64_t length);

  ns::UrlRequest request_;
  std::uint64_t stringEncoding_;
  std::string boundary_;
  std::shared_ptr<SDPMultipartBodyStream> bodyStream_;
};

// The MIME type of a file extension; "application/octet-stream" when unknown.
std::string SDPContentTypeForPathExtension(const std::string& extension);
