/*
 * Exercises file operations against a real folder on disk. Each test gets a fresh temporary
 * folder, builds files, links and folders in it, calls the manager and then checks results, error
 * codes and often the whole folder listing, which would betray a leftover temporary file. Failures
 * are expected as errno values in an error object, with a false or empty result. The file system
 * provider is the one piece of state that outlives a test, so the test that replaces it must put
 * it back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/foundation/FileManager.h"

namespace {

using ns::Data;
using ns::dataFromString;
using ns::FileManager;
using ns::IOError;

// Gives each test its own folder, so names like "f" or "folder" cannot collide between tests and a
// full listing can be compared exactly.
class FileManagerTest : public ::testing::Test {
 protected:
  // mkdtemp writes the unique suffix over the six X characters in place, so it needs the string's
  // own writable buffer, and the pattern holds the real folder name only after the call. An unset
  // or empty TMPDIR falls back to /tmp.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/fm-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // remove_all deletes symbolic links without following them, so links made by a test cannot carry
  // the deletion elsewhere.
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const std::string& relative) const { return dir + "/" + relative; }
  // Writes in place, not atomically. A failed assertion returns only from this helper; the calling
  // test is marked as failed but goes on.
  void write(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(fm.writeToFile(path(relative), dataFromString(text), false));
  }
  std::string read(const std::string& relative) {
    auto data = fm.contentsAtPath(path(relative));
    return data ? ns::stringFromData(*data) : "<none>";
  }

  FileManager& fm = FileManager::defaultManager();
  std::string dir;
};

// An existing folder counts as success when intermediates are allowed, but is EEXIST when they are
// not. A regular file in the way is ENOTDIR in either position, as the last part or as a parent.
// The rows run in order on the same folder, so "exists" and "file" must be made first.
TEST_F(FileManagerTest, CreateDirectoryCases) {
  write("file", "x");
  ASSERT_TRUE(fm.createDirectoryAtPath(path("exists"), false));
  struct Case {
    std::string relative;
    bool intermediates;
    bool ok;
    int code;
  } cases[] = {
      {"a/b/c", true, true, 0},         {"exists", true, true, 0},
      {"exists", false, false, EEXIST}, {"missing/child", false, false, ENOENT},
      {"file", true, false, ENOTDIR},   {"file/below", true, false, ENOTDIR},
      {"exists/new/", true, true, 0},
  };
  for (const auto& c : cases) {
    IOError error;
    EXPECT_EQ(fm.createDirectoryAtPath(path(c.relative), c.intermediates, std::nullopt, &error),
              c.ok)
        << c.relative;
    // Successful rows expect code 0, which also shows that a call that works leaves the fresh
    // error object alone.
    EXPECT_EQ(error.code, c.code) << c.relative << ": " << error.message;
    if (c.ok) {
      bool isDirectory = false;
      EXPECT_TRUE(fm.fileExistsAtPath(path(c.relative), &isDirectory));
      EXPECT_TRUE(isDirectory) << c.relative;
    }
  }
  // Starts as true so that the check below proves the call wrote false for a regular file.
  bool isDirectory = true;
  EXPECT_TRUE(fm.fileExistsAtPath(path("file"), &isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_FALSE(fm.fileExistsAtPath(path("nothing"), &isDirectory));
  EXPECT_FALSE(fm.fileExistsAtPath(""));
}

// The mode goes to the intermediate folder as well as the last one. 0700 has no group or other
// bits, so a usual umask such as 022 does not change it.
TEST_F(FileManagerTest, NewFoldersGetTheGivenPermissions) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("p/q"), true, 0700));
  for (const char* folder : {"p", "p/q"}) {
    auto attributes = fm.attributesOfItemAtPath(path(folder));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->posixPermissions, 0700u) << folder;
  }
}

TEST_F(FileManagerTest, WriteAndReadBackBothWays) {
  // Zero bytes in the middle would cut the data short if any step treated it as a C string.
  Data binary = {0, 1, 2, 0xff, 0, 'z'};
  for (bool atomically : {false, true}) {
    std::string name = atomically ? "atomic.bin" : "plain.bin";
    ASSERT_TRUE(fm.writeToFile(path(name), binary, atomically));
    EXPECT_EQ(fm.contentsAtPath(path(name)), binary);
    // Writing nothing over existing data must leave an empty file, and reading that gives empty
    // data, not the missing result that stands for failure.
    ASSERT_TRUE(fm.writeToFile(path(name), {}, atomically));
    EXPECT_EQ(fm.contentsAtPath(path(name)), Data{});
  }
  // A big file goes through more than one read and write call.
  Data big(300 * 1024);
  // The product wraps at a byte, so 37 * 7 = 259 is stored as 3, and the pattern passes through
  // all 256 values before it repeats.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(fm.createFileAtPath(path("big"), big));
  EXPECT_EQ(fm.contentsAtPath(path("big")), big);
  // Nothing but the targets is left in the folder (no temporary files).
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir),
            (std::vector<std::string>{"atomic.bin", "big", "plain.bin"}));
}

TEST_F(FileManagerTest, AtomicWriteReplacesTheFileInsteadOfRewritingIt) {
  write("f", "old contents");
  // A reader that opened the old file keeps seeing it whole: the new data is a new file.
  int reader = ::open(path("f").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(fm.writeToFile(path("f"), dataFromString("new"), true));
  char buffer[64] = {};
  // The open descriptor still refers to the old file after the name has moved to the new one, so
  // all 12 bytes of "old contents" arrive. The zeroed, larger buffer ends the string.
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "old contents");
  ::close(reader);
  EXPECT_EQ(read("f"), "new");

  // Written in place, an open reader sees the truncated, rewritten file.
  reader = ::open(path("f").c_str(), O_RDONLY);
  ASSERT_TRUE(fm.writeToFile(path("f"), dataFromString("xy"), false));
  char small[8] = {};
  // The file held "new" before, so reading 2 bytes and not 3 shows that it was truncated as well
  // as overwritten.
  EXPECT_EQ(::read(reader, small, sizeof small), 2);
  ::close(reader);
}

TEST_F(FileManagerTest, AtomicWritePermissions) {
  ASSERT_TRUE(fm.writeToFile(path("secret"), dataFromString("s"), true, 0600));
  EXPECT_EQ(fm.attributesOfItemAtPath(path("secret"))->posixPermissions, 0600u);
  // Replacing keeps the mode of the file it replaces.
  ASSERT_TRUE(fm.writeToFile(path("secret"), dataFromString("t"), true));
  EXPECT_EQ(fm.attributesOfItemAtPath(path("secret"))->posixPermissions, 0600u);
  // A mode given by the caller wins over the mode of the file being replaced.
  ASSERT_TRUE(fm.writeToFile(path("secret"), dataFromString("u"), true, 0640));
  EXPECT_EQ(fm.attributesOfItemAtPath(path("secret"))->posixPermissions, 0640u);
  // A new file without a mode gets the usual one (the umask applied to 0666).
  mode_t mask = ::umask(022);
  ::umask(mask);
  // umask can be read only by setting it, hence the pair of calls that fetches the value and puts
  // it back. With a mask of 022 the expected mode is 0644.
  ASSERT_TRUE(fm.writeToFile(path("plain"), dataFromString("p"), true));
  EXPECT_EQ(fm.attributesOfItemAtPath(path("plain"))->posixPermissions, 0666u & ~mask);
}

// Both ways of writing must report the same code for the same cause, and the message must name the
// path the caller passed. The file inside the folder shows that a write aimed at a folder does not
// replace it.
TEST_F(FileManagerTest, FailedWritesReportAndLeaveNothingBehind) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("folder"), false));
  write("folder/inside", "kept");
  struct Case {
    std::string relative;
    bool atomically;
    int code;
  } cases[] = {
      {"missing/f", true, ENOENT},
      {"missing/f", false, ENOENT},
      {"folder", true, EISDIR},
      {"folder", false, EISDIR},
  };
  for (const auto& c : cases) {
    IOError error;
    EXPECT_FALSE(
        fm.writeToFile(path(c.relative), dataFromString("x"), c.atomically, std::nullopt, &error));
    EXPECT_EQ(error.code, c.code) << c.relative << " " << c.atomically;
    EXPECT_NE(error.message.find(path(c.relative)), std::string::npos) << error.message;
  }
  EXPECT_EQ(read("folder/inside"), "kept");
  // An atomic write that fails late, when the target turns out to be a folder, must still remove
  // its temporary file, or it would show up here.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir), std::vector<std::string>{"folder"});
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(path("folder")), std::vector<std::string>{"inside"});
}

TEST_F(FileManagerTest, ConcurrentAtomicWritersNeverMixTheirFiles) {
  // Each writer writes files made of one repeated byte; any reader must see one writer's file.
  constexpr int kWriters = 4;
  std::vector<std::thread> threads;
  std::atomic<bool> mixed{false};
  std::atomic<bool> failed{false};
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      // Byte and length both identify the writer: writer 2 writes 6096 bytes of 'c'. A blend of
      // two files then shows up either as a foreign byte or as a wrong length.
      Data data(4096 + static_cast<std::size_t>(w) * 1000, static_cast<std::uint8_t>('a' + w));
      for (int i = 0; i < 40; ++i) {
        if (!fm.writeToFile(path("shared"), data, true)) failed = true;
        auto seen = fm.contentsAtPath(path("shared"));
        // front() below needs at least one byte, so a failed or empty read is passed over.
        if (!seen || seen->empty()) continue;
        for (auto byte : *seen) {
          if (byte != seen->front()) mixed = true;
        }
        // Works out the expected length from the first byte, so 'c' requires 4096 + 2 * 1000
        // bytes.
        if (seen->size() != 4096 + static_cast<std::size_t>(seen->front() - 'a') * 1000) {
          mixed = true;
        }
      }
    });
  }
  // The threads use locals and the folder by reference, so they must end before the flags are read
  // and the folder goes away.
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(failed);
  EXPECT_FALSE(mixed);
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir), std::vector<std::string>{"shared"});
}

// One thread keeps replacing "store" while the main thread clears its leftovers. Deleting the
// temporary file of a write in progress would make that write fail, so the cleanup has to tell a
// live writer's file from an abandoned one.
TEST_F(FileManagerTest, ClearingAbandonedTemporaryFilesSparesWritersAtWork) {
  write(".store.tmp-left", "a killed writer's");
  write(".other.tmp-left", "another file's");
  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      if (!fm.writeToFile(path("store"), dataFromString(std::to_string(i)), true)) failed = true;
    }
    // Set after the last write, so the cleanup loop overlaps the writer's whole run.
    done = true;
  });
  while (!done) fm.removeAbandonedTemporaryFiles(path("store"));
  writer.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(read("store"), "199");
  // The leftover named after "store" is gone, while the one belonging to another file stays: the
  // cleanup is limited to the path it is given.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(dir),
            (std::vector<std::string>{".other.tmp-left", "store"}));
}

// A folder is a case of its own because open() for reading accepts it on POSIX systems; the EISDIR
// has to come from a later step.
TEST_F(FileManagerTest, ReadErrors) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("folder"), false));
  struct Case {
    std::string relative;
    int code;
  } cases[] = {{"missing", ENOENT}, {"folder", EISDIR}, {"missing/deeper", ENOENT}};
  for (const auto& c : cases) {
    IOError error;
    EXPECT_FALSE(fm.contentsAtPath(path(c.relative), &error)) << c.relative;
    EXPECT_EQ(error.code, c.code) << c.relative;
    EXPECT_FALSE(error.message.empty());
  }
}

// A move never overwrites here. Plain rename() would silently replace "b", so the refusal needs
// its own check, and both files must keep their contents. A folder moves with everything below it.
TEST_F(FileManagerTest, MoveItem) {
  write("a", "A");
  write("b", "B");
  IOError error;
  EXPECT_FALSE(fm.moveItemAtPath(path("a"), path("b"), &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_EQ(read("a"), "A");
  EXPECT_EQ(read("b"), "B");

  EXPECT_FALSE(fm.moveItemAtPath(path("none"), path("c"), &error));
  EXPECT_EQ(error.code, ENOENT);

  ASSERT_TRUE(fm.moveItemAtPath(path("a"), path("c")));
  EXPECT_FALSE(fm.fileExistsAtPath(path("a")));
  EXPECT_EQ(read("c"), "A");

  ASSERT_TRUE(fm.createDirectoryAtPath(path("d1/sub"), true));
  write("d1/sub/f", "F");
  ASSERT_TRUE(fm.moveItemAtPath(path("d1"), path("d2")));
  EXPECT_EQ(read("d2/sub/f"), "F");
}

TEST_F(FileManagerTest, CopyItemCopiesTreesModesAndLinks) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("src/sub"), true));
  write("src/top", "T");
  ASSERT_TRUE(fm.writeToFile(path("src/sub/secret"), dataFromString("S"), true, 0600));
  ASSERT_EQ(::symlink("top", path("src/link").c_str()), 0);
  // 0750 differs from the usual folder mode, so finding it on the copy proves that the mode was
  // carried over.
  ASSERT_TRUE(fm.setAttributes({.posixPermissions = 0750}, path("src/sub")));

  ASSERT_TRUE(fm.copyItemAtPath(path("src"), path("dst")));
  EXPECT_EQ(read("dst/top"), "T");
  EXPECT_EQ(read("dst/sub/secret"), "S");
  EXPECT_EQ(fm.attributesOfItemAtPath(path("dst/sub/secret"))->posixPermissions, 0600u);
  EXPECT_EQ(fm.attributesOfItemAtPath(path("dst/sub"))->posixPermissions, 0750u);
  EXPECT_EQ(fm.attributesOfItemAtPath(path("dst/link"))->type, ns::FileType::SymbolicLink);
  EXPECT_EQ(read("dst/link"), "T");  // the copied link points at the copy
  // The copy is independent of the source.
  write("dst/top", "changed");
  EXPECT_EQ(read("src/top"), "T");

  IOError error;
  // Like a move, a copy refuses an existing target and leaves it as it was.
  EXPECT_FALSE(fm.copyItemAtPath(path("src/top"), path("dst/top"), &error));
  EXPECT_EQ(error.code, EEXIST);
  EXPECT_EQ(read("dst/top"), "changed");
  EXPECT_FALSE(fm.copyItemAtPath(path("none"), path("x"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(fm.fileExistsAtPath(path("x")));
  // Into itself: refused, nothing made.
  EXPECT_FALSE(fm.copyItemAtPath(path("src"), path("src/sub/again"), &error));
  // A copy into its own subtree would keep meeting the folders it had just made, so it is turned
  // down before anything is created.
  EXPECT_EQ(error.code, EINVAL);
  EXPECT_FALSE(fm.fileExistsAtPath(path("src/sub/again")));
  // A sibling whose name starts the same is not inside.
  EXPECT_TRUE(fm.copyItemAtPath(path("src"), path("src2")));
}

// Removal takes a folder with all its contents, but for a link removes only the link and spares
// its target. A path that is already gone is an error, ENOENT, not a quiet success.
TEST_F(FileManagerTest, RemoveItem) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("tree/a/b"), true));
  write("tree/a/b/f", "x");
  write("target", "kept");
  ASSERT_EQ(::symlink(path("target").c_str(), path("link").c_str()), 0);

  ASSERT_TRUE(fm.removeItemAtPath(path("tree")));
  EXPECT_FALSE(fm.fileExistsAtPath(path("tree")));
  ASSERT_TRUE(fm.removeItemAtPath(path("link")));
  EXPECT_EQ(read("target"), "kept");

  IOError error;
  EXPECT_FALSE(fm.removeItemAtPath(path("tree"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(fm.removeItemAtPath("", &error));
}

TEST_F(FileManagerTest, Attributes) {
  write("f", "12345");
  ASSERT_TRUE(fm.createDirectoryAtPath(path("d"), false));
  ASSERT_EQ(::symlink("f", path("l").c_str()), 0);

  auto file = fm.attributesOfItemAtPath(path("f"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size, 5u);
  EXPECT_EQ(file->type, ns::FileType::Regular);
  EXPECT_EQ(fm.attributesOfItemAtPath(path("d"))->type, ns::FileType::Directory);
  // Attributes describe the link itself, not the file it points to.
  EXPECT_EQ(fm.attributesOfItemAtPath(path("l"))->type, ns::FileType::SymbolicLink);

  // Each field is optional, and only those given are applied. The quarter second is exact in
  // binary, so the date can be compared closely and shows that fractions of a second survive.
  ASSERT_TRUE(
      fm.setAttributes({.posixPermissions = 0604, .modificationDate = 1577836800.25}, path("f")));
  file = fm.attributesOfItemAtPath(path("f"));
  EXPECT_EQ(file->posixPermissions, 0604u);
  EXPECT_DOUBLE_EQ(file->modificationDate, 1577836800.25);

  IOError error;
  EXPECT_FALSE(fm.attributesOfItemAtPath(path("none"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(fm.setAttributes({.posixPermissions = 0600}, path("none"), &error));
  EXPECT_EQ(error.code, ENOENT);
  double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                  1e300};
  // None of these fits a count of seconds, and converting such a double to an integer is undefined
  // in C++, so they must be rejected before the conversion.
  for (double date : bad) {
    EXPECT_FALSE(fm.setAttributes({.modificationDate = date}, path("f"), &error)) << date;
    EXPECT_EQ(error.code, EINVAL);
  }
}

TEST_F(FileManagerTest, ListingsAreSortedAndDoNotFollowLinks) {
  ASSERT_TRUE(fm.createDirectoryAtPath(path("root/b/inner"), true));
  ASSERT_TRUE(fm.createDirectoryAtPath(path("elsewhere"), false));
  write("elsewhere/hidden-from-walk", "x");
  write("root/c", "x");
  write("root/.dot", "x");
  write("root/a", "x");
  write("root/b/inner/leaf", "x");
  ASSERT_EQ(::symlink(path("elsewhere").c_str(), path("root/z-link").c_str()), 0);

  // Names sort by byte, which puts the dot before the letters.
  EXPECT_EQ(fm.contentsOfDirectoryAtPath(path("root")),
            (std::vector<std::string>{".dot", "a", "b", "c", "z-link"}));
  // Paths are relative to the root, and a folder comes before its contents. The link is listed as
  // an entry, but the file behind it is absent, so the walk cannot leave the tree or loop through
  // links.
  EXPECT_EQ(fm.subpathsOfDirectoryAtPath(path("root")),
            (std::vector<std::string>{".dot", "a", "b", "b/inner", "b/inner/leaf", "c", "z-link"}));

  IOError error;
  // Listing a regular file is an error, not an empty list.
  EXPECT_FALSE(fm.contentsOfDirectoryAtPath(path("root/a"), &error));
  EXPECT_EQ(error.code, ENOTDIR);
  EXPECT_FALSE(fm.subpathsOfDirectoryAtPath(path("root/a"), &error));
  EXPECT_EQ(error.code, ENOTDIR);
  EXPECT_FALSE(fm.subpathsOfDirectoryAtPath(path("none"), &error));
  EXPECT_EQ(error.code, ENOENT);
}

TEST_F(FileManagerTest, FileSystemAttributes) {
  auto real = fm.attributesOfFileSystemForPath(dir);
  ASSERT_TRUE(real);
  EXPECT_GT(real->size, 0u);
  EXPECT_LE(real->freeSize, real->size);
  IOError error;
  EXPECT_FALSE(fm.attributesOfFileSystemForPath(path("none"), &error));
  EXPECT_EQ(error.code, ENOENT);

  // The provider answers in place of the real file system, and an empty optional from it makes the
  // query fail.
  FileManager::setFileSystemProvider([](const std::string& p) {
    return p.empty() ? std::nullopt
                     : std::optional<ns::FileSystemAttributes>({64'000'000'000, 12'000'000'000});
  });
  EXPECT_EQ(fm.attributesOfFileSystemForPath(dir)->size, 64'000'000'000u);
  EXPECT_EQ(fm.attributesOfFileSystemForPath(dir)->freeSize, 12'000'000'000u);
  EXPECT_FALSE(fm.attributesOfFileSystemForPath("", &error));
  // The provider is set on the class, not on one test, so without this reset later tests would see
  // the made-up numbers.
  FileManager::setFileSystemProvider(nullptr);
  // Only the total size is compared, since other programs can change the free space between the
  // two queries.
  EXPECT_EQ(fm.attributesOfFileSystemForPath(dir)->size, real->size);
}

}  // namespace
