// Files and folders on the local disk: existence, folders, whole-file reads and writes (atomic
// ones for data that must survive a crash), move, copy, remove, attributes, listings and the file
// system's size. Failures come back as an IOError (errno and a text naming the path), never as an
// exception. Not for streaming large files piecewise: see ns::InputStream / ns::OutputStream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace ns {

// A failed file operation: `code` is the errno value, `message` says what failed and where.
struct IOError {
  int code = 0;
  std::string message;
};

enum class FileType { Regular, Directory, SymbolicLink, Other };

struct FileAttributes {
  std::uint64_t size = 0;
  double modificationDate = 0;  // seconds since 1970
  FileType type = FileType::Other;
  std::uint32_t posixPermissions = 0;  // mode bits 07777
};

// What setAttributes changes; an empty field is left as it is.
struct FileAttributeChanges {
  std::optional<std::uint32_t> posixPermissions = std::nullopt;
  std::optional<double> modificationDate = std::nullopt;
};

struct FileSystemAttributes {
  std::uint64_t size = 0;      // total bytes of the file system
  std::uint64_t freeSize = 0;  // bytes an unprivileged writer may still use
};

class FileManager {
 public:
  // The shared manager; it holds no state, so any thread may use it.
  static FileManager& defaultManager();

  bool fileExistsAtPath(const std::string& path) const;
  // `isDirectory` (when given) tells whether the item, symbolic links followed, is a folder.
  bool fileExistsAtPath(const std::string& path, bool* isDirectory) const;

  // With intermediates, missing parents are made and an existing folder counts as success;
  // without, the parent must exist and the folder must not. A file in the way is an error.
  // `permissions` applies to every folder made.
  bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                             std::optional<std::uint32_t> permissions = std::nullopt,
                             IOError* error = nullptr) const;

  // Creates or replaces the file with `contents` (atomically). The folder must exist.
  bool createFileAtPath(const std::string& path, const Data& contents = {},
                        std::optional<std::uint32_t> permissions = std::nullopt,
                        IOError* error = nullptr) const;

  // The whole file, or nothing when it cannot be read (missing, a folder, no permission).
  std::optional<Data> contentsAtPath(const std::string& path, IOError* error = nullptr) const;

  // Writes `data` to `path`. Atomically: into a temporary file in the same folder, flushed to
  // disk, then renamed over the target, so a crash leaves either the old or the new file whole.
  // A new file gets `permissions` (default: 0666 less the umask); a replaced file keeps its
  // mode unless `permissions` is given.
  bool writeToFile(const std::string& path, const Data& data, bool atomically,
                   std::optional<std::uint32_t> permissions = std::nullopt,
                   IOError* error = nullptr) const;
  // Deletes the temporary files that atomic writes of `path` left behind when their process was
  // killed; those of writers still running (in any process) are left alone. Stores call it when
  // they open.
  void removeAbandonedTemporaryFiles(const std::string& path) const;

  // Fails when the destination already exists. Moves across file systems by copy and remove.
  bool moveItemAtPath(const std::string& source, const std::string& destination,
                      IOError* error = nullptr) const;
  // Copies files, folders (recursively) and symbolic links (as links); keeps permissions.
  // Fails when the destination already exists.
  bool copyItemAtPath(const std::string& source, const std::string& destination,
                      IOError* error = nullptr) const;
  // Removes a file, a link (not its target) or a folder with everything in it.
  bool removeItemAtPath(const std::string& path, IOError* error = nullptr) const;

  // Attributes of the item itself (a symbolic link is reported as a link).
  std::optional<FileAttributes> attributesOfItemAtPath(const std::string& path,
                                                       IOError* error = nullptr) const;
  bool setAttributes(const FileAttributeChanges& changes, const std::string& path,
                     IOError* error = nullptr) const;

  // Names in the folder (no "." or ".."), sorted so the order is the same on every machine.
  std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path,
                                                                    IOError* error = nullptr) const;
  // Every item below the folder as a path relative to it ("a", "a/b", ...), depth first, sorted
  // within each folder. Symbolic links are listed but not followed.
  std::optional<std::vector<std::string>> subpathsOfDirectoryAtPath(const std::string& path,
                                                                    IOError* error = nullptr) const;

  // Size and free space of the file system holding `path` (statvfs).
  std::optional<FileSystemAttributes> attributesOfFileSystemForPath(const std::string& path,
                                                                    IOError* error = nullptr) const;

  // Tests fix the file-system figures (they differ from machine to machine); an empty function
  // goes back to statvfs.
  using FileSystemProvider = std::function<std::optional<FileSystemAttributes>(const std::string&)>;
  static void setFileSystemProvider(FileSystemProvider provider);
};

}  // namespace ns
