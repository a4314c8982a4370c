/*
 * Checks multipart form bodies byte by byte. Requests are built by the request serializer, their
 * body streams are read to the end, and the result is compared with text put together by hand
 * around the boundary found in the request's own Content-Type. Other tests feed in sources that
 * stall, fail or hold too much, read away from the main thread, upload to a loopback server and
 * write the body to a file. Reading uses a body stream up, so a test that needs the bytes again
 * works on a copy, which starts from the beginning.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>

#include "httpclient/SDPMultipartFormData.h"
#include "httpclient/SDPURLRequestSerialization.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlSession.h"
#include "testing/FakeServer.h"
#include "tests/httpclient/TempFolder.h"

namespace {

using namespace std::chrono_literals;

// Everything the body stream hands out, read `chunk` bytes at a time; the largest single read.
std::string drain(ns::InputStream& stream, std::size_t chunk, std::size_t* largest = nullptr) {
  stream.open();
  std::string out;
  std::vector<std::uint8_t> buffer(chunk);
  // Both conditions are needed: a stream may claim to have bytes and then give none, and the
  // result of the read settles it.
  while (stream.hasBytesAvailable()) {
    const long n = stream.read(buffer.data(), buffer.size());
    // End (0) and error (-1) stop the loop alike, so a failed body looks like a short one here.
    // Tests that care about the error read the stream directly.
    if (n <= 0) break;
    // The value only ever grows, so the caller has to start it at 0.
    if (largest) *largest = std::max(*largest, static_cast<std::size_t>(n));
    out.append(buffer.begin(), buffer.begin() + n);
  }
  stream.close();
  return out;
}

std::string boundaryOf(const ns::UrlRequest& request) {
  const std::string type = request.valueForHTTPHeaderField("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  // Returns an empty text when the request is not multipart, which then fails the size check on
  // the boundary.
  return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : "";
}

void writeFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file when
  // the function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Hands out its bytes, then 0 bytes for ever while it keeps saying it is open.
class StallingStream : public ns::InputStream {
 public:
  explicit StallingStream(std::string bytes) : bytes_(std::move(bytes)) {}
  void open() override { setStatus(ns::StreamStatus::Open); }
  void close() override { setStatus(ns::StreamStatus::Closed); }
  long read(std::uint8_t* buffer, std::size_t maxLength) override {
    ++reads;
    // The offset never passes the size, so the subtraction cannot wrap. Once the bytes are used up
    // n is 0, and every later read returns 0.
    const std::size_t n = std::min(maxLength, bytes_.size() - offset_);
    std::copy_n(bytes_.data() + offset_, n, buffer);
    offset_ += n;
    return static_cast<long>(n);
  }
  // Depends on the status alone, so it stays true after the last byte; a reader that trusted it
  // alone would loop for ever.
  bool hasBytesAvailable() const override { return streamStatus() == ns::StreamStatus::Open; }
  // Counts every read, empty ones included. The test looks at it after the reading thread has
  // finished, so a plain int is enough.
  int reads = 0;

 private:
  std::string bytes_;
  std::size_t offset_ = 0;
};

class MultipartTest : public ::testing::Test {
 protected:
  std::shared_ptr<SDPHTTPRequestSerializer> serializer = SDPHTTPRequestSerializer::serializer();
  TempFolder folder;
};

TEST_F(MultipartTest, BodyBytesAreExactAndMatchContentLength) {
  // Bytes that would expose text handling: a zero, a byte that is not valid UTF-8, and a line
  // break like the ones that separate parts.
  const ns::Data binary = {0, 1, 2, 0xFF, '\r', '\n'};
  const std::string path = folder.file("photo.png");
  writeFile(path, "PNGDATA");
  ns::ErrorPtr error;
  auto request = serializer->multipartFormRequestWithMethod(
      "POST", "http://h/upload",
      ns::Dictionary{{"f", ns::Value(binary)}, {"a", 1}, {"n", ns::Value::null()}},
      [&](SDPMultipartFormData& form) {
        // Only a path and a field name are given; the file name and the type image/png expected
        // below are derived from "photo.png".
        EXPECT_TRUE(form.appendPartWithFileURL(ns::Url::fileURLWithPath(path), "pic", &error));
      });
  ASSERT_TRUE(request);
  EXPECT_FALSE(error);
  const std::string b = boundaryOf(*request);
  // 9 characters of "Boundary+" followed by 16 hexadecimal digits make 25.
  ASSERT_EQ(b.size(), 25u);
  EXPECT_EQ(b.substr(0, 9), "Boundary+");
  // The search starts after the prefix, so only upper case hexadecimal digits may follow it.
  EXPECT_EQ(b.find_first_not_of("0123456789ABCDEF", 9), std::string::npos);

  // Fields come sorted by name (a, f, n), not in the order given, and the file part follows them.
  // The first delimiter has no line break before it, the later ones do, and the last one ends in
  // two dashes. The null field keeps its headers and has empty content.
  const std::string expected =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"
      "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n" +
      ns::stringFromData(binary) +
      "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n"
      "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"photo.png\"\r\n"
      "Content-Type: image/png\r\n\r\nPNGDATA"
      "\r\n--" + b + "--\r\n";
  auto stream = request->HTTPBodyStream();
  ASSERT_TRUE(stream);
  // Reads of 7 bytes split delimiters, headers and contents at many points, so the stream has to
  // resume correctly in the middle of each.
  EXPECT_EQ(drain(*stream, 7), expected);
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));

  // A throttled copy never hands out more than a packet per read.
  auto throttled = std::static_pointer_cast<SDPMultipartBodyStream>(stream)->copy();
  throttled->numberOfBytesInPacket = 100;
  std::size_t largest = 0;
  EXPECT_EQ(drain(*throttled, 4096, &largest), expected);
  // Equality shows that the limit is reached as well as respected: the 4096-byte buffer would have
  // allowed more.
  EXPECT_EQ(largest, 100u);
}

TEST_F(MultipartTest, ReadingOffTheMainThreadNeedsNothingFromIt) {
  auto request = serializer->multipartFormRequestWithMethod(
      "POST", "http://h/x", ns::Dictionary{{"a", "1"}, {"b", "2"}}, nullptr);
  auto stream = request->HTTPBodyStream();
  // The main thread blocks on the reader, as a synchronous upload would.
  auto reader = std::async(std::launch::async, [&] { return drain(*stream, 16); });
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(std::to_string(reader.get().size()), request->valueForHTTPHeaderField("Content-Length"));
}

TEST_F(MultipartTest, WithoutPartsTheBaseRequestIsKept) {
  // Null parameters and no callback leave the form without parts, so the request keeps what the
  // plain serializer gave it.
  auto request = serializer->multipartFormRequestWithMethod("POST", "http://h/x", ns::Value(), nullptr);
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->HTTPBodyStream());
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
  // The body is present but empty, which differs from having no body at all.
  EXPECT_EQ(request->HTTPBody(), ns::Data());
  EXPECT_FALSE(request->valueForHTTPHeaderField("Content-Length"));
}

TEST_F(MultipartTest, FilePartFailuresAppendNothing) {
  struct Case {
    ns::Url url;
    const char* reason;
  };
  // One URL is refused for its scheme, the other is a file URL whose file does not exist; they
  // share a code and differ in the reason.
  const Case cases[] = {
      {*ns::Url::URLWithString("http://h/file.txt"), "Expected URL to be a file URL"},
      {ns::Url::fileURLWithPath(folder.file("missing.txt")), "File URL not reachable."},
  };
  for (const auto& c : cases) {
    auto request = serializer->multipartFormRequestWithMethod(
        "POST", "http://h/x", ns::Value(), [&](SDPMultipartFormData& form) {
          ns::ErrorPtr error;
          EXPECT_FALSE(form.appendPartWithFileURL(c.url, "f", &error));
          // A failed ASSERT inside this callback leaves only the callback, not the test; it is
          // here to keep the null error from being used below.
          ASSERT_TRUE(error);
          EXPECT_EQ(error->domain(), "com.talvorine.error.serialization.request");
          EXPECT_EQ(error->code(), -1000);
          EXPECT_EQ(error->localizedFailureReason(), c.reason);
        });
    // The error goes to the callback alone. The request is still built, and without an appended
    // part it has no body stream.
    EXPECT_FALSE(request->HTTPBodyStream()) << c.reason;
  }
}

// A stream that gives 0 bytes while open has reached its end: the body goes on with the next part
// (and ends) instead of asking it again for ever. The body is then shorter than announced.
TEST_F(MultipartTest, StreamThatGivesNothingWhileOpenEndsItsPart) {
  // The stalled part is tried both at the end and before another part, because what has to follow
  // it differs: the closing delimiter or an ordinary one.
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "last part" : "followed by a field");
    auto stalling = std::make_shared<StallingStream>("abc");
    auto request = serializer->multipartFormRequestWithMethod(
        "POST", "http://h/x", ns::Value(), [&](SDPMultipartFormData& form) {
          // Announces 10 bytes where the source has 3, so the part ends before its length is
          // reached.
          form.appendPartWithInputStream(stalling, "s", "s.bin", 10, "application/octet-stream");
          if (!last) form.appendPartWithFormData(ns::dataFromString("after"), "next");
        });
    const std::string boundary = boundaryOf(*request);
    // Reading on another thread lets the wait below notice a body that does not end.
    auto reader =
        std::async(std::launch::async, [&] { return drain(*request->HTTPBodyStream(), 64); });
    ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
    const std::string body = reader.get();
    const std::string after = last ? "\r\n--" + boundary + "--\r\n" : "\r\n--" + boundary + "\r\n";
    EXPECT_NE(body.find("\r\n\r\nabc" + after), std::string::npos) << body;
    EXPECT_EQ(body.find("after") != std::string::npos, !last);
    // One read yields "abc" and a second yields nothing; the limit leaves room for one more but
    // not for a loop.
    EXPECT_LE(stalling->reads, 3);
    // Content-Length was fixed from the announced 10 bytes, so the 3 delivered leave the body 7
    // bytes short of it.
    EXPECT_LT(body.size(), std::stoull(*request->valueForHTTPHeaderField("Content-Length")));
  }
}

TEST_F(MultipartTest, StreamPartsSendTheirAnnouncedLengthAndFailLoudly) {
  auto request = serializer->multipartFormRequestWithMethod(
      "POST", "http://h/x", ns::Value(), [](SDPMultipartFormData& form) {
        // The source holds more than announced: only the announced bytes go out.
        form.appendPartWithInputStream(ns::InputStream::inputStreamWithData(ns::dataFromString("abcdef")),
                                       "s", "s.bin", 3, "application/octet-stream");
      });
  const std::string body = drain(*request->HTTPBodyStream(), 64);
  EXPECT_NE(body.find("\r\n\r\nabc\r\n--"), std::string::npos);
  // The part counts as 3 bytes in the header and sends 3 of the source's 6, so the two lengths
  // agree.
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(body.size()));

  // A source that cannot be read fails the body instead of ending it early.
  request = serializer->multipartFormRequestWithMethod(
      "POST", "http://h/x", ns::Value(), [&](SDPMultipartFormData& form) {
        form.appendPartWithFormData(ns::dataFromString("x"), "first");
        form.appendPartWithInputStream(
            ns::InputStream::inputStreamWithFileAtPath(folder.file("gone.bin")), "s", "s.bin", 10,
            "application/octet-stream");
      });
  auto stream = request->HTTPBodyStream();
  // Opened and read by hand, since drain() would not tell the error from a normal end.
  stream->open();
  std::uint8_t buffer[4096];
  // The buffer has room for the whole first part, so this one call passes it and reaches the
  // missing file. The error wins: the call gives -1, not the number of bytes copied so far.
  EXPECT_EQ(stream->read(buffer, sizeof buffer), -1);
  EXPECT_EQ(stream->streamStatus(), ns::StreamStatus::Error);
  EXPECT_TRUE(stream->streamError());
}

TEST_F(MultipartTest, UploadToTheEchoRouteIsByteExact) {
  testkit::FakeServer server;
  std::string big(200000, '\0');
  // The values repeat every 251 bytes (0, 31, 62 and so on). As 251 is prime and no divisor of
  // usual buffer sizes, a block that is lost, repeated or swapped changes the text.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  const std::string path = folder.file("big.bin");
  writeFile(path, big);
  auto request = serializer->multipartFormRequestWithMethod(
      "POST", server.url("/echo"), ns::Dictionary{{"name", "张三"}}, [&](SDPMultipartFormData& form) {
        ns::ErrorPtr error;
        ASSERT_TRUE(form.appendPartWithFileURL(ns::Url::fileURLWithPath(path), "file", "big.bin",
                                               "application/octet-stream", &error));
      });
  ASSERT_TRUE(request);
  const std::string b = boundaryOf(*request);
  // The name goes out as raw UTF-8, so the two Chinese characters count as 6 bytes. size() counts
  // bytes too, which is what Content-Length needs.
  const std::string expected =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n张三\r\n--" + b +
      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" + big + "\r\n--" + b + "--\r\n";

  auto send = [&](const ns::UrlRequest& r) {
    // Set last in the callback, after reply and failure, so both are complete once the waiting
    // loop sees it.
    std::atomic<bool> done{false};
    ns::Data reply;
    ns::ErrorPtr failure;
    auto task = ns::UrlSession::sharedSession()->dataTaskWithRequest(
        r, [&](const ns::Data& data, const ns::UrlResponsePtr&, const ns::ErrorPtr& error) {
          reply = data;
          failure = error;
          done = true;
        });
    task->resume();
    EXPECT_TRUE(ns::RunLoop::current()->runUntil([&] { return done.load(); }, 20s));
    // The message is evaluated only when the check fails, so a null failure is not dereferenced.
    EXPECT_FALSE(failure) << failure->description();
    return ns::JSONSerialization::JSONObjectWithData(reply);
  };
  // The first send uses up the request's own stream, so the second gets a copy of it.
  const auto copyOfBody = std::static_pointer_cast<SDPMultipartBodyStream>(request->HTTPBodyStream())->copy();
  send(*request);
  EXPECT_EQ(server.lastRequest().header("Content-Type"), "multipart/form-data; boundary=" + b);
  EXPECT_EQ(server.lastRequest().header("Content-Length"), std::to_string(expected.size()));

  // The loopback server files multipart bodies away as form parts, so the same body goes once
  // more under a neutral type to compare its bytes.
  ns::UrlRequest relabelled = *request;
  relabelled.setHTTPBodyStream(copyOfBody);
  relabelled.setValue(std::string("application/octet-stream"), "Content-Type");
  const ns::Value echo = send(relabelled);
  const auto received = ns::base64::decode(echo["body"].stringValue());
  ASSERT_TRUE(received);
  const std::string got = ns::stringFromData(*received);
  EXPECT_EQ(got.size(), expected.size());
  // Compared as a plain condition so that a mismatch does not print two texts of 200,000 bytes.
  EXPECT_TRUE(got == expected) << "the body differs from the parts";
  EXPECT_EQ(server.lastRequest().header("Content-Length"), std::to_string(expected.size()));
}

TEST_F(MultipartTest, WritingTheBodyToAFileGivesTheSameBytes) {
  std::string big(5000, 'z');
  auto request = serializer->multipartFormRequestWithMethod(
      "PUT", "http://h/x", ns::Value(), [&](SDPMultipartFormData& form) {
        form.appendPartWithFileData(ns::dataFromString(big), "f", "f.txt", "text/plain");
      });
  const std::string expected =
      drain(*std::static_pointer_cast<SDPMultipartBodyStream>(request->HTTPBodyStream())->copy(), 512);

  const std::string path = folder.file("body.out");
  std::atomic<bool> done{false};
  // Starts as an error on purpose: the later check for null then shows that the callback ran and
  // reported success.
  ns::ErrorPtr result = ns::Error::errorWithDomain("not called", 0);
  bool onMain = false;
  const auto copy = serializer->requestWithMultipartFormRequest(
      *request, ns::Url::fileURLWithPath(path), [&](const ns::ErrorPtr& error) {
        result = error;
        onMain = ns::isMainThread();
        done = true;
      });
  // The body now lives in the file, so the returned request carries none. Its Content-Type has to
  // stay the same because it names the boundary used in that file.
  EXPECT_FALSE(copy.HTTPBodyStream());
  EXPECT_EQ(copy.valueForHTTPHeaderField("Content-Type"), request->valueForHTTPHeaderField("Content-Type"));
  // The completion is delivered on the main thread, so the main loop has to run here; blocking
  // would keep it from arriving.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return done.load(); }, 10s));
  EXPECT_FALSE(result);
  EXPECT_TRUE(onMain);
  const auto written = ns::FileManager::defaultManager().contentsAtPath(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(ns::stringFromData(*written), expected);

  // A body whose source fails reports the failure.
  auto failing = serializer->multipartFormRequestWithMethod(
      "PUT", "http://h/x", ns::Value(), [&](SDPMultipartFormData& form) {
        form.appendPartWithInputStream(ns::InputStream::inputStreamWithFileAtPath(folder.file("no")),
                                       "s", "s", 4, "text/plain");
      });
  // Reset so the next wait does not end at once. The earlier success left result null, so an error
  // found afterwards belongs to this second write.
  done = false;
  serializer->requestWithMultipartFormRequest(*failing, ns::Url::fileURLWithPath(folder.file("b2")),
                                              [&](const ns::ErrorPtr& error) {
                                                result = error;
                                                done = true;
                                              });
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return done.load(); }, 10s));
  EXPECT_TRUE(result);
}

}  // namespace
