// The exception raised by the argument-less constructors of classes that need a path or a type:
// a name ("TQKVStorage init error") and a reason. Every other failure of the caches is a result,
// never an exception.
#pragma once

#include <stdexcept>
#include <string>

class TQInitError : public std::logic_error {
 public:
  TQInitError(std::string name, std::string reason)
      : std::logic_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}

  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};
