/*
 * Builds a multipart/form-data body from parts and streams it, so the body never has to be
 * assembled in memory. The builder gives its parts one shared boundary and, on finalizing, puts
 * the body stream and its length into the request. When read, the stream walks the parts in order,
 * and each part steps through boundary, headers, content and closing boundary, keeping its place
 * between reads. Lengths are added up before reading from the same functions that later produce
 * the framing bytes, so the first and last flags must be set before either. The last function
 * drains such a stream into a file.
 */
#include "httpclient/SDPMultipartFormData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_map>

#include "httpclient/SDPURLRequestSerialization.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/security/Random.h"

namespace {

constexpr const char* kCRLF = "\r\n";

// Text that the encoding cannot express becomes no bytes at all, in the length sum as well as in
// the stream.
ns::Data encoded(const std::string& text, std::uint64_t encoding) {
  return SDPDataFromString(text, encoding).value_or(ns::Data());
}

// Changes only A to Z and leaves other bytes as they are, so the result does not depend on the
// locale.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

ns::ErrorPtr requestError(const std::string& reason) {
  // The English sentence is itself the lookup key in the string table, so rewording a reason also
  // means changing its table entry.
  const std::string text =
      ns::Bundle::mainBundle()->localizedStringForKey(reason, "", "SDPNetworking");
  return ns::Error::errorWithDomain(SDPURLRequestSerializationErrorDomain,
                                    SDPURLRequestSerializationErrorCode,
                                    {{ns::LocalizedFailureReasonErrorKey, text}});
}

// Uses the stream's own code and message where it has them. Without a recorded error the code is 5
// and the text the fallback; an error with an empty message keeps its code and takes the fallback
// text.
ns::ErrorPtr streamError(const ns::Stream& stream, const char* fallback) {
  const auto error = stream.streamError();
  return ns::Error::errorWithDomain(
      ns::POSIXErrorDomain, error ? error->code : 5,
      {{ns::LocalizedDescriptionKey, error && !error->message.empty() ? error->message : fallback}});
}

}  // namespace

std::string SDPContentTypeForPathExtension(const std::string& extension) {
  using Types = std::unordered_map<std::string, std::string>;
  // Keys are lower case and without a dot, because the lookup lowers the extension first: "JPG"
  // finds "jpg". Unknown and empty extensions get the general binary type.
  static const auto& types = ns::processWide<Types>(Types{
      {"txt", "text/plain"},        {"html", "text/html"},       {"htm", "text/html"},
      {"css", "text/css"},          {"csv", "text/csv"},         {"xml", "application/xml"},
      {"js", "application/javascript"}, {"json", "application/json"}, {"pdf", "application/pdf"},
      {"zip", "application/zip"},   {"gz", "application/gzip"},  {"plist", "application/x-plist"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"bmp", "image/bmp"},        {"ico", "image/x-icon"},
      {"tif", "image/tiff"},        {"tiff", "image/tiff"},      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},     {"heic", "image/heic"},      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},         {"wav", "audio/wav"},        {"mp4", "video/mp4"},
      {"mov", "video/quicktime"},   {"m4v", "video/x-m4v"},
  });
  const auto it = types.find(lowerAscii(extension));
  return it == types.end() ? "application/octet-stream" : it->second;
}

// ---- body part

SDPHTTPBodyPart::~SDPHTTPBodyPart() {
  // Covers a part dropped in the middle of its content, before the phase change that normally
  // closes the stream.
  if (inputStream_) inputStream_->close();
}

// Read position, phase, opened stream and boundary flags are left out, so the copy starts at its
// beginning and needs its flags set again. A body given as a stream is the same stream object in
// both parts, not a second one.
std::shared_ptr<SDPHTTPBodyPart> SDPHTTPBodyPart::copy() const {
  auto part = std::make_shared<SDPHTTPBodyPart>();
  part->stringEncoding = stringEncoding;
  part->headers = headers;
  part->bodyContentLength = bodyContentLength;
  part->body = body;
  part->boundary = boundary;
  return part;
}

// The stream is made on first use and then kept, so a file body is not touched until its content
// is due. The result is never null: a body that yields no stream gets an empty one.
std::shared_ptr<ns::InputStream> SDPHTTPBodyPart::inputStream() {
  if (!inputStream_) {
    if (const auto* data = std::get_if<ns::Data>(&body))
      inputStream_ = ns::InputStream::inputStreamWithData(*data);
    else if (const auto* url = std::get_if<ns::Url>(&body))
      inputStream_ = ns::InputStream::inputStreamWithFileAtPath(url->path());
    else if (const auto* stream = std::get_if<std::shared_ptr<ns::InputStream>>(&body))
      inputStream_ = *stream;
    if (!inputStream_) inputStream_ = ns::InputStream::inputStreamWithData({});
  }
  return inputStream_;
}

std::optional<ns::IOError> SDPHTTPBodyPart::inputStreamError() const {
  return inputStream_ ? inputStream_->streamError() : std::nullopt;
}

// One line for each header, then an empty line that separates headers from content. A part without
// headers still gives that empty line.
std::string SDPHTTPBodyPart::stringForHeaders() const {
  std::string text;
  for (const auto& [name, value] : headers) text += name + ": " + value.stringValue() + kCRLF;
  return text + kCRLF;
}

// The line break before a boundary belongs to the boundary, not to the content it ends, so only
// the first part goes without it. With the boundary "B", the first part gives "--B" and a line
// break, 5 bytes; a later part gives 7.
ns::Data SDPHTTPBodyPart::encapsulationBoundaryData() const {
  return encoded((hasInitialBoundary ? "--" : std::string(kCRLF) + "--") + boundary + kCRLF,
                 stringEncoding);
}

ns::Data SDPHTTPBodyPart::headersData() const { return encoded(stringForHeaders(), stringEncoding); }

// Only the last part has bytes here, 9 of them for the boundary "B". For the others the empty
// result makes readData finish the phase at once.
ns::Data SDPHTTPBodyPart::closingBoundaryData() const {
  if (!hasFinalBoundary) return {};
  return encoded(std::string(kCRLF) + "--" + boundary + "--" + kCRLF, stringEncoding);
}

// Uses the announced content length and does not look at the source. A lone part with boundary
// "B", no headers and 3 content bytes counts 5 + 2 + 3 + 9 = 19.
std::uint64_t SDPHTTPBodyPart::contentLength() const {
  return encapsulationBoundaryData().size() + headersData().size() + bodyContentLength +
         closingBoundaryData().size();
}

bool SDPHTTPBodyPart::hasBytesAvailable() const {
  // Must come before the stream test: the content stream is already closed in this phase, though
  // the closing boundary is still to be sent.
  if (phase_ == kFinalBoundary) return true;
  // Before the content phase the stream may not exist yet: the part still has its bytes.
  if (!inputStream_) return true;
  // A finished part is back in its first phase with a closed stream, and that closed status is
  // what tells the body stream to go on to the next part.
  switch (inputStream_->streamStatus()) {
    case ns::StreamStatus::AtEnd:
    case ns::StreamStatus::Closed:
    case ns::StreamStatus::Error:
      return false;
    default:
      return true;
  }
}

// Sends one framing piece over as many calls as needed. With 10 bytes of data and room for 4, the
// calls copy 4, 4 and 2, and the last one moves to the next phase. The data is rebuilt for each
// call, so headers, boundary and flags must not change once reading has begun.
std::size_t SDPHTTPBodyPart::readData(const ns::Data& data, std::uint8_t* buffer,
                                      std::size_t length) {
  const std::size_t left = phaseReadOffset_ < data.size() ? data.size() - phaseReadOffset_ : 0;
  const std::size_t count = std::min(left, length);
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(phaseReadOffset_), count, buffer);
  phaseReadOffset_ += count;
  if (phaseReadOffset_ >= data.size()) transitionToNextPhase();
  return count;
}

// Runs in place on the reading thread: these streams need no run-loop scheduling, and a hop to
// the main thread would stall an upload whenever the main thread waits for it.
void SDPHTTPBodyPart::transitionToNextPhase() {
  switch (phase_) {
    case kEncapsulationBoundary:
      phase_ = kHeader;
      break;
    case kHeader:
      phase_ = kBody;
      // The count restarts together with the stream, since read measures the rest of the content
      // by it.
      bodyBytesRead_ = 0;
      inputStream()->open();
      break;
    case kBody:
      phase_ = kFinalBoundary;
      inputStream()->close();
      break;
    default:
      phase_ = kEncapsulationBoundary;
      break;
  }
  // The offset belongs to a single phase; left over, it would skip the first bytes of the next
  // piece.
  phaseReadOffset_ = 0;
}

// The tests are separate ifs, not a chain, because each step may change the phase and one call
// should fill the buffer across several. Take pieces of 5, 2, 3 and 9 bytes and a buffer of 8: the
// first call gives 5 + 2 + 1, the second 2 + 6, the third 3, if the source delivers what is asked.
long SDPHTTPBodyPart::read(std::uint8_t* buffer, std::size_t length) {
  std::size_t total = 0;
  if (phase_ == kEncapsulationBoundary)
    total += readData(encapsulationBoundaryData(), buffer + total, length - total);
  if (phase_ == kHeader) total += readData(headersData(), buffer + total, length - total);
  if (phase_ == kBody && total < length) {
    // The content never runs past its announced length, so Content-Length stays true even when
    // the source holds more.
    const std::uint64_t remaining = bodyContentLength - std::min(bodyContentLength, bodyBytesRead_);
    const auto stream = inputStream();
    bool gaveNothing = false;
    // With no content announced the source is not read at all; the count test below then holds as
    // 0 >= 0 and the phase moves on.
    if (remaining > 0) {
      const std::size_t room =
          static_cast<std::size_t>(std::min<std::uint64_t>(remaining, length - total));
      const long n = stream->read(buffer + total, room);
      // Returned at once, even if boundary or header bytes were already put in the buffer during
      // this call; the caller must drop them.
      if (n == -1) return -1;
      total += static_cast<std::size_t>(n);
      bodyBytesRead_ += static_cast<std::uint64_t>(n);
      gaveNothing = n == 0;
    }
    // A read of 0 bytes is the end of the content even when the stream still says it is open:
    // asking again would loop for ever on a stream that never changes its status.
    const auto status = stream->streamStatus();
    // The change is made as soon as the count is reached, not on the next call, so the closing
    // boundary can still go into the same buffer.
    if (bodyBytesRead_ >= bodyContentLength || gaveNothing || status == ns::StreamStatus::AtEnd ||
        status == ns::StreamStatus::Closed || status == ns::StreamStatus::Error)
      transitionToNextPhase();
  }
  if (phase_ == kFinalBoundary)
    total += readData(closingBoundaryData(), buffer + total, length - total);
  return static_cast<long>(total);
}

// ---- body stream

SDPMultipartBodyStream::SDPMultipartBodyStream(std::uint64_t stringEncoding)
    : stringEncoding_(stringEncoding) {}

void SDPMultipartBodyStream::appendHTTPBodyPart(std::shared_ptr<SDPHTTPBodyPart> part) {
  // A null part is ignored, so the loops over the parts need no check.
  if (part) parts_.push_back(std::move(part));
}

// Sets the flags of every part by position, so a repeated call after an append also takes the
// closing boundary away from the former last part. A single part is both first and last.
void SDPMultipartBodyStream::setInitialAndFinalBoundaries() {
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    parts_[i]->hasInitialBoundary = i == 0;
    parts_[i]->hasFinalBoundary = i + 1 == parts_.size();
  }
}

// Correct only after setInitialAndFinalBoundaries, since the flags decide how many bytes each
// part's boundaries take.
std::uint64_t SDPMultipartBodyStream::contentLength() const {
  std::uint64_t length = 0;
  for (const auto& part : parts_) length += part->contentLength();
  return length;
}

void SDPMultipartBodyStream::open() {
  // A second open must not reset the position in the middle of a read.
  if (streamStatus() == ns::StreamStatus::Open) return;
  setStatus(ns::StreamStatus::Open);
  setInitialAndFinalBoundaries();
  nextPart_ = 0;
  currentPart_.reset();
}

void SDPMultipartBodyStream::close() {
  // An error outlives closing, so whoever looks at the status afterwards still sees that the body
  // failed.
  if (streamStatus() != ns::StreamStatus::Error) setStatus(ns::StreamStatus::Closed);
}

// Stays true after the last part, because read does not change the status at the end. Readers have
// to take a read of 0 bytes as the end.
bool SDPMultipartBodyStream::hasBytesAvailable() const {
  return streamStatus() == ns::StreamStatus::Open;
}

long SDPMultipartBodyStream::read(std::uint8_t* buffer, std::size_t maxLength) {
  const auto status = streamStatus();
  if (status == ns::StreamStatus::Closed) return 0;
  if (status == ns::StreamStatus::Error) return -1;
  // A stream that was never opened counts as a failure, while a closed one above simply has no
  // more bytes.
  if (status != ns::StreamStatus::Open) return -1;
  // The packet size caps what a single call hands out, however large the caller's buffer is.
  const std::size_t limit =
      static_cast<std::size_t>(std::min<std::uint64_t>(maxLength, numberOfBytesInPacket));
  std::size_t total = 0;
  while (total < limit) {
    // Also takes the first part, as no part is current after opening. The continue tests the new
    // part in turn, and running out of parts ends the loop with what has been gathered, or 0 when
    // there was nothing.
    if (!currentPart_ || !currentPart_->hasBytesAvailable()) {
      if (nextPart_ >= parts_.size()) break;
      currentPart_ = parts_[nextPart_++];
      continue;
    }
    const long n = currentPart_->read(buffer + total, limit - total);
    if (n == -1) {
      // A failed source must fail the upload: ending quietly would send a truncated body as if
      // it were whole.
      setError(currentPart_->inputStreamError().value_or(ns::IOError{5, "Body part read failed"}));
      return -1;
    }
    total += static_cast<std::size_t>(n);
    // The pause is in seconds, follows each read from a part and blocks the reading thread.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
  }
  return static_cast<long>(total);
}

std::shared_ptr<SDPMultipartBodyStream> SDPMultipartBodyStream::copy() const {
  auto stream = std::make_shared<SDPMultipartBodyStream>(stringEncoding_);
  for (const auto& part : parts_) stream->appendHTTPBodyPart(part->copy());
  stream->setInitialAndFinalBoundaries();
  return stream;
}

// ---- builder

SDPStreamingMultipartFormData::SDPStreamingMultipartFormData(ns::UrlRequest request,
                                                             std::uint64_t stringEncoding)
    : request_(std::move(request)),
      stringEncoding_(stringEncoding),
      bodyStream_(std::make_shared<SDPMultipartBodyStream>(stringEncoding)) {
  // "Boundary+" and two groups of 8 hex digits make 25 characters, which fit the buffer with their
  // terminator. It is drawn once per builder, because the header and all the parts must name the
  // same boundary.
  char text[32];
  std::snprintf(text, sizeof text, "Boundary+%08X%08X", cc::randomUInt32(), cc::randomUInt32());
  boundary_ = text;
}

// The append methods all end here. The length is taken on trust and not measured, and it goes into
// Content-Length, so it has to match what the body will give.
void SDPStreamingMultipartFormData::appendPart(ns::Dictionary headers, SDPHTTPBodyPart::Body body,
                                               std::uint64_t length) {
  auto part = std::make_shared<SDPHTTPBodyPart>();
  part->stringEncoding = stringEncoding_;
  part->headers = std::move(headers);
  part->boundary = boundary_;
  part->body = std::move(body);
  part->bodyContentLength = length;
  bodyStream_->appendHTTPBodyPart(std::move(part));
}

bool SDPStreamingMultipartFormData::appendPartWithFileURL(const ns::Url& fileURL,
                                                          const std::string& name,
                                                          ns::ErrorPtr* error) {
  // File name and type are derived from the URL; the longer overload does the checking.
  const std::string fileName = fileURL.lastPathComponent();
  return appendPartWithFileURL(fileURL, name, fileName,
                               SDPContentTypeForPathExtension(fileURL.pathExtension()), error);
}

bool SDPStreamingMultipartFormData::appendPartWithFileURL(const ns::Url& fileURL,
                                                          const std::string& name,
                                                          const std::string& fileName,
                                                          const std::string& mimeType,
                                                          ns::ErrorPtr* error) {
  // The checks run before any part is made, so a false return leaves the body as it was. The error
  // is filled only when the caller passed a place for it.
  if (!fileURL.isFileURL()) {
    if (error) *error = requestError("Expected URL to be a file URL");
    return false;
  }
  const std::string path = fileURL.path();
  auto& files = ns::FileManager::defaultManager();
  if (!files.fileExistsAtPath(path)) {
    if (error) *error = requestError("File URL not reachable.");
    return false;
  }
  ns::IOError ioError;
  const auto attributes = files.attributesOfItemAtPath(path, &ioError);
  if (!attributes) {
    if (error)
      *error = ns::Error::errorWithDomain(ns::POSIXErrorDomain, ioError.code,
                                          {{ns::LocalizedDescriptionKey, ioError.message},
                                           {ns::FilePathErrorKey, path}});
    return false;
  }
  ns::Dictionary headers;
  headers.setObject("Content-Disposition",
                    "form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"");
  headers.setObject("Content-Type", mimeType);
  // The size is fixed now, but the file is opened only when its content is due. If it grows in
  // between, read stops at this size.
  appendPart(std::move(headers), fileURL, attributes->size);
  return true;
}

void SDPStreamingMultipartFormData::appendPartWithInputStream(
    std::shared_ptr<ns::InputStream> inputStream, const std::string& name,
    const std::string& fileName, std::int64_t length, const std::string& mimeType) {
  ns::Dictionary headers;
  headers.setObject("Content-Disposition",
                    "form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"");
  headers.setObject("Content-Type", mimeType);
  // A negative length is raised to 0 before the cast, which would otherwise turn -1 into a huge
  // unsigned number. A part announced with 0 is sent without reading its stream.
  appendPart(std::move(headers), std::move(inputStream),
             static_cast<std::uint64_t>(std::max<std::int64_t>(length, 0)));
}

void SDPStreamingMultipartFormData::appendPartWithFileData(const ns::Data& data,
                                                           const std::string& name,
                                                           const std::string& fileName,
                                                           const std::string& mimeType) {
  ns::Dictionary headers;
  headers.setObject("Content-Disposition",
                    "form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"");
  headers.setObject("Content-Type", mimeType);
  appendPartWithHeaders(headers, data);
}

void SDPStreamingMultipartFormData::appendPartWithFormData(const ns::Data& data,
                                                           const std::string& name) {
  // A plain form field: with neither a file name nor a Content-Type it is told apart from the file
  // parts.
  ns::Dictionary headers;
  headers.setObject("Content-Disposition", "form-data; name=\"" + name + "\"");
  appendPartWithHeaders(headers, data);
}

void SDPStreamingMultipartFormData::appendPartWithHeaders(const ns::Dictionary& headers,
                                                          const ns::Data& body) {
  appendPart(headers, body, body.size());
}

// Acts on the stream the request will share, so it also works after finalizing. The packet size
// must be above 0: with 0 a read returns no bytes, which readers take as the end.
void SDPStreamingMultipartFormData::throttleBandwidthWithPacketSize(std::uint64_t numberOfBytes,
                                                                    double delay) {
  bodyStream_->numberOfBytesInPacket = numberOfBytes;
  bodyStream_->delay = delay;
}

ns::UrlRequest SDPStreamingMultipartFormData::requestByFinalizingMultipartFormData() {
  // Without parts the request goes back as it came, with no body and no multipart headers.
  if (bodyStream_->isEmpty()) return request_;
  // Has to precede contentLength below, as the flags change the byte count. Append all parts
  // before finalizing: the header holds the length as it is at this moment.
  bodyStream_->setInitialAndFinalBoundaries();
  request_.setHTTPBodyStream(bodyStream_);
  request_.setValue("multipart/form-data; boundary=" + boundary_, "Content-Type");
  request_.setValue(std::to_string(bodyStream_->contentLength()), "Content-Length");
  return request_;
}

// ---- writing a multipart body to a file

ns::UrlRequest SDPHTTPRequestSerializer::requestWithMultipartFormRequest(
    const ns::UrlRequest& request, const ns::Url& fileURL,
    std::function<void(const ns::ErrorPtr&)> completionHandler) {
  // The request is returned while the file is still being written in the background, so the file
  // is ready only once the handler has been called without an error. A request without a body
  // stream leaves an empty file and reports no error by itself.
  auto input = request.HTTPBodyStream();
  const std::string path = fileURL.path();
  ns::DispatchQueue::global(ns::QueuePriority::Default)->async([input, path, completionHandler] {
    ns::ErrorPtr error;
    auto output = ns::OutputStream::outputStreamToFileAtPath(path, false);
    if (input) input->open();
    output->open();
    std::uint8_t buffer[1024];
    while (input && input->hasBytesAvailable() && output->hasSpaceAvailable()) {
      const long n = input->read(buffer, sizeof buffer);
      if (n < 0 || input->streamStatus() == ns::StreamStatus::Error) {
        error = streamError(*input, "The body stream could not be read");
        break;
      }
      // The needed end test, since the multipart stream goes on reporting available bytes after
      // its last part.
      if (n == 0) break;
      // A short write must not drop the rest of the chunk: write until all of it is out.
      long written = 0;
      while (written < n) {
        const long w = output->write(buffer + written, static_cast<std::size_t>(n - written));
        if (w <= 0 || output->streamStatus() == ns::StreamStatus::Error) {
          error = streamError(*output, "The file could not be written");
          break;
        }
        written += w;
      }
      // The break in the write loop leaves only that loop; this one stops the reading as well.
      if (error) break;
    }
    // Catches an output that failed without a write reporting it, for example one that could not
    // be opened, where the loop may never have run.
    if (!error && output->streamStatus() == ns::StreamStatus::Error)
      error = streamError(*output, "The file could not be written");
    // Both streams are closed before the handler is queued, so it can use the file straight away.
    // It runs on the main queue, and a null error means success.
    output->close();
    if (input) input->close();
    if (completionHandler) ns::dispatchMain([completionHandler, error] { completionHandler(error); });
  });
  // Only the body stream is removed. The headers stay, so the Content-Type still names the
  // boundary that is written into the file.
  ns::UrlRequest copy = request;
  copy.setHTTPBodyStream(nullptr);
  return copy;
}
