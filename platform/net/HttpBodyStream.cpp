/*
 * Supplies request bodies from memory or from a file, each built by a factory that returns the
 * common interface. Calling open rewinds to the first byte, so a body can be read again. Each read
 * moves on from where the last one ended.
 */
#include "platform/net/HttpBodyStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ns {
namespace {

class DataStream : public HttpBodyStream {
 public:
  explicit DataStream(Data data) : data_(std::move(data)) {}
  void open() override { offset_ = 0; }
  long read(std::uint8_t* buffer, std::size_t capacity) override {
    // offset_ never exceeds the size, so the subtraction cannot wrap: 10 bytes read with capacity
    // 4 give 4, 4, 2, then 0.
    std::size_t n = std::min(capacity, data_.size() - offset_);
    if (n) std::memcpy(buffer, data_.data() + offset_, n);
    offset_ += n;
    return static_cast<long>(n);
  }

 private:
  Data data_;
  std::size_t offset_ = 0;
};

class FileStream : public HttpBodyStream {
 public:
  explicit FileStream(std::string path) : path_(std::move(path)) {}
  ~FileStream() override { close(); }
  void open() override {
    close();
    file_ = std::fopen(path_.c_str(), "rb");
  }
  long read(std::uint8_t* buffer, std::size_t capacity) override {
    // A failed open is reported here, since open returns nothing.
    if (!file_) return -1;
    std::size_t n = std::fread(buffer, 1, capacity, file_);
    // fread gives 0 both at the end and on an error; ferror tells them apart.
    if (n == 0 && std::ferror(file_)) return -1;
    return static_cast<long>(n);
  }
  void close() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace

std::shared_ptr<HttpBodyStream> HttpBodyStream::withData(Data data) {
  return std::make_shared<DataStream>(std::move(data));
}

std::shared_ptr<HttpBodyStream> HttpBodyStream::withFile(std::string path) {
  return std::make_shared<FileStream>(std::move(path));
}

}  // namespace ns
