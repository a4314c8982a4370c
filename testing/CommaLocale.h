// Puts the whole process under a locale whose decimal point is a comma, as a toolkit that takes the
// locale from the environment does, and restores the previous locale at the end of the scope.
// scripts/install-deps makes de_DE.UTF-8; a test that needs it fails when it is missing rather
// than passing without having looked:
//   testkit::CommaLocale comma;
//   ASSERT_TRUE(comma) << comma.missing();
#pragma once

#include <clocale>
#include <string>

namespace testkit {

class CommaLocale {
 public:
  CommaLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') {
        name_ = name;
        return;
      }
    }
    std::setlocale(LC_ALL, saved_.c_str());
  }
  ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  explicit operator bool() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  static std::string missing() {
    return "no locale with a decimal comma is installed (scripts/install-deps makes de_DE.UTF-8)";
  }

 private:
  std::string saved_;
  std::string name_;
};

}  // namespace testkit
