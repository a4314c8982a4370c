/*
 * Implements byte streams over a memory buffer or a file descriptor, handed out by the four
 * factory functions at the end as base-class pointers. A stream starts as NotOpen, and reads and
 * writes give -1 until open() has succeeded. Each transfer may move fewer bytes than asked, so
 * callers loop on the returned count. File failures are recorded through setError, which also
 * moves the status to Error, and close() leaves that status in place so the cause can still be
 * read. File streams own their descriptor and release it on close or destruction.
 */
#include "platform/foundation/Stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

namespace ns {

namespace {

// Joins action, path and system text: code ENOENT with "cannot open" and path "a.txt" gives
// "cannot open a.txt: No such file or directory".
IOError errorFor(int code, const std::string& what, const std::string& path) {
  return IOError{code, what + " " + path + ": " + std::generic_category().message(code)};
}

// A single read or write moves at most this much, so the count always fits the result type.
constexpr std::size_t kMaxChunk = static_cast<std::size_t>(std::numeric_limits<long>::max());

class DataInputStream final : public InputStream {
 public:
  explicit DataInputStream(Data data) : data_(std::move(data)) {}

  void open() override {
    if (streamStatus() == StreamStatus::NotOpen) setStatus(StreamStatus::Open);
  }
  void close() override {
    if (streamStatus() != StreamStatus::Error) setStatus(StreamStatus::Closed);
  }

  // With 10 bytes held and maxLength 4, successive reads give 4, 4, 2 and then 0; only that last
  // read sets AtEnd.
  long read(std::uint8_t* buffer, std::size_t maxLength) override {
    if (!isUsable() || buffer == nullptr) return -1;
    std::size_t count = std::min({maxLength, data_.size() - position_, kMaxChunk});
    if (count == 0) {
      // A zero-length request also gets a count of 0 but says nothing about the end, so the status
      // stays.
      if (maxLength > 0) setStatus(StreamStatus::AtEnd);
      return 0;
    }
    std::memcpy(buffer, data_.data() + position_, count);
    position_ += count;
    return static_cast<long>(count);
  }

  // Turns false as soon as the last byte is taken, one read before the status becomes AtEnd.
  bool hasBytesAvailable() const override {
    return streamStatus() == StreamStatus::Open && position_ < data_.size();
  }

 private:
  Data data_;
  std::size_t position_ = 0;
};

class FileInputStream final : public InputStream {
 public:
  explicit FileInputStream(std::string path) : path_(std::move(path)) {}
  ~FileInputStream() override { closeFile(); }

  // Opening after close() does nothing, since the status is then no longer NotOpen.
  void open() override {
    if (streamStatus() != StreamStatus::NotOpen) return;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      setError(errorFor(errno, "cannot open", path_));
      return;
    }
    setStatus(StreamStatus::Open);
  }

  void close() override {
    closeFile();
    if (streamStatus() != StreamStatus::Error) setStatus(StreamStatus::Closed);
  }

  long read(std::uint8_t* buffer, std::size_t maxLength) override {
    if (!isUsable() || buffer == nullptr) return -1;
    // Returns before the system call, whose 0 for an empty request would be mistaken for the end
    // of the file.
    if (maxLength == 0) return 0;
    for (;;) {
      ssize_t count = ::read(fd_, buffer, std::min(maxLength, kMaxChunk));
      // A signal interrupted the call before any byte was moved, so it is simply tried again.
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        setError(errorFor(errno, "cannot read", path_));
        return -1;
      }
      // A file that grew after the end was reached is open for reading again.
      setStatus(count == 0 ? StreamStatus::AtEnd : StreamStatus::Open);
      return static_cast<long>(count);
    }
  }

  // A file may still grow, so only a read that found the end says there is nothing more.
  bool hasBytesAvailable() const override { return streamStatus() == StreamStatus::Open; }

 private:
  void closeFile() {
    if (fd_ >= 0) ::close(fd_);
    // Forgetting the number keeps the destructor from closing it again after close(), when it may
    // already belong to another open file.
    fd_ = -1;
  }

  std::string path_;
  int fd_ = -1;
};

class MemoryOutputStream final : public OutputStream {
 public:
  void open() override {
    if (streamStatus() == StreamStatus::NotOpen) setStatus(StreamStatus::Open);
  }
  void close() override { setStatus(StreamStatus::Closed); }

  long write(const std::uint8_t* buffer, std::size_t length) override {
    if (streamStatus() != StreamStatus::Open || (buffer == nullptr && length > 0)) return -1;
    std::size_t count = std::min(length, kMaxChunk);
    data_.insert(data_.end(), buffer, buffer + count);
    return static_cast<long>(count);
  }

  // Memory grows as needed.
  bool hasSpaceAvailable() const override { return streamStatus() == StreamStatus::Open; }

  // Ignores the status, so the bytes can be fetched before, during or after writing.
  std::optional<Data> dataWrittenToMemory() const override { return data_; }

 private:
  Data data_;
};

class FileOutputStream final : public OutputStream {
 public:
  FileOutputStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}
  ~FileOutputStream() override { closeFile(); }

  void open() override {
    if (streamStatus() != StreamStatus::NotOpen) return;
    // With O_APPEND the system places every write at the current end of the file; O_TRUNC empties
    // an existing file at open.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC);
    fd_ = ::open(path_.c_str(), flags, 0666);
    if (fd_ < 0) {
      setError(errorFor(errno, "cannot open", path_));
      return;
    }
    setStatus(StreamStatus::Open);
  }

  // The descriptor is closed even when the stream already failed, but then the earlier error is
  // kept over one from closing.
  void close() override {
    // A failed close can be the first sign of a lost write (a full disk on a network file system).
    if (fd_ >= 0 && ::close(fd_) != 0 && streamStatus() != StreamStatus::Error) {
      // Dropped although closing failed: Linux frees the number anyway, and a second close could
      // hit a descriptor opened since.
      fd_ = -1;
      setError(errorFor(errno, "cannot write", path_));
      return;
    }
    fd_ = -1;
    if (streamStatus() != StreamStatus::Error) setStatus(StreamStatus::Closed);
  }

  long write(const std::uint8_t* buffer, std::size_t length) override {
    if (streamStatus() != StreamStatus::Open || (buffer == nullptr && length > 0)) return -1;
    if (length == 0) return 0;
    for (;;) {
      ssize_t count = ::write(fd_, buffer, std::min(length, kMaxChunk));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        setError(errorFor(errno, "cannot write", path_));
        return -1;
      }
      // May be less than length, for example when the disk fills up; the caller must write the
      // rest itself.
      return static_cast<long>(count);
    }
  }

  bool hasSpaceAvailable() const override { return streamStatus() == StreamStatus::Open; }

 private:
  // Used by the destructor, where a failed close goes unreported; call close() first to learn of
  // it.
  void closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::string path_;
  bool append_;
  int fd_ = -1;
};

}  // namespace

std::shared_ptr<InputStream> InputStream::inputStreamWithData(Data data) {
  return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<InputStream> InputStream::inputStreamWithFileAtPath(const std::string& path) {
  return std::make_shared<FileInputStream>(path);
}

std::shared_ptr<OutputStream> OutputStream::outputStreamToMemory() {
  return std::make_shared<MemoryOutputStream>();
}

std::shared_ptr<OutputStream> OutputStream::outputStreamToFileAtPath(const std::string& path,
                                                                     bool append) {
  return std::make_shared<FileOutputStream>(path, append);
}

}  // namespace ns
