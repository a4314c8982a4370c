// Multipart bodies built from bytes, files and streams and read back in packets of any size:
// the body read must be exactly its parts in wire order (boundary line, header lines, content,
// closing line) and as long as its Content-Length, whatever the contents, names and packet sizes.
// Input: up to 8 records of [kind][name length][name][content length, 2 bytes][content], then
// the packet sizes to read with. Kinds: form field, file data, file on disk, stream.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzHomes.h"
#include "httpclient/SDPMultipartFormData.h"
#include "httpclient/SDPURLRequestSerialization.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string bytes(std::size_t n) {
    n = std::min(n, size - at);
    std::string out(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return out;
  }
};

void append(ns::Data& out, const std::string& s) {
  ns::Data bytes = SDPDataFromString(s, 4).value_or(ns::Data());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::filesystem::path folder() { return fuzzhomes::useTemporaryHomes(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  auto url = ns::Url::URLWithString("http://127.0.0.1/upload");
  SDPStreamingMultipartFormData form(ns::UrlRequest(url), 4);
  std::vector<std::string> contents;
  for (int i = 0; i < 8 && in.more(); ++i) {
    const std::uint8_t kind = in.byte();
    if (kind == 0xFF) break;  // the packet sizes follow
    std::string name = in.bytes(in.byte() % 32);
    std::size_t length = in.byte();
    length = (length << 8 | in.byte()) % 4096;
    std::string content = in.bytes(length);
    ns::Data bytes(content.begin(), content.end());
    switch (kind % 4) {
      case 0:
        form.appendPartWithFormData(bytes, name);
        break;
      case 1:
        form.appendPartWithFileData(bytes, name, name + ".bin", "application/octet-stream");
        break;
      case 2: {
        auto path = folder() / ("part" + std::to_string(i) + ".txt");
        std::ofstream(path, std::ios::binary) << content;
        ns::ErrorPtr error;
        if (!form.appendPartWithFileURL(ns::Url::fileURLWithPath(path.string()), name, &error)) {
          std::abort();  // a readable file is refused
        }
        break;
      }
      default:
        form.appendPartWithInputStream(ns::InputStream::inputStreamWithData(bytes), name, "s",
                                       static_cast<std::int64_t>(bytes.size()), "text/plain");
        break;
    }
    contents.push_back(std::move(content));
  }
  ns::UrlRequest request = form.requestByFinalizingMultipartFormData();
  if (contents.empty()) return 0;

  // The expected body, from each part's own boundary and header text.
  const auto& stream = form.bodyStream();
  const auto& parts = stream->HTTPBodyParts();
  if (parts.size() != contents.size()) std::abort();
  ns::Data expected;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    append(expected, (i == 0 ? "--" : "\r\n--") + form.boundary() + "\r\n");
    append(expected, parts[i]->stringForHeaders());
    expected.insert(expected.end(), contents[i].begin(), contents[i].end());
  }
  append(expected, "\r\n--" + form.boundary() + "--\r\n");
  if (request.valueForHTTPHeaderField("Content-Length") != std::to_string(expected.size())) {
    std::abort();
  }

  std::vector<std::size_t> packets;
  while (in.more() && packets.size() < 64) packets.push_back(1 + in.byte() % 200);
  if (packets.empty()) packets.push_back(4096);
  ns::Data body;
  stream->open();
  std::vector<std::uint8_t> buffer(256);
  for (std::size_t turn = 0; turn < 100000; ++turn) {
    std::size_t want = packets[turn % packets.size()];
    long n = stream->read(buffer.data(), std::min(want, buffer.size()));
    if (n < 0) std::abort();  // no part fails here
    if (n == 0) break;
    body.insert(body.end(), buffer.begin(), buffer.begin() + n);
  }
  stream->close();
  if (body != expected) std::abort();
  return 0;
}
