/*
 * Exercises compression and decompression in gzip, zlib and raw deflate form, together with the
 * CRC-32 that the gzip trailer carries. Data from sample() is compressed and read back, exchanged
 * with the gzip command through files in a TempDir, and then damaged or capped to see that
 * decoding fails with the right ZError. The decoders return an empty result on failure, so
 * comparing their result directly with the expected bytes also checks success.
 */
#include "platform/foundation/Gzip.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// The generator has a fixed seed, so a failing size can be reproduced. Noisy data hardly
// compresses, while the other kind repeats the five letters "abcab" and compresses very well,
// which drives the compressor to both extremes.
ns::Data sample(std::size_t size, bool noisy) {
  ns::Data data(size);
  std::mt19937 gen(42);
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = noisy ? static_cast<std::uint8_t>(gen()) : static_cast<std::uint8_t>("abcab"[i % 5]);
  }
  return data;
}

// Owns a fresh directory for one test. The destructor also runs when an ASSERT leaves the test
// early, so files are not left behind.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable string
    // that ends in them.
    std::string pattern = (fs::temp_directory_path() / "gzip_test.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void writeFile(const fs::path& path, const ns::Data& data) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement; a command
  // started afterwards sees the whole file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

ns::Data readFile(const fs::path& path) {
  // Binary mode and istreambuf_iterator keep every byte, including those that formatted reading
  // would skip as white space.
  std::ifstream in(path, std::ios::binary);
  return ns::Data(std::istreambuf_iterator<char>(in), {});
}

TEST(Gzip, RoundTripsAcrossSizesAndLevels) {
  for (std::size_t size : {0u, 1u, 1000u, 200000u}) {
    for (bool noisy : {false, true}) {
      for (int level : {0, ns::kDefaultCompression, 9}) {
        SCOPED_TRACE(testing::Message() << size << " noisy " << noisy << " level " << level);
        const ns::Data plain = sample(size, noisy);
        auto zipped = ns::gzip(plain, level);
        ASSERT_TRUE(zipped);
        // A gzip member has at least a 10-byte header and an 8-byte trailer. Asserting this first
        // also makes the two index reads below valid for empty input.
        ASSERT_GE(zipped->size(), 18u);
        EXPECT_EQ((*zipped)[0], 0x1f);
        EXPECT_EQ((*zipped)[1], 0x8b);
        EXPECT_EQ(ns::gunzip(*zipped), plain);
        auto raw = ns::deflateRaw(plain, level);
        ASSERT_TRUE(raw);
        EXPECT_EQ(ns::inflateRaw(*raw), plain);
      }
    }
  }
  // Levels end at 9, so 10 is refused with an empty result.
  EXPECT_FALSE(ns::gzip(sample(10, false), 10));
}

TEST(Gzip, InteroperatesWithTheGzipCommand) {
  TempDir dir;
  const ns::Data plain = sample(50000, false);
  // Our output read by the command.
  writeFile(dir.path() / "ours.gz", *ns::gzip(plain));
  // The quotes keep a temporary path with spaces in one piece, and "-dc" writes to standard
  // output, which the shell redirects to "ours".
  const std::string command = "gzip -dc '" + (dir.path() / "ours.gz").string() + "' > '" +
                              (dir.path() / "ours").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(dir.path() / "ours"), plain);
  // The command's output read by us.
  writeFile(dir.path() / "theirs", plain);
  // The command replaces "theirs" with "theirs.gz", which is why the next line reads that name.
  ASSERT_EQ(std::system(("gzip -9 '" + (dir.path() / "theirs").string() + "'").c_str()), 0);
  EXPECT_EQ(ns::gunzip(readFile(dir.path() / "theirs.gz")), plain);
}

TEST(Gzip, ReadsConcatenatedMembersAndZlibStreams) {
  ns::Data both = *ns::gzip(ns::dataFromString("hello, "));
  const ns::Data second = *ns::gzip(ns::dataFromString("world"));
  // Two complete members one after the other form a valid gzip file, and decoding must go on past
  // the first trailer to join both texts.
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(ns::gunzip(both), ns::dataFromString("hello, world"));

  const ns::Data text = ns::dataFromString("zlib wrapped");
  // compressBound gives the worst-case size for the buffer. compress then stores the real size in
  // length, and the resize cuts off the unused tail, which would otherwise count as trailing
  // bytes.
  uLongf length = compressBound(text.size());
  ns::Data wrapped(length);
  ASSERT_EQ(compress(wrapped.data(), &length, text.data(), text.size()), Z_OK);
  wrapped.resize(length);
  EXPECT_EQ(ns::gunzip(wrapped), text);
}

TEST(Gzip, RefusesTruncatedAndCorruptInput) {
  const ns::Data plain = sample(5000, true);
  const ns::Data good = *ns::gzip(plain);
  // Both helpers work on copies, so good stays intact for the next row. The trailer holds the CRC
  // in its first four bytes and the plain length in its last four, so flipping a bit at size - 8
  // breaks the CRC and one at size - 4 breaks the length.
  auto cut = [&](std::size_t n) { return ns::Data(good.begin(), good.begin() + n); };
  auto flipped = [&](std::size_t at) {
    ns::Data d = good;
    d[at] ^= 0x01;
    return d;
  };
  ns::Data trailing = good;
  trailing.push_back('x');
  ns::Data trailingZeros = good;
  trailingZeros.insert(trailingZeros.end(), 4, 0);
  struct Case {
    const char* what;
    ns::Data input;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header only", cut(10)},
      {"mid stream", cut(good.size() / 2)},
      {"no trailer", cut(good.size() - 8)},
      {"half a trailer", cut(good.size() - 3)},
      {"wrong magic", flipped(0)},
      {"crc mismatch", flipped(good.size() - 8)},
      {"length mismatch", flipped(good.size() - 4)},
      {"trailing garbage", trailing},
      {"trailing zeros", trailingZeros},
      {"not compressed", ns::dataFromString("plain text, not a gzip member")},
  };
  for (const auto& c : cases) {
    ns::ZError error;
    EXPECT_FALSE(ns::gunzip(c.input, ns::kDefaultInflateLimit, &error)) << c.what;
    EXPECT_NE(error.code, 0) << c.what;
    // Damage must stay distinguishable from hitting the cap, which is the case that sets tooLarge.
    EXPECT_FALSE(error.tooLarge) << c.what;
  }
  // Raw deflate has no trailer to check, so a missing last byte shows only as a stream that never
  // reaches its end.
  const ns::Data raw = *ns::deflateRaw(plain);
  EXPECT_FALSE(ns::inflateRaw(ns::Data(raw.begin(), raw.end() - 1)));
  EXPECT_FALSE(ns::inflateRaw(ns::Data{}));
}

TEST(Gzip, StopsAtTheInflateCap) {
  // 32 MiB of zeros compress to a few tens of kilobytes.
  const ns::Data bomb = *ns::gzip(ns::Data(32u << 20, 0), 9);
  ASSERT_LT(bomb.size(), 64u << 10);
  ns::ZError error;
  // The 1 MiB cap is far below the 32 MiB of output but above the compressed size, so it is the
  // output that is being limited.
  EXPECT_FALSE(ns::gunzip(bomb, 1u << 20, &error));
  EXPECT_TRUE(error.tooLarge);

  // The cap is inclusive: exactly its size passes, one byte less fails.
  const ns::Data plain = sample(100000, false);
  const ns::Data zipped = *ns::gzip(plain);
  EXPECT_EQ(ns::gunzip(zipped, plain.size()), plain);
  EXPECT_FALSE(ns::gunzip(zipped, plain.size() - 1));
  const ns::Data raw = *ns::deflateRaw(plain);
  EXPECT_FALSE(ns::inflateRaw(raw, plain.size() - 1));
}

TEST(Crc32, CheckValueAndContinuation) {
  // This is the published check value of the common CRC-32 for these nine digits.
  EXPECT_EQ(ns::crc32(ns::dataFromString("123456789")), 0xCBF43926u);
  EXPECT_EQ(ns::crc32(ns::Data{}), 0u);
  const ns::Data text = ns::dataFromString("The quick brown fox jumps over the lazy dog");
  // The checksum of the first 10 bytes is passed as the starting value for the rest, so data can
  // be summed in pieces with the same result as in one go.
  const std::uint32_t head = ns::crc32(ns::ByteSpan(text).first(10));
  EXPECT_EQ(ns::crc32(ns::ByteSpan(text).subspan(10), head), ns::crc32(text));
  // The gzip trailer carries the same value, little-endian.
  const ns::Data zipped = *ns::gzip(text);
  const std::size_t t = zipped.size() - 8;
  // The top byte is widened to unsigned before the shift, because a value of 0x80 or more shifted
  // by 24 would reach the sign bit of int.
  const std::uint32_t stored = zipped[t] | zipped[t + 1] << 8 | zipped[t + 2] << 16 |
                               static_cast<std::uint32_t>(zipped[t + 3]) << 24;
  EXPECT_EQ(stored, ns::crc32(text));
}

}  // namespace
