// The platform's exception: a name (the kind of failure) and a reason (the human text). Raised
// for programming errors the system reports by throwing; not for expected failures, which are
// ns::Error values.
#pragma once

#include <exception>
#include <string>

namespace ns {

class Exception : public std::exception {
 public:
  Exception(std::string name, std::string reason)
      : name_(std::move(name)), reason_(std::move(reason)) {}

  [[noreturn]] static void raise(std::string name, std::string reason) {
    throw Exception(std::move(name), std::move(reason));
  }

  const std::string& name() const noexcept { return name_; }
  const std::string& reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string name_;
  std::string reason_;
};

}  // namespace ns
