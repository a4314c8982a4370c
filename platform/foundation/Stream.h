// Byte streams: input from memory or a file, output to memory or a file, read and written
// piecewise with byte counts. Subclasses supply other sources (a request body built on the fly).
// Streams are used from one thread at a time and are not scheduled on a run loop: callers pull
// and push directly. Not for whole-file reads and writes: see ns::FileManager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Object.h"

namespace ns {

enum class StreamStatus {
  NotOpen = 0,
  Opening = 1,
  Open = 2,
  Reading = 3,
  Writing = 4,
  AtEnd = 5,
  Closed = 6,
  Error = 7,
};

class Stream : public Object {
 public:
  // Opening is done once; a stream that was opened or closed stays as it is.
  virtual void open() = 0;
  virtual void close() = 0;
  virtual StreamStatus streamStatus() const { return status_; }
  // Set when the status is Error.
  virtual std::optional<IOError> streamError() const { return error_; }

  std::string className() const override { return "NSStream"; }

 protected:
  void setStatus(StreamStatus status) { status_ = status; }
  void setError(IOError error) {
    error_ = std::move(error);
    status_ = StreamStatus::Error;
  }
  // Reading and writing are allowed while open; at the end reads give 0.
  bool isUsable() const { return status_ == StreamStatus::Open || status_ == StreamStatus::AtEnd; }

 private:
  StreamStatus status_ = StreamStatus::NotOpen;
  std::optional<IOError> error_;
};

class InputStream : public Stream {
 public:
  // The stream keeps its own copy of `data`.
  static std::shared_ptr<InputStream> inputStreamWithData(Data data);
  // The file is opened by open(); a missing file then gives the Error status.
  static std::shared_ptr<InputStream> inputStreamWithFileAtPath(const std::string& path);

  // Reads up to `maxLength` bytes into `buffer`: the count read, 0 at the end (the status becomes
  // AtEnd), -1 when the stream is not open or fails (see streamError).
  virtual long read(std::uint8_t* buffer, std::size_t maxLength) = 0;
  // Whether a read may give bytes: false once the end is known to be reached, or when not open.
  virtual bool hasBytesAvailable() const = 0;
  // A new, unopened stream over the same bytes from the start, for a stream that can make one (a
  // body built on the fly); nullptr for one that cannot, as data and file streams cannot.
  virtual std::shared_ptr<InputStream> copyStream() const { return nullptr; }

  std::string className() const override { return "NSInputStream"; }
};

class OutputStream : public Stream {
 public:
  static std::shared_ptr<OutputStream> outputStreamToMemory();
  // The file is created or emptied by open() (or appended to with `append`).
  static std::shared_ptr<OutputStream> outputStreamToFileAtPath(const std::string& path,
                                                                bool append);

  // Writes up to `length` bytes: the count written, -1 when not open or on failure.
  virtual long write(const std::uint8_t* buffer, std::size_t length) = 0;
  virtual bool hasSpaceAvailable() const = 0;
  // What a memory stream holds (also after close); nothing for other streams.
  virtual std::optional<Data> dataWrittenToMemory() const { return std::nullopt; }

  std::string className() const override { return "NSOutputStream"; }
};

}  // namespace ns
