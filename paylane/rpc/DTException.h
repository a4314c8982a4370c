// An exception of the RPC layer with the platform's shape: a name (the kind of failure) and a
// reason. The JSON decoder raises these for replies it cannot map; the client turns them into
// its error code 3. Not for expected failures: those travel as ns::Error values.
#pragma once

#include <exception>
#include <string>

class DTException : public std::exception {
 public:
  DTException(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}

  const std::string& name() const noexcept { return name_; }
  const std::string& reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }
  // What describes a caught exception: its reason.
  const std::string& description() const noexcept { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};
