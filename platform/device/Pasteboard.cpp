/*
 * Keeps one Pasteboard object per file path in this process and stores the contents of named
 * pasteboards in a small binary file. Reads go through load, which decodes the file anew each
 * time, so changes by other processes show up. Writes go through change, which loads, edits,
 * raises the count and writes the whole state back. The general pasteboard has an empty path and
 * lives in memory_ instead. registryMutex guards the registry and each object's mutex_ guards its
 * state; where both are needed, registryMutex is taken first.
 */
#include "platform/device/Pasteboard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/device/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ProcessWide.h"

namespace dev {

namespace {

constexpr char kMagic[] = {'H', '5', 'P', 'B', 1};
// Pasteboards hold small things; a larger file is not one of ours.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

std::mutex registryMutex;
// Live for the process: threads still read them while the process exits.
auto& registry =  // by file path
    ns::processWide<std::unordered_map<std::string, std::shared_ptr<Pasteboard>>>();
std::shared_ptr<Pasteboard>& general = ns::processWide<std::shared_ptr<Pasteboard>>();

std::mutex handlerMutex;
std::function<void(const std::string&)>& problemHandler =
    ns::processWide<std::function<void(const std::string&)>>();

// The handler is copied under the lock and called after its release, so it may call
// setProblemHandler without a deadlock. Callers hold registryMutex or a pasteboard's mutex_ at
// this moment, so a handler must not use pasteboards itself.
void report(const std::string& problem) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(handlerMutex);
    handler = problemHandler;
  }
  if (handler) {
    handler(problem);
  } else {
    std::fprintf(stderr, "%s\n", problem.c_str());
  }
}

// A file name that cannot leave the folder whatever the pasteboard's name: a fixed prefix (so "."
// and ".." are harmless), "%XX" for every byte outside [A-Za-z0-9._-], and a hash in place of the
// tail of a name too long for the file system. The name itself is kept inside the file.
std::string fileNameFor(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded = "pb-";
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      encoded.push_back(static_cast<char>(c));
    } else {
      // The name "a/b" becomes "pb-a%2Fb". As "%" is escaped too, two different names never have
      // the same encoding.
      encoded.push_back('%');
      encoded.push_back(hex[c >> 4]);
      encoded.push_back(hex[c & 0xf]);
    }
  }
  // A longer result is cut to 150 characters plus "-" and 16 hex digits, 167 in all. The hash runs
  // over the whole original name, so names that differ only in the part cut off still get
  // different tails, barring a collision.
  if (encoded.size() <= 200) return encoded;
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  std::string tail = "-";
  for (int i = 0; i < 16; ++i) tail.push_back(hex[(hash >> (60 - 4 * i)) & 0xf]);
  return encoded.substr(0, 150) + tail;
}

// Little-endian whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void putU32(ns::Data& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putBytes(ns::Data& out, const void* bytes, std::size_t length) {
  putU32(out, static_cast<std::uint32_t>(length));
  auto* begin = static_cast<const std::uint8_t*>(bytes);
  out.insert(out.end(), begin, begin + length);
}

// The layout is the magic, the name with its length, one byte for persistent, eight for the change
// count, the item count, and then for each item a type count followed by pairs of type and data,
// each with its length. decode reads the same order, so the two must change together.
ns::Data encode(const std::string& name, const Pasteboard::State& state) {
  ns::Data out(std::begin(kMagic), std::end(kMagic));
  putBytes(out, name.data(), name.size());
  out.push_back(state.persistent ? 1 : 0);
  auto count = static_cast<std::uint64_t>(state.changeCount);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
  putU32(out, static_cast<std::uint32_t>(state.items.size()));
  for (const auto& item : state.items) {
    putU32(out, static_cast<std::uint32_t>(item.size()));
    for (const auto& [type, data] : item) {
      putBytes(out, type.data(), type.size());
      putBytes(out, data.data(), data.size());
    }
  }
  return out;
}

// Reads the encoding back; every length is checked against what is left, so a damaged or foreign
// file gives nothing rather than a huge allocation or a read past the end.
class Reader {
 public:
  explicit Reader(const ns::Data& data) : data_(data) {}
  bool take(std::size_t length, const std::uint8_t** bytes) {
    // position_ never passes the end, so the subtraction cannot wrap, while adding a hostile
    // length to position_ might overflow.
    if (data_.size() - position_ < length) return false;
    *bytes = data_.data() + position_;
    position_ += length;
    return true;
  }
  bool u32(std::uint32_t* value) {
    const std::uint8_t* bytes = nullptr;
    if (!take(4, &bytes)) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) *value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return true;
  }
  // Serves std::string and ns::Data alike, since both can assign from a byte range. A length of 0
  // succeeds and gives an empty value.
  template <typename Out>
  bool bytes(Out* out) {
    std::uint32_t length = 0;
    const std::uint8_t* bytes = nullptr;
    if (!u32(&length) || !take(length, &bytes)) return false;
    out->assign(bytes, bytes + length);
    return true;
  }
  bool atEnd() const { return position_ == data_.size(); }
  std::size_t left() const { return data_.size() - position_; }

 private:
  // Held by reference, so the data must outlive the reader.
  const ns::Data& data_;
  std::size_t position_ = 0;
};

std::optional<Pasteboard::State> decode(const ns::Data& data, const std::string& expectedName) {
  Reader reader(data);
  const std::uint8_t* bytes = nullptr;
  if (!reader.take(sizeof kMagic, &bytes) || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    return std::nullopt;
  }
  std::string name;
  // The stored name settles a hash collision: a file written for another long name is refused
  // instead of showing that pasteboard's contents.
  if (!reader.bytes(&name) || name != expectedName) return std::nullopt;
  Pasteboard::State state;
  if (!reader.take(1, &bytes) || bytes[0] > 1) return std::nullopt;
  state.persistent = bytes[0] == 1;
  if (!reader.take(8, &bytes)) return std::nullopt;
  std::uint64_t count = 0;
  for (int i = 0; i < 8; ++i) count |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  state.changeCount = static_cast<std::int64_t>(count);
  std::uint32_t itemCount = 0;
  // Each item takes at least 4 bytes: a count larger than that is a lie.
  if (!reader.u32(&itemCount) || itemCount > reader.left() / 4) return std::nullopt;
  for (std::uint32_t i = 0; i < itemCount; ++i) {
    std::uint32_t typeCount = 0;
    // A type entry takes at least 8 bytes, its two length fields. With 20 bytes left, a count of 3
    // is refused because 20 / 8 is 2.
    if (!reader.u32(&typeCount) || typeCount > reader.left() / 8) return std::nullopt;
    Pasteboard::Item item;
    for (std::uint32_t t = 0; t < typeCount; ++t) {
      std::string type;
      ns::Data value;
      if (!reader.bytes(&type) || !reader.bytes(&value)) return std::nullopt;
      // If a file repeats a type within one item, the last value wins; encode writes from a map
      // and so never repeats one.
      item[type] = std::move(value);
    }
    state.items.push_back(std::move(item));
  }
  // Bytes left over after the last item make the whole file count as damaged.
  if (!reader.atEnd()) return std::nullopt;
  return state;
}

std::string pathFor(const std::string& name) {
  return DeviceHome::current()->pasteboardFolder() + "/" + fileNameFor(name);
}

}  // namespace

Pasteboard::Pasteboard(std::string name, std::string file)
    : name_(std::move(name)), file_(std::move(file)) {}

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
  std::lock_guard lock(registryMutex);
  if (!general) general = std::make_shared<Pasteboard>("general", "");
  return general;
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(const std::string& name, bool create) {
  if (name.empty()) return nullptr;
  // The path depends on the current device home, so the same name under another home leads to a
  // different object.
  std::string path = pathFor(name);
  auto& files = ns::FileManager::defaultManager();
  std::lock_guard lock(registryMutex);
  // What a writer killed in this device home left is cleared when the pasteboard is first asked
  // for in this process (one killed while creating it left no pasteboard, only its temporary).
  if (!registry.count(path)) files.removeAbandonedTemporaryFiles(path);
  bool exists = files.fileExistsAtPath(path);
  if (!exists && !create) return nullptr;
  // The entry is inserted only after the existence check, so asking for a missing pasteboard
  // without create leaves no trace. A registered object whose file has vanished is reused, and its
  // file is written again with an empty state.
  auto& entry = registry[path];
  if (!entry) entry = std::make_shared<Pasteboard>(name, path);
  if (!exists) {
    ns::IOError error;
    // A failure is reported but the object is still handed out; its next change tries to write the
    // file again.
    if (!files.writeToFile(path, encode(name, State{}), true, 0600, &error)) {
      report("cannot create pasteboard \"" + name + "\": " + error.message);
    }
  }
  return entry;
}

void Pasteboard::removePasteboardWithName(const std::string& name) {
  if (name.empty()) return;
  std::string path = pathFor(name);
  std::lock_guard lock(registryMutex);
  if (auto found = registry.find(path); found != registry.end()) {
    {
      // Taking the object's lock waits for a running change to finish. Once removed_ is set, a
      // holder of the object can no longer write the file back after it is deleted below.
      std::lock_guard objectLock(found->second->mutex_);
      found->second->removed_ = true;
    }
    // The next request for this name makes a new object; those still held stay marked as removed.
    registry.erase(found);
  }
  auto& files = ns::FileManager::defaultManager();
  ns::IOError error;
  if (files.fileExistsAtPath(path) && !files.removeItemAtPath(path, &error)) {
    report("cannot remove pasteboard \"" + name + "\": " + error.message);
  }
}

// The caller must hold mutex_, as this reads removed_ and memory_ and may set damageReported_.
// Whatever goes wrong, the result is a default state, never an error.
Pasteboard::State Pasteboard::load() const {
  if (removed_) return State{};
  if (file_.empty()) return memory_;
  ns::IOError error;
  auto data = ns::FileManager::defaultManager().contentsAtPath(file_, &error);
  if (!data) {
    // Removed by another process: simply empty.
    if (error.code != ENOENT) {
      report("cannot read pasteboard \"" + name_ + "\", read as empty: " + error.message);
    }
    return State{};
  }
  std::optional<State> state;
  // A file over the size limit is not decoded and so takes the same path as a damaged one.
  if (data->size() <= kMaxFileSize) state = decode(*data, name_);
  if (!state) {
    // Told once, not on every read; the next successful write replaces the damaged file.
    if (!damageReported_) {
      damageReported_ = true;
      report("pasteboard \"" + name_ + "\" has a damaged file " + file_ + ", read as empty");
    }
    return State{};
  }
  return *state;
}

// The edit works on a copy while mutex_ is held, so it must not call methods of the same
// pasteboard that lock. For a named pasteboard nothing stays in memory: if the write fails, the
// edit is gone and the next load gives what the file holds.
void Pasteboard::change(const std::function<void(State&)>& edit) {
  std::lock_guard lock(mutex_);
  if (removed_) return;
  State state = load();
  edit(state);
  // Raised even when the edit altered nothing. A missing or damaged file loads with count 0, so
  // the write that replaces it stores 1.
  ++state.changeCount;
  if (file_.empty()) {
    memory_ = std::move(state);
    return;
  }
  ns::IOError error;
  if (ns::FileManager::defaultManager().writeToFile(file_, encode(name_, state), true, 0600,
                                                    &error)) {
    // The file is sound again, so later damage will be reported anew.
    damageReported_ = false;
  } else {
    report("cannot write pasteboard \"" + name_ + "\": " + error.message);
  }
}

bool Pasteboard::persistent() const {
  std::lock_guard lock(mutex_);
  return load().persistent;
}

void Pasteboard::setPersistent(bool persistent) {
  change([&](State& state) { state.persistent = persistent; });
}

std::int64_t Pasteboard::changeCount() const {
  std::lock_guard lock(mutex_);
  return load().changeCount;
}

std::vector<Pasteboard::Item> Pasteboard::items() const {
  std::lock_guard lock(mutex_);
  return load().items;
}

void Pasteboard::setItems(std::vector<Item> items) {
  change([&](State& state) { state.items = std::move(items); });
}

void Pasteboard::addItems(const std::vector<Item>& items) {
  change([&](State& state) { state.items.insert(state.items.end(), items.begin(), items.end()); });
}

std::size_t Pasteboard::numberOfItems() const { return items().size(); }

std::vector<std::string> Pasteboard::pasteboardTypes() const {
  std::vector<std::string> types;
  auto all = items();
  if (!all.empty()) {
    // Types come out in the map's sorted order, not in the order they were added.
    for (const auto& entry : all.front()) types.push_back(entry.first);
  }
  return types;
}

std::optional<ns::Data> Pasteboard::dataForPasteboardType(const std::string& type) const {
  // Both the item and its type are looked up in one snapshot, so a change in between cannot mix
  // two states.
  auto all = items();
  if (all.empty()) return std::nullopt;
  auto found = all.front().find(type);
  if (found == all.front().end()) return std::nullopt;
  return found->second;
}

void Pasteboard::setData(const ns::Data& data, const std::string& type) {
  setItems({Item{{type, data}}});
}

std::optional<std::string> Pasteboard::string() const {
  auto data = dataForPasteboardType(kTextType);
  if (!data) return std::nullopt;
  return ns::stringFromData(*data);
}

void Pasteboard::setString(const std::string& text) {
  setData(ns::dataFromString(text), kTextType);
}

void Pasteboard::setProblemHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(handlerMutex);
  problemHandler = std::move(handler);
}

// Objects still held elsewhere keep working on their files but are no longer registered, so a
// later request for the same name makes a second object.
void Pasteboard::resetForTesting() {
  std::lock_guard lock(registryMutex);
  registry.clear();
  general.reset();
}

}  // namespace dev
