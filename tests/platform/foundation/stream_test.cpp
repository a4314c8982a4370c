/*
 * Checks byte streams that read from memory or files and write to files or memory. The tests
 * follow a stream through its states: it must be opened before use, reads and writes return a byte
 * count or -1, and closing ends its use. A read of 0 bytes marks the end, and failures show as an
 * error status with an errno code. File tests work in a temporary folder created and removed
 * around each test.
 */
#include "platform/foundation/Stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

using ns::Data;
using ns::dataFromString;
using ns::InputStream;
using ns::OutputStream;
using ns::StreamStatus;

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An unset TMPDIR and an empty one both fall back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/stream-XXXXXX";
    // mkdtemp writes the final name into pattern, so it must run before dir is set.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string dir;
  ns::FileManager& fm = ns::FileManager::defaultManager();
};

// Reads everything in pieces of `chunk` bytes, as a consumer pulling from a stream does.
Data drain(InputStream& stream, std::size_t chunk) {
  Data all;
  std::vector<std::uint8_t> buffer(chunk);
  for (;;) {
    long count = stream.read(buffer.data(), buffer.size());
    // Both the end (0) and a failure (-1) stop the loop, so the result alone does not tell a
    // complete read from a broken one.
    if (count <= 0) break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + count);
  }
  return all;
}

TEST_F(StreamTest, DataInputStreamLifecycle) {
  auto stream = InputStream::inputStreamWithData(dataFromString("hello world"));
  std::uint8_t buffer[4];
  EXPECT_EQ(stream->streamStatus(), StreamStatus::NotOpen);
  EXPECT_FALSE(stream->hasBytesAvailable());
  EXPECT_EQ(stream->read(buffer, sizeof buffer), -1);

  stream->open();
  EXPECT_EQ(stream->streamStatus(), StreamStatus::Open);
  std::string seen;
  // Eleven bytes through a 4-byte buffer arrive as 4, 4 and 3; a short read is not an error.
  for (long expected : {4, 4, 3}) {
    EXPECT_TRUE(stream->hasBytesAvailable());
    ASSERT_EQ(stream->read(buffer, sizeof buffer), expected);
    seen.append(buffer, buffer + expected);
  }
  EXPECT_EQ(seen, "hello world");
  // All bytes are consumed, but the status stays Open until a read that asks for bytes returns 0.
  EXPECT_FALSE(stream->hasBytesAvailable());
  EXPECT_EQ(stream->read(buffer, 0), 0);
  EXPECT_EQ(stream->streamStatus(), StreamStatus::Open);  // asking for nothing is not the end
  EXPECT_EQ(stream->read(buffer, sizeof buffer), 0);
  EXPECT_EQ(stream->streamStatus(), StreamStatus::AtEnd);
  EXPECT_FALSE(stream->streamError());

  stream->close();
  EXPECT_EQ(stream->streamStatus(), StreamStatus::Closed);
  EXPECT_EQ(stream->read(buffer, sizeof buffer), -1);
  stream->open();  // a closed stream is not opened again
  EXPECT_EQ(stream->streamStatus(), StreamStatus::Closed);

  auto empty = InputStream::inputStreamWithData({});
  empty->open();
  EXPECT_FALSE(empty->hasBytesAvailable());
  EXPECT_EQ(empty->read(buffer, sizeof buffer), 0);
  EXPECT_EQ(empty->streamStatus(), StreamStatus::AtEnd);
}

TEST_F(StreamTest, FileRoundTripInChunks) {
  Data source(10000);
  // 13 is odd, so the byte values repeat only every 256 positions, and a piece lost or moved by a
  // smaller amount would show in the comparison.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 13);
  ASSERT_TRUE(fm.writeToFile(dir + "/source", source, true));
  // The sizes cover single bytes, a size that leaves a remainder (10000 = 7 * 1428 + 4), a few
  // large pieces (two of 4096 and one of 1808), and a buffer larger than the file.
  for (std::size_t chunk : {1u, 7u, 4096u, 65536u}) {
    auto in = InputStream::inputStreamWithFileAtPath(dir + "/source");
    auto out = OutputStream::outputStreamToFileAtPath(dir + "/copy", false);
    in->open();
    out->open();
    std::vector<std::uint8_t> buffer(chunk);
    while (in->hasBytesAvailable()) {
      long count = in->read(buffer.data(), buffer.size());
      // A count of 0 is accepted: a file stream may report bytes available until a read meets the
      // end.
      ASSERT_GE(count, 0);
      // A write may take only part of what it is offered, so the rest is offered again from done
      // onwards.
      for (long done = 0; done < count;) {
        ASSERT_TRUE(out->hasSpaceAvailable());
        long written = out->write(buffer.data() + done, static_cast<std::size_t>(count - done));
        ASSERT_GT(written, 0);
        done += written;
      }
    }
    EXPECT_EQ(in->streamStatus(), StreamStatus::AtEnd);
    in->close();
    out->close();
    EXPECT_EQ(out->streamStatus(), StreamStatus::Closed);
    EXPECT_EQ(fm.contentsAtPath(dir + "/copy"), source) << chunk;
  }
}

TEST_F(StreamTest, FileOutputTruncatesOrAppends) {
  ASSERT_TRUE(fm.writeToFile(dir + "/f", dataFromString("previous"), false));
  struct Case {
    bool append;
    std::string expected;
  } cases[] = {{true, "previous+more"}, {false, "+more"}};
  for (const auto& c : cases) {
    // Restores the starting content, since the appending round has changed the file.
    ASSERT_TRUE(fm.writeToFile(dir + "/f", dataFromString("previous"), false));
    auto out = OutputStream::outputStreamToFileAtPath(dir + "/f", c.append);
    Data more = dataFromString("+more");
    // The refused write must leave no trace either: the expected content has +more only once.
    EXPECT_EQ(out->write(more.data(), more.size()), -1);  // not open yet
    out->open();
    EXPECT_EQ(out->write(more.data(), more.size()), 5);
    out->close();
    EXPECT_EQ(ns::stringFromData(*fm.contentsAtPath(dir + "/f")), c.expected);
    // Only a memory stream has data to hand back; a file stream answers with nothing.
    EXPECT_FALSE(out->dataWrittenToMemory());
  }
}

TEST_F(StreamTest, FailuresSetTheErrorStatus) {
  ASSERT_TRUE(fm.createDirectoryAtPath(dir + "/folder", false));
  std::uint8_t buffer[8] = {1, 2, 3};

  struct InCase {
    std::string path;
    int code;
  } inputs[] = {{dir + "/missing", ENOENT}, {dir + "/folder", EISDIR}};
  for (const auto& c : inputs) {
    auto in = InputStream::inputStreamWithFileAtPath(c.path);
    in->open();
    // The error is checked after a read rather than after opening, because the system lets a
    // directory be opened for reading and reports EISDIR only when it is read.
    EXPECT_EQ(in->read(buffer, sizeof buffer), -1) << c.path;
    EXPECT_EQ(in->streamStatus(), StreamStatus::Error) << c.path;
    ASSERT_TRUE(in->streamError()) << c.path;
    EXPECT_EQ(in->streamError()->code, c.code) << c.path;
    EXPECT_FALSE(in->hasBytesAvailable());
    in->close();
    EXPECT_EQ(in->streamStatus(), StreamStatus::Error);  // the failure stays visible
  }

  auto nowhere = OutputStream::outputStreamToFileAtPath(dir + "/missing/f", false);
  nowhere->open();
  EXPECT_EQ(nowhere->streamStatus(), StreamStatus::Error);
  EXPECT_EQ(nowhere->streamError()->code, ENOENT);
  EXPECT_FALSE(nowhere->hasSpaceAvailable());
  EXPECT_EQ(nowhere->write(buffer, sizeof buffer), -1);

  // A full disk: the write fails and says so, never reports bytes as written.
  auto full = OutputStream::outputStreamToFileAtPath("/dev/full", false);
  full->open();
  // Opening /dev/full succeeds on Linux; it is writing to it that fails with ENOSPC.
  ASSERT_EQ(full->streamStatus(), StreamStatus::Open);
  // The failure has to show in this very call. Bytes held in a buffer until close would have been
  // counted as written.
  EXPECT_EQ(full->write(buffer, sizeof buffer), -1);
  EXPECT_EQ(full->streamStatus(), StreamStatus::Error);
  EXPECT_EQ(full->streamError()->code, ENOSPC);
}

TEST_F(StreamTest, MemoryOutputStream) {
  auto out = OutputStream::outputStreamToMemory();
  Data part = dataFromString("abc");
  EXPECT_FALSE(out->hasSpaceAvailable());
  EXPECT_EQ(out->write(part.data(), part.size()), -1);
  out->open();
  EXPECT_TRUE(out->hasSpaceAvailable());
  EXPECT_EQ(out->write(part.data(), part.size()), 3);
  EXPECT_EQ(out->write(part.data(), 0), 0);
  // Starts at the second byte, adding "bc" to the "abc" already stored.
  EXPECT_EQ(out->write(part.data() + 1, 2), 2);
  out->close();
  EXPECT_EQ(out->write(part.data(), part.size()), -1);
  // The data remains available after closing, and the writes refused before opening and after
  // closing added nothing to it.
  EXPECT_EQ(out->dataWrittenToMemory(), dataFromString("abcbc"));

  // Memory in, memory out.
  auto in = InputStream::inputStreamWithData(*out->dataWrittenToMemory());
  in->open();
  // Pieces of 2 read the five bytes as 2, 2 and 1 before the 0 that ends the loop.
  EXPECT_EQ(drain(*in, 2), dataFromString("abcbc"));
}

}  // namespace
