// printf-style formatting with the platform's "%@" conversion, type-safe: every argument is
// wrapped in a FormatArg that remembers its type, so a conversion that does not match its
// argument converts the value (a double to "%d" prints its integer part, a string to "%@" prints
// itself) instead of reading garbage, and a missing argument prints as nil or 0.
//   ns::format("%@ is %ld", ns::Value("level"), 5L)  ->  "level is 5"
// Conversions: %@ %d %i %u %x %X %o %f %F %e %E %g %G %a %A %s %c %C %p %% with flags, width,
// precision (numbers or *), the length modifiers hh h l ll q z j t L, and positions ("%2$@").
// Not locale-aware: the decimal point is always ".".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/foundation/Value.h"

namespace ns {

class FormatArg {
 public:
  enum class Kind {
    Signed,
    Unsigned,
    Double,
    Text,
    CString,
    Value,
    Dictionary,
    Array,
    Decimal,
    Pointer,
    Object
  };

  FormatArg(bool b) : kind_(Kind::Signed), i_(b ? 1 : 0) {}
  template <class Int,
            std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
  FormatArg(Int n) {
    if constexpr (std::is_signed_v<Int>) {
      kind_ = Kind::Signed;
      i_ = static_cast<std::int64_t>(n);
    } else {
      kind_ = Kind::Unsigned;
      u_ = static_cast<std::uint64_t>(n);
    }
  }
  template <class Enum, std::enable_if_t<std::is_enum_v<Enum>, long> = 0>
  FormatArg(Enum e) : FormatArg(static_cast<std::underlying_type_t<Enum>>(e)) {}
  FormatArg(double d) : kind_(Kind::Double), d_(d) {}
  FormatArg(float f) : kind_(Kind::Double), d_(f) {}
  FormatArg(long double d) : kind_(Kind::Double), d_(static_cast<double>(d)) {}
  FormatArg(const char* s) : kind_(Kind::CString), p_(s) {}
  FormatArg(char* s) : kind_(Kind::CString), p_(s) {}
  FormatArg(const std::string& s) : kind_(Kind::Text), u_(s.size()), p_(s.data()) {}
  FormatArg(std::string_view s) : kind_(Kind::Text), u_(s.size()), p_(s.data()) {}
  FormatArg(const ns::Value& v) : kind_(Kind::Value), p_(&v) {}
  FormatArg(const ns::Dictionary& d) : kind_(Kind::Dictionary), p_(&d) {}
  FormatArg(const ns::Array& a) : kind_(Kind::Array), p_(&a) {}
  FormatArg(const ns::Decimal& d) : kind_(Kind::Decimal), p_(&d) {}
  FormatArg(std::nullptr_t) : kind_(Kind::Value), p_(nullptr) {}
  FormatArg(const Object& object) : kind_(Kind::Object), p_(&object) {}
  template <class T, std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>, int> = 0>
  FormatArg(T* pointer) : kind_(Kind::Pointer), p_(pointer) {}
  template <class T>
  FormatArg(const std::shared_ptr<T>& object) {
    if constexpr (std::is_base_of_v<Object, T>) {
      kind_ = object ? Kind::Object : Kind::Value;
      p_ = static_cast<const Object*>(object.get());
    } else {
      kind_ = Kind::Pointer;
      p_ = object.get();
    }
  }

  Kind kind() const { return kind_; }
  std::int64_t signedValue() const { return i_; }
  std::uint64_t unsignedValue() const { return u_; }
  double doubleValue() const { return d_; }
  const void* pointer() const { return p_; }

 private:
  Kind kind_ = Kind::Value;
  std::int64_t i_ = 0;
  std::uint64_t u_ = 0;
  double d_ = 0;
  const void* p_ = nullptr;  // for Value kind, nullptr means nil
};

std::string formatArgs(std::string_view format, const FormatArg* args, std::size_t count);

inline std::string format(std::string_view fmt) { return formatArgs(fmt, nullptr, 0); }

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)...};
  return formatArgs(fmt, list, sizeof...(Args));
}

}  // namespace ns
