// Base of every reference object of the system: a class name for the class registry and the
// "%@" text, and shared ownership (std::shared_ptr) with weak references for delegates.
#pragma once

#include <memory>
#include <string>

namespace ns {

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;

  // The name the class registry knows this object's class by.
  virtual std::string className() const { return "NSObject"; }

  // The "%@" text of the object; by default "<ClassName: 0x...>".
  virtual std::string description() const;
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace ns
