/*
 * Wraps POSIX file calls in methods that return false or an empty optional on failure and fill in
 * an optional error. Atomic writes go to a locked temporary file beside the target, which is
 * flushed and then renamed over it; the cleanup of abandoned temporaries relies on that same lock
 * and naming scheme. Copying, moving and listing share the helpers below, and a move falls back to
 * copy and delete across file systems. The one piece of shared mutable setting here, the file
 * system provider, has its own mutex.
 */
#include "platform/foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/ProcessWide.h"

namespace ns {

namespace {

// Returns false in every case, so a caller can report and leave in one statement. A null error
// only drops the details.
bool fail(IOError* error, int code, const std::string& what, const std::string& path) {
  if (error != nullptr) {
    error->code = code;
    error->message = what + " " + path + ": " + std::generic_category().message(code);
  }
  return false;
}

// Guards fileSystemProvider, which is copied out under the lock and called after it is released.
std::mutex providerMutex;
// Lives for the process: threads still ask for file systems while the process exits.
FileManager::FileSystemProvider& fileSystemProvider =
    processWide<FileManager::FileSystemProvider>();

// Closes a descriptor on every path out of a function.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (it can report a delayed write error).
  bool close() {
    int fd = fd_;
    // Cleared before closing, so the destructor does not close the same number again after another
    // thread may have been given it.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Loops because write may accept only part of the bytes: if 100 are asked for and 60 are taken,
// the next round offers the remaining 40. A call interrupted by a signal is repeated. On false,
// errno still holds the cause and some bytes may already be written.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Empty for a path that ends in a slash; the callers treat that as having no file name.
std::string lastComponent(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string uniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // Time, process id and a counter are mixed so that threads and processes rarely pick the same
  // name. The multiplier is odd, so nearby counter values still differ in the low 48 bits, which
  // are the ones the 12 hex digits show. A clash is still possible, and O_EXCL catches it when the
  // file is created.
  std::uint64_t mix = now ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                      (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 12; ++i) {
    text.push_back(digits[mix & 0xf]);
    mix >>= 4;
  }
  return text;
}

// Makes the rename durable: the folder's entry is flushed too. Best effort (some file systems
// refuse fsync on folders).
void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// For "/x" and "a.txt" this gives "/x/.a.txt.tmp-". The longest name is 1 + 200 + 5 characters
// plus the 12 of the suffix, 218 in all. Writing and cleanup both build the prefix here, so a
// change reaches both.
std::string temporaryPrefix(const std::string& folder, std::string name) {
  // Keep the temporary name within the file-name limit whatever the target's length.
  if (name.size() > 200) name.resize(200);
  return folder + "/." + name + ".tmp-";
}

// The temporary file sits in the target's folder because rename is atomic only within one file
// system. Readers therefore see the old contents or the new, not a mixture, and a failure before
// the rename leaves the target as it was.
bool writeAtomically(const std::string& path, const Data& data,
                     std::optional<std::uint32_t> permissions, IOError* error) {
  std::string folder = parentOf(path);
  std::string name = lastComponent(path);
  if (name.empty()) return fail(error, EISDIR, "cannot write", path);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = temporaryPrefix(folder, name) + uniqueSuffix();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name clash is worth another attempt; other errors, such as a missing folder, would
    // repeat.
    if (fd < 0 && errno != EEXIST) return fail(error, errno, "cannot write", path);
    if (fd < 0) continue;
    // Locked while it is written, so a store opening in another process can tell it from one a
    // killed writer left (the lock goes with its process). One removed before the lock was taken
    // is given up for another name.
    struct stat info {};
    // Cleanup can open and lock the new file between its creation and this call. flock then waits
    // until cleanup is done, and a link count of 0 shows that the file was unlinked meanwhile, so
    // writing to it would lose the data.
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return fail(error, EEXIST, "cannot write", path);
  Fd file(fd);
  // Takes the code by value, so errno is read before unlink can change it. The descriptor is
  // closed by file when the function returns.
  auto abandon = [&](int code) {
    ::unlink(temporary.c_str());
    return fail(error, code, "cannot write", path);
  };
  // The mode is set before any byte is written, so a 0600 file is never readable by others.
  std::optional<mode_t> mode;
  // Explicit permissions win; otherwise the mode of an existing regular file is carried over,
  // since the rename puts a new file in its place. With neither, the mode stays 0666 less the
  // umask, as set by open.
  if (permissions) {
    mode = static_cast<mode_t>(*permissions & 07777);
  } else {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
      mode = existing.st_mode & 07777;
    }
  }
  if (mode && ::fchmod(file.get(), *mode) != 0) return abandon(errno);
  if (!writeAll(file.get(), data.data(), data.size())) return abandon(errno);
  // The bytes must reach the disk before the new name does, or a crash could leave the target's
  // name on incomplete contents.
  if (::fsync(file.get()) != 0) return abandon(errno);
  // Renamed before it is closed: the lock holds until the file has its final name.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon(errno);
  syncFolder(folder);
  // The file already has its final name here, so a close error is reported without removing
  // anything.
  if (!file.close()) return fail(error, errno, "cannot write", path);
  return true;
}

// Keeps the existing file and its mode unless permissions are given. The old contents are gone as
// soon as open succeeds, so a later failure leaves the file empty or partly written.
bool writeInPlace(const std::string& path, const Data& data,
                  std::optional<std::uint32_t> permissions, IOError* error) {
  Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return fail(error, errno, "cannot write", path);
  if (permissions && ::fchmod(file.get(), static_cast<mode_t>(*permissions & 07777)) != 0) {
    return fail(error, errno, "cannot write", path);
  }
  if (!writeAll(file.get(), data.data(), data.size())) {
    return fail(error, errno, "cannot write", path);
  }
  if (!file.close()) return fail(error, errno, "cannot write", path);
  return true;
}

bool copyFile(const std::string& source, const std::string& destination, mode_t mode,
              IOError* error) {
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(error, errno, "cannot read", source);
  // O_EXCL refuses a destination that already exists. The file stays private at 0600 until all
  // bytes are in, and only then gets the requested mode, which fchmod applies without the umask.
  Fd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return fail(error, errno, "cannot create", destination);
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t count = ::read(in.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(error, errno, "cannot read", source);
    }
    if (count == 0) break;
    if (!writeAll(out.get(), buffer, static_cast<std::size_t>(count))) {
      return fail(error, errno, "cannot write", destination);
    }
  }
  if (::fchmod(out.get(), mode) != 0) return fail(error, errno, "cannot write", destination);
  if (!out.close()) return fail(error, errno, "cannot write", destination);
  return true;
}

// Copies one item and recurses into folders. On failure it leaves whatever it has made so far, and
// copyItemAtPath removes that.
bool copyTree(const std::string& source, const std::string& destination, IOError* error) {
  struct stat info {};
  // lstat looks at a link itself, so links are recreated as links and the walk cannot follow one
  // into a loop.
  if (::lstat(source.c_str(), &info) != 0) return fail(error, errno, "cannot copy", source);
  if (S_ISLNK(info.st_mode)) {
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
    if (length < 0) return fail(error, errno, "cannot copy", source);
    // readlink adds no terminator and returns the length, so the buffer is cut to exactly that.
    target.resize(static_cast<std::size_t>(length));
    if (::symlink(target.c_str(), destination.c_str()) != 0) {
      return fail(error, errno, "cannot create", destination);
    }
    return true;
  }
  if (S_ISREG(info.st_mode)) return copyFile(source, destination, info.st_mode & 07777, error);
  // Pipes, sockets and devices end here, and with them the whole copy.
  if (!S_ISDIR(info.st_mode)) return fail(error, ENOTSUP, "cannot copy", source);
  // The folder starts as 0700 so that its contents can be created even when the source is
  // read-only, such as 0555. The real mode is applied after the children are done.
  if (::mkdir(destination.c_str(), 0700) != 0)
    return fail(error, errno, "cannot create", destination);
  auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(source, error);
  if (!names) return false;
  for (const auto& name : *names) {
    if (!copyTree(source + "/" + name, destination + "/" + name, error)) return false;
  }
  if (::chmod(destination.c_str(), info.st_mode & 07777) != 0) {
    return fail(error, errno, "cannot copy", source);
  }
  return true;
}

// Adds each folder before its contents, with siblings in sorted order: "a", "a/b", "c". A folder
// that cannot be read is still listed itself, but its contents are silently left out. lstat keeps
// the walk from entering linked folders.
void listBelow(const std::string& root, const std::string& prefix, std::vector<std::string>& out) {
  auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(
      prefix.empty() ? root : root + "/" + prefix);
  if (!names) return;
  for (const auto& name : *names) {
    std::string relative = prefix.empty() ? name : prefix + "/" + name;
    out.push_back(relative);
    struct stat info {};
    if (::lstat((root + "/" + relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      listBelow(root, relative, out);
    }
  }
}

}  // namespace

FileManager& FileManager::defaultManager() {
  static FileManager manager;
  return manager;
}

bool FileManager::fileExistsAtPath(const std::string& path) const {
  return fileExistsAtPath(path, nullptr);
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  struct stat info {};
  // stat follows links, so a link whose target is gone counts as missing.
  bool exists = !path.empty() && ::stat(path.c_str(), &info) == 0;
  if (isDirectory != nullptr) *isDirectory = exists && S_ISDIR(info.st_mode);
  return exists;
}

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                        std::optional<std::uint32_t> permissions,
                                        IOError* error) const {
  if (path.empty()) return fail(error, ENOENT, "cannot create folder", path);
  auto make = [&](const std::string& folder) -> int {
    if (::mkdir(folder.c_str(), 0777) != 0) return errno;
    // mkdir's mode is reduced by the umask, so requested permissions are set separately. They
    // apply to each folder made here, intermediate ones included, while folders that already exist
    // keep theirs.
    if (permissions) ::chmod(folder.c_str(), static_cast<mode_t>(*permissions & 07777));
    return 0;
  };
  // In this mode an existing folder is a failure with EEXIST, whereas the walk below accepts it.
  if (!withIntermediateDirectories) {
    int code = make(path);
    return code == 0 || fail(error, code, "cannot create folder", path);
  }
  // Walk down from the root, making each missing folder.
  std::size_t position = 0;
  while (position != std::string::npos) {
    // Searching from position + 1 skips a leading slash. "/a/b" yields "/a" and then "/a/b", where
    // the search finds nothing and the loop ends after that last round. In "/a//b" the prefix
    // "/a/" is skipped because "/a" was already handled.
    position = path.find('/', position + 1);
    std::string prefix = path.substr(0, position);
    if (prefix.empty() || (position != std::string::npos && prefix.back() == '/')) continue;
    struct stat info {};
    if (::stat(prefix.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return fail(error, ENOTDIR, "cannot create folder", path);
      continue;
    }
    int code = make(prefix);
    // Another thread or process may have made it in between.
    bool folder = false;
    if (code == EEXIST && fileExistsAtPath(prefix, &folder) && folder) continue;
    if (code != 0) return fail(error, code, "cannot create folder", path);
  }
  return true;
}

bool FileManager::createFileAtPath(const std::string& path, const Data& contents,
                                   std::optional<std::uint32_t> permissions, IOError* error) const {
  // Goes through the atomic path, so an existing file is replaced rather than refused.
  return writeToFile(path, contents, true, permissions, error);
}

std::optional<Data> FileManager::contentsAtPath(const std::string& path, IOError* error) const {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    fail(error, errno, "cannot read", path);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    fail(error, errno, "cannot read", path);
    return std::nullopt;
  }
  // Opening a folder read-only can succeed, so it is turned away here with a clear code before any
  // read.
  if (S_ISDIR(info.st_mode)) {
    fail(error, EISDIR, "cannot read", path);
    return std::nullopt;
  }
  Data data;
  // The size is only a hint to save reallocations; the loop reads to the end, so a file that grows
  // or reports size 0 is still read in full. An empty file gives empty data, not nullopt.
  if (S_ISREG(info.st_mode)) data.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(error, errno, "cannot read", path);
      return std::nullopt;
    }
    if (count == 0) break;
    data.insert(data.end(), buffer, buffer + count);
  }
  return data;
}

bool FileManager::writeToFile(const std::string& path, const Data& data, bool atomically,
                              std::optional<std::uint32_t> permissions, IOError* error) const {
  if (path.empty()) return fail(error, ENOENT, "cannot write", path);
  return atomically ? writeAtomically(path, data, permissions, error)
                    : writeInPlace(path, data, permissions, error);
}

void FileManager::removeAbandonedTemporaryFiles(const std::string& path) const {
  std::string folder = parentOf(path);
  // For "/x/a.txt" this is ".a.txt.tmp-", matching what writeAtomically creates in the same
  // folder.
  std::string prefix = lastComponent(temporaryPrefix(folder, lastComponent(path)));
  if (lastComponent(path).empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  // Names are collected first, so the folder is not changed while it is being read.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
      names.push_back(std::move(name));
  }
  ::closedir(dir);
  for (const auto& name : names) {
    std::string temporary = folder + "/" + name;
    // O_NOFOLLOW skips a symbolic link that happens to carry a matching name.
    Fd file(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) continue;
    // A writer that is alive holds the lock; a killed one left the file unlocked.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat opened = {};
    struct stat named = {};
    // The writer may have finished and renamed its file between the open and the lock, so the
    // descriptor could now be the real target. The name is removed only if it still leads to the
    // file that was locked. The lock is held through the unlink, which lets a writer waiting for
    // it notice the loss by the link count.
    if (::fstat(file.get(), &opened) == 0 && ::lstat(temporary.c_str(), &named) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
      ::unlink(temporary.c_str());
    }
  }
}

bool FileManager::moveItemAtPath(const std::string& source, const std::string& destination,
                                 IOError* error) const {
  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0) return fail(error, errno, "cannot move", source);
  // rename would silently replace an existing file, so a taken destination is refused first. With
  // lstat, even a dangling link counts as taken.
  if (::lstat(destination.c_str(), &info) == 0) {
    return fail(error, EEXIST, "cannot move to", destination);
  }
  if (::rename(source.c_str(), destination.c_str()) == 0) return true;
  // EXDEV means the two paths are on different file systems, where rename cannot work. The source
  // is removed only after a complete copy; if that removal fails, the result is false although the
  // copy exists.
  if (errno != EXDEV) return fail(error, errno, "cannot move", source);
  if (!copyItemAtPath(source, destination, error)) return false;
  return removeItemAtPath(source, error);
}

bool FileManager::copyItemAtPath(const std::string& source, const std::string& destination,
                                 IOError* error) const {
  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0) return fail(error, errno, "cannot copy", source);
  if (::lstat(destination.c_str(), &info) == 0) {
    return fail(error, EEXIST, "cannot copy to", destination);
  }
  // A folder copied into itself would grow while being walked.
  std::error_code ignored;
  auto from = std::filesystem::weakly_canonical(source, ignored).string() + "/";
  auto to = std::filesystem::weakly_canonical(destination, ignored).string();
  // The trailing slash in from makes the comparison stop at whole components: with source "/a",
  // "/a/b" is refused but "/ab" is allowed.
  if (to.compare(0, from.size(), from) == 0) return fail(error, EINVAL, "cannot copy into", source);
  if (copyTree(source, destination, error)) return true;
  // Leave nothing half-copied behind: the destination did not exist before.
  std::filesystem::remove_all(destination, ignored);
  return false;
}

bool FileManager::removeItemAtPath(const std::string& path, IOError* error) const {
  struct stat info {};
  // remove_all treats a missing path as success, so absence is checked first. lstat lets a
  // dangling link be removed as well.
  if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
    return fail(error, path.empty() ? ENOENT : errno, "cannot remove", path);
  }
  std::error_code code;
  std::filesystem::remove_all(path, code);
  if (code) return fail(error, code.value(), "cannot remove", path);
  return true;
}

// Describes a symbolic link itself, not its target. Items that are not a regular file, folder or
// link keep the default type.
std::optional<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path,
                                                                  IOError* error) const {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    fail(error, errno, "cannot read attributes of", path);
    return std::nullopt;
  }
  FileAttributes attributes;
  attributes.size = static_cast<std::uint64_t>(info.st_size);
  // Seconds since 1970 as a double. For present-day times its steps are about 0.24 microseconds,
  // so the nanoseconds do not survive exactly.
  attributes.modificationDate =
      static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  attributes.posixPermissions = info.st_mode & 07777;
  if (S_ISREG(info.st_mode)) {
    attributes.type = FileType::Regular;
  } else if (S_ISDIR(info.st_mode)) {
    attributes.type = FileType::Directory;
  } else if (S_ISLNK(info.st_mode)) {
    attributes.type = FileType::SymbolicLink;
  }
  return attributes;
}

bool FileManager::setAttributes(const FileAttributeChanges& changes, const std::string& path,
                                IOError* error) const {
  // The mode is changed first, so it stays changed if setting the date then fails.
  if (changes.posixPermissions &&
      ::chmod(path.c_str(), static_cast<mode_t>(*changes.posixPermissions & 07777)) != 0) {
    return fail(error, errno, "cannot set attributes of", path);
  }
  if (changes.modificationDate) {
    double seconds = *changes.modificationDate;
    // Converting an infinite, NaN or out-of-range double to an integer is undefined, so such dates
    // are refused before the casts.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) {
      return fail(error, EINVAL, "cannot set attributes of", path);
    }
    double whole = std::floor(seconds);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time untouched; only the second entry, the modification time, is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(whole);
    // floor keeps the nanoseconds non-negative before 1970 too: -1.25 becomes -2 seconds plus
    // 750,000,000 ns. For a tiny negative value the difference rounds to 1.0, and the cap keeps
    // the result below a full second, which utimensat would reject.
    times[1].tv_nsec = std::min(999999999L, static_cast<long>((seconds - whole) * 1e9));
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
      return fail(error, errno, "cannot set attributes of", path);
    }
  }
  return true;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(
    const std::string& path, IOError* error) const {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    fail(error, errno, "cannot list", path);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(folder)) {
    std::string name = entry->d_name;
    // The recursive callers need "." and ".." left out, or they would descend without end.
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(folder);
  // readdir promises no order, so sorting makes listings and tree walks repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::vector<std::string>> FileManager::subpathsOfDirectoryAtPath(
    const std::string& path, IOError* error) const {
  bool isFolder = false;
  bool exists = fileExistsAtPath(path, &isFolder);
  // isFolder is false both for a missing path and for a plain file, and exists picks the matching
  // code.
  if (!isFolder) {
    fail(error, exists ? ENOTDIR : ENOENT, "cannot list", path);
    return std::nullopt;
  }
  std::vector<std::string> paths;
  listBelow(path, "", paths);
  return paths;
}

std::optional<FileSystemAttributes> FileManager::attributesOfFileSystemForPath(
    const std::string& path, IOError* error) const {
  FileSystemProvider provider;
  {
    std::lock_guard lock(providerMutex);
    // Copied so that the provider runs unlocked; it may be slow or call setFileSystemProvider
    // itself.
    provider = fileSystemProvider;
  }
  if (provider) {
    auto attributes = provider(path);
    if (!attributes) fail(error, EIO, "cannot read file system of", path);
    return attributes;
  }
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) {
    fail(error, errno, "cannot read file system of", path);
    return std::nullopt;
  }
  FileSystemAttributes attributes;
  // Widened to 64 bits before multiplying, as large disks overflow 32. With f_frsize 4096, 1,000
  // blocks make 4,096,000 bytes.
  attributes.size = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
  // f_bavail counts the blocks open to ordinary users, which can be fewer than all free blocks.
  attributes.freeSize = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  return attributes;
}

void FileManager::setFileSystemProvider(FileSystemProvider provider) {
  std::lock_guard lock(providerMutex);
  // An empty provider brings back the statvfs answer.
  fileSystemProvider = std::move(provider);
}

}  // namespace ns
