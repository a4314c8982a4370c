#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Utf16.h"

namespace ns {
namespace {

// Seconds from 1970-01-01 to 2001-01-01, the reference date of property-list dates.
constexpr double kReferenceDateOffset = 978307200.0;

// Most items a binary property list may expand to (shared objects count once per reference):
// this many, or one per byte of the file, which every list without exponential sharing keeps to
// (each reference takes at least a byte).
constexpr std::uint64_t kMaxBinaryItems = 1u << 20;

struct NodeDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// The text a Chinese system gives for each code this reader reports.
const char* chineseDescription(long code) {
  switch (code) {
    case PropertyListReadCorruptError:
      return "未能读取该数据，因为它的格式不正确。";
    case PropertyListWriteInvalidError:
      return "未能写入该数据，因为它的格式不正确。";
    case FileReadNoSuchFileError:
      return "未能打开该文件，因为它不存在。";
    case FileReadUnknownError:
      return "未能打开该文件。";
    default:
      return "未能存储该文件。";
  }
}

// `detail` says what is wrong, in English; it is the description itself for an English app and
// stays with the error as its debug description for a Chinese one.
Error makeError(long code, std::string detail) {
  Dictionary userInfo;
  if (systemLanguage() == SystemLanguage::Chinese) {
    userInfo.setObject(LocalizedDescriptionKey, Value(chineseDescription(code)));
    userInfo.setObject(DebugDescriptionErrorKey, Value(std::move(detail)));
  } else {
    userInfo.setObject(LocalizedDescriptionKey, Value(std::move(detail)));
  }
  return Error(CocoaErrorDomain, code, std::move(userInfo));
}

void setError(Error* error, long code, std::string detail) {
  if (error) *error = makeError(code, std::move(detail));
}

// ---- Nesting bounds, checked before the library builds (recursively) its tree ----

// Whether a character reference ("&#0;", "&#x00;") stands for NUL.
bool hasNulReference(std::string_view text) {
  std::size_t i = 0;
  while ((i = text.find("&#", i)) != std::string_view::npos) {
    i += 2;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::size_t digits = 0;
    bool zero = true;
    for (; i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                   : std::isdigit(static_cast<unsigned char>(text[i])));
         ++i, ++digits)
      zero = zero && text[i] == '0';
    if (digits > 0 && zero) return true;
  }
  return false;
}

// Counts how deep <array> and <dict> elements nest, skipping comments, CDATA sections,
// processing instructions and declarations as the parser does. Anything else it miscounts can
// only raise the count, which rejects a document that is broken anyway.
bool xmlShapeWithinLimits(const Data& data, int limit) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto skipPast = [&](std::size_t from, std::string_view end) {
    std::size_t found = text.find(end, from);
    return found == std::string_view::npos ? text.size() : found + end.size();
  };
  // A NUL inside a key trips an assertion in the library; NUL is not an XML character anyway.
  if (text.find('\0') != std::string_view::npos || hasNulReference(text)) return false;
  int depth = 0;
  std::size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      i = skipPast(i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = skipPast(i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      i = skipPast(i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      i = skipPast(i + 2, ">");
    } else {
      bool closing = rest.starts_with("</");
      std::size_t nameStart = i + (closing ? 2 : 1), nameEnd = nameStart;
      while (nameEnd < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[nameEnd])) || text[nameEnd] == '_' ||
              text[nameEnd] == ':' || text[nameEnd] == '-'))
        ++nameEnd;
      std::string_view name = text.substr(nameStart, nameEnd - nameStart);
      // The end of the tag, stepping over quoted attribute values.
      std::size_t end = nameEnd;
      char quote = 0;
      for (; end < text.size(); ++end) {
        char c = text[end];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      bool selfClosing = end < text.size() && end > nameEnd && text[end - 1] == '/';
      if (name == "array" || name == "dict") {
        if (closing) {
          depth = std::max(0, depth - 1);
        } else if (!selfClosing && ++depth > limit) {
          return false;
        }
      }
      i = end < text.size() ? end + 1 : text.size();
    }
  }
  return true;
}

std::uint64_t readBigEndian(const std::uint8_t* p, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = value << 8 | p[i];
  return value;
}

// Walks the object graph of a binary property list without recursion and answers whether the
// tree the library will build from it stays within `maxDepth` nested containers and `maxItems`
// items. Objects may be referenced many times and each reference becomes a copy, so a small file
// could otherwise expand exponentially. Reference cycles and references outside the data fail.
bool binaryShapeWithinLimits(const Data& data, int maxDepth, std::uint64_t maxItems) {
  const std::size_t n = data.size();
  if (n < 8 + 32) return false;
  const std::uint8_t* trailer = data.data() + n - 32;
  const std::size_t offsetSize = trailer[6], refSize = trailer[7];
  const std::uint64_t objectCount = readBigEndian(trailer + 8, 8);
  const std::uint64_t top = readBigEndian(trailer + 16, 8);
  const std::uint64_t tableOffset = readBigEndian(trailer + 24, 8);
  const std::size_t objectsEnd = n - 32;
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return false;
  if (tableOffset < 8 || tableOffset > objectsEnd || objectCount == 0 || top >= objectCount)
    return false;
  if (objectCount > (objectsEnd - tableOffset) / offsetSize) return false;

  // The references a container holds: [first, first + count * refSize); false when malformed.
  auto objectOffset = [&](std::uint64_t index) {
    return readBigEndian(data.data() + tableOffset + index * offsetSize, offsetSize);
  };
  auto references = [&](std::uint64_t index, std::size_t& first, std::uint64_t& count,
                        bool& container) {
    std::uint64_t offset = objectOffset(index);
    if (offset < 8 || offset >= tableOffset) return false;
    std::uint8_t marker = data[offset];
    std::uint8_t type = marker >> 4;
    container = type == 0xA || type == 0xB || type == 0xC || type == 0xD;
    if (!container) return true;
    std::size_t position = offset + 1;
    count = marker & 0x0F;
    if (count == 0x0F) {
      if (position >= tableOffset || (data[position] >> 4) != 0x1) return false;
      std::size_t size = std::size_t{1} << (data[position] & 0x0F);
      if (size > 8 || position + 1 + size > tableOffset) return false;
      count = readBigEndian(data.data() + position + 1, size);
      position += 1 + size;
    }
    if (type == 0xD) {
      if (count > std::numeric_limits<std::uint64_t>::max() / 2) return false;
      count *= 2;
    }
    if (count > (tableOffset - position) / refSize) return false;
    first = position;
    return true;
  };

  // Dictionary keys must be strings without NUL characters (the library asserts on those).
  auto validKey = [&](std::uint64_t index) {
    if (index >= objectCount) return false;
    std::uint64_t offset = objectOffset(index);
    if (offset < 8 || offset >= tableOffset) return false;
    std::uint8_t marker = data[offset];
    std::uint8_t type = marker >> 4;
    if (type != 0x5 && type != 0x6) return false;
    std::size_t position = offset + 1;
    std::uint64_t length = marker & 0x0F;
    if (length == 0x0F) {
      if (position >= tableOffset || (data[position] >> 4) != 0x1) return false;
      std::size_t size = std::size_t{1} << (data[position] & 0x0F);
      if (size > 8 || position + 1 + size > tableOffset) return false;
      length = readBigEndian(data.data() + position + 1, size);
      position += 1 + size;
    }
    const std::size_t unit = type == 0x6 ? 2 : 1;
    if (length > (tableOffset - position) / unit) return false;
    for (std::uint64_t k = 0; k < length; ++k) {
      if (unit == 1 ? data[position + k] == 0
                    : (data[position + 2 * k] == 0 && data[position + 2 * k + 1] == 0))
        return false;
    }
    return true;
  };

  // Per object: its height (containers on the longest path down) and its expanded item count,
  // both known once the object is done.
  enum : std::uint8_t { Unvisited, Active, Done };
  std::vector<std::uint8_t> state(objectCount, Unvisited);
  std::vector<std::uint32_t> height(objectCount, 0);
  std::vector<std::uint64_t> items(objectCount, 1);
  struct Frame {
    std::uint64_t index;
    std::size_t first;
    std::uint64_t count, next;
    bool dictionary;
  };
  std::vector<Frame> stack;
  // Adds a finished child's figures to the container on top of the stack.
  auto accumulate = [&](std::uint64_t child) {
    if (stack.empty()) return true;
    Frame& parent = stack.back();
    height[parent.index] = std::max(height[parent.index], height[child] + 1);
    items[parent.index] += items[child];
    return items[parent.index] <= maxItems &&
           height[parent.index] <= static_cast<std::uint32_t>(maxDepth);
  };
  auto enter = [&](std::uint64_t index) {
    if (index >= objectCount || state[index] == Active) return false;  // out of range, or a cycle
    if (state[index] == Done) return accumulate(index);
    std::size_t first = 0;
    std::uint64_t count = 0;
    bool container = false;
    if (!references(index, first, count, container)) return false;
    if (!container) {
      state[index] = Done;
      return accumulate(index);
    }
    if (stack.size() >= static_cast<std::size_t>(maxDepth)) return false;
    state[index] = Active;
    height[index] = 1;
    stack.push_back({index, first, count, 0, (data[objectOffset(index)] >> 4) == 0xD});
    return true;
  };
  if (!enter(top)) return false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.count) {
      std::uint64_t done = frame.index;
      state[done] = Done;
      stack.pop_back();
      if (!accumulate(done)) return false;
      continue;
    }
    std::uint64_t child = readBigEndian(data.data() + frame.first + frame.next * refSize, refSize);
    bool key = frame.dictionary && frame.next < frame.count / 2;
    ++frame.next;
    if (key && !validKey(child)) return false;
    if (!enter(child)) return false;
  }
  return true;
}

// ---- libplist nodes to values ----

Value fromNode(plist_t node, int depth, Error* error) {
  if (!node) {
    setError(error, PropertyListReadCorruptError, "The property list has an empty item.");
    return {};
  }
  if (depth > PropertyList::kMaxDepth) {
    setError(error, PropertyListReadCorruptError, "The property list nests too deeply.");
    return {};
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      // The library keeps every integer in 64 bits without a sign; the signed reading is the one
      // both its XML and binary writers mean for values above the signed range.
      std::uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      std::uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      std::string string(text ? text : "", text ? length : 0);
      // A binary list's one-byte strings are ASCII: a byte above 0x7F is no text, and kept as
      // it is it would be a string neither form can write back.
      if (!utf16::isValidUtf8(string)) {
        setError(error, PropertyListReadCorruptError,
                 "The property list holds a string that is not text.");
        return {};
      }
      return Value(std::move(string));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
      return Value(bytes ? Data(begin, begin + length) : Data{});
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0, microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      return Value(Date(kReferenceDateOffset + seconds + microseconds / 1e6));
    }
    case PLIST_UID: {
      // As the platform shows archive references in XML.
      std::uint64_t uid = 0;
      plist_get_uid_val(node, &uid);
      Dictionary reference;
      reference.setObject("CF$UID", Value(static_cast<unsigned long long>(uid)));
      return Value(std::move(reference));
    }
    case PLIST_ARRAY: {
      Array items;
      const std::uint32_t size = plist_array_get_size(node);
      items.reserve(size);
      for (std::uint32_t i = 0; i < size; ++i) {
        Value item = fromNode(plist_array_get_item(node, i), depth + 1, error);
        if (item.isNil()) return {};
        items.push_back(std::move(item));
      }
      return Value(std::move(items));
    }
    case PLIST_DICT: {
      Dictionary entries;
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
      const std::uint32_t size = plist_dict_get_size(node);
      for (std::uint32_t i = 0; i < size; ++i) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iterator, &key, &item);
        std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
        if (!key) {
          setError(error, PropertyListReadCorruptError,
                   "The property list has a dictionary entry without a key.");
          return {};
        }
        if (!utf16::isValidUtf8(key)) {
          setError(error, PropertyListReadCorruptError,
                   "The property list holds a key that is not text.");
          return {};
        }
        Value value = fromNode(item, depth + 1, error);
        if (value.isNil()) return {};
        entries.setObject(key, std::move(value));
      }
      return Value(std::move(entries));
    }
    default:
      setError(error, PropertyListReadCorruptError,
               "The property list holds an item of unknown type.");
      return {};
  }
}

// ---- values to libplist nodes ----

Node toNode(const Value& value, int depth, Error* error) {
  auto invalid = [&](const std::string& what) {
    setError(error, PropertyListWriteInvalidError, "Property list invalid for format: " + what);
    return Node();
  };
  if (depth > PropertyList::kMaxDepth) return invalid("nesting too deep");
  switch (value.kind()) {
    case ValueKind::Bool:
      return Node(plist_new_bool(value.boolValue() ? 1 : 0));
    case ValueKind::Integer:
      return Node(plist_new_uint(static_cast<std::uint64_t>(value.longLongValue())));
    case ValueKind::Unsigned:
      // The library's XML writer prints 64-bit integers signed, so these would come back negative.
      return invalid("integer " + value.stringValue() + " above the signed 64-bit range");
    case ValueKind::Double:
    case ValueKind::Float:
    case ValueKind::Decimal: {
      double d = value.doubleValue();
      if (!std::isfinite(d)) return invalid("non-finite real");
      return Node(plist_new_real(d));
    }
    case ValueKind::String:
      // The library takes C strings: a NUL would silently cut the text short.
      if (value.asString()->find('\0') != std::string::npos)
        return invalid("string with a NUL character");
      return Node(plist_new_string(value.asString()->c_str()));
    case ValueKind::Data: {
      const Data& bytes = *value.asData();
      return Node(plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    case ValueKind::Date: {
      double sinceReference = value.asDate()->timeIntervalSince1970() - kReferenceDateOffset;
      double whole = std::floor(sinceReference);
      if (!(whole >= std::numeric_limits<std::int32_t>::min() &&
            whole <= std::numeric_limits<std::int32_t>::max()))
        return invalid("date out of range");
      auto microseconds = static_cast<std::int32_t>(std::llround((sinceReference - whole) * 1e6));
      if (microseconds >= 1000000) microseconds = 999999;
      return Node(plist_new_date(static_cast<std::int32_t>(whole), microseconds));
    }
    case ValueKind::Array: {
      Node array(plist_new_array());
      for (const Value& item : *value.asArray()) {
        Node child = toNode(item, depth + 1, error);
        if (!child) return Node();
        plist_array_append_item(array.get(), child.release());
      }
      return array;
    }
    case ValueKind::Dictionary: {
      const Dictionary& entries = *value.asDictionary();
      std::vector<const Dictionary::Entry*> sorted;
      sorted.reserve(entries.count());
      for (const auto& entry : entries) sorted.push_back(&entry);
      std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
      Node dictionary(plist_new_dict());
      for (const auto* entry : sorted) {
        if (entry->first.find('\0') != std::string::npos)
          return invalid("dictionary key with a NUL character");
        Node child = toNode(entry->second, depth + 1, error);
        if (!child) return Node();
        plist_dict_set_item(dictionary.get(), entry->first.c_str(), child.release());
      }
      return dictionary;
    }
    case ValueKind::Nil:
      return invalid("nil");
    case ValueKind::Null:
      return invalid("null");
    case ValueKind::Object:
      return invalid("object of class " + value.asObject()->className());
  }
  return invalid("unknown value");
}

}  // namespace

Value PropertyList::propertyListWithData(const Data& data, PropertyListFormat* format,
                                         Error* error) {
  if (data.empty()) {
    setError(error, PropertyListReadCorruptError, "The property list is empty.");
    return {};
  }
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
    setError(error, PropertyListReadCorruptError, "The property list is too large.");
    return {};
  }
  const bool binary = data.size() >= 8 && std::memcmp(data.data(), "bplist00", 8) == 0;
  const bool bounded =
      binary ? binaryShapeWithinLimits(data, kMaxDepth,
                                       std::max<std::uint64_t>(kMaxBinaryItems, data.size()))
             : xmlShapeWithinLimits(data, kMaxDepth);
  if (!bounded) {
    setError(error, PropertyListReadCorruptError,
             binary ? "The binary property list is corrupt, nests too deeply or expands too far."
                    : "The property list nests too deeply.");
    return {};
  }
  plist_t root = nullptr;
  const auto* bytes = reinterpret_cast<const char*>(data.data());
  const auto size = static_cast<std::uint32_t>(data.size());
  if (binary) {
    plist_from_bin(bytes, size, &root);
  } else {
    const text::CLocaleScope cNumbers;  // the library reads <real> with strtod
    plist_from_xml(bytes, size, &root);
  }
  Node owner(root);
  if (!root) {
    setError(error, PropertyListReadCorruptError,
             binary ? "The binary property list is corrupt." : "The XML property list is corrupt.");
    return {};
  }
  Value value = fromNode(root, 1, error);
  if (!value.isNil() && format)
    *format = binary ? PropertyListFormat::Binary : PropertyListFormat::XML;
  return value;
}

std::optional<Data> PropertyList::dataWithPropertyList(const Value& value, Error* error) {
  return dataWithPropertyList(value, PropertyListFormat::XML, error);
}

std::optional<Data> PropertyList::dataWithPropertyList(const Value& value,
                                                       PropertyListFormat format, Error* error) {
  Node root = toNode(value, 1, error);
  if (!root) return std::nullopt;
  char* bytes = nullptr;
  std::uint32_t length = 0;
  if (format == PropertyListFormat::Binary)
    plist_to_bin(root.get(), &bytes, &length);
  else
    plist_to_xml(root.get(), &bytes, &length);
  if (!bytes) {
    setError(error, PropertyListWriteInvalidError, "The property list could not be written.");
    return std::nullopt;
  }
  Data out(reinterpret_cast<const std::uint8_t*>(bytes),
           reinterpret_cast<const std::uint8_t*>(bytes) + length);
  if (format == PropertyListFormat::Binary)
    plist_to_bin_free(bytes);
  else
    plist_to_xml_free(bytes);
  return out;
}

Value PropertyList::propertyListWithContentsOfFile(const std::string& path, Error* error) {
  IOError ioError;
  auto data = FileManager::defaultManager().contentsAtPath(path, &ioError);
  if (!data) {
    setError(error, ioError.code == ENOENT ? FileReadNoSuchFileError : FileReadUnknownError,
             ioError.message);
    return {};
  }
  return propertyListWithData(*data, nullptr, error);
}

Value PropertyList::dictionaryWithContentsOfFile(const std::string& path) {
  Value value = propertyListWithContentsOfFile(path);
  return value.isDictionary() ? value : Value();
}

bool PropertyList::writeToFile(const Value& value, const std::string& path, bool atomically,
                               Error* error) {
  auto data = dataWithPropertyList(value, error);
  if (!data) return false;
  IOError ioError;
  if (!FileManager::defaultManager().writeToFile(path, *data, atomically, std::nullopt, &ioError)) {
    setError(error, FileWriteUnknownError, ioError.message);
    return false;
  }
  return true;
}

}  // namespace ns
