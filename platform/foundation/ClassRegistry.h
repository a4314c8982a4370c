// Creating objects from a class name given as text (plugins and channels found by name at run
// time). A class is known once a source file registers it with H5_REGISTER_CLASS; tests remove a
// name to stand for a build without that class. Only default-constructible ns::Object classes.
//
// The registration runs from a static initialiser, so the object file that holds it must be
// linked in: register in a file that is referenced anyway (the class's own .cpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"

namespace ns {

class ClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Object>()>;

  // Registers or replaces `name`. Returns true (usable in static initialisers).
  static bool registerClass(std::string name, Factory factory);
  // Returns the factory that was registered, if any.
  static std::optional<Factory> unregisterClass(std::string_view name);
  static bool isRegistered(std::string_view name);
  // A new instance, or nullptr for a name nobody registered (or an empty one).
  static std::shared_ptr<Object> create(std::string_view name);
  template <class T>
  static std::shared_ptr<T> create(std::string_view name) {
    return std::dynamic_pointer_cast<T>(create(name));
  }
  static std::vector<std::string> registeredNames();
};

// Hides a registered class for a scope (a build without it) and brings it back after.
class ScopedClassRemoval {
 public:
  explicit ScopedClassRemoval(std::string name);
  ~ScopedClassRemoval();
  ScopedClassRemoval(const ScopedClassRemoval&) = delete;
  ScopedClassRemoval& operator=(const ScopedClassRemoval&) = delete;

 private:
  std::string name_;
  std::optional<ClassRegistry::Factory> factory_;
};

}  // namespace ns

#define H5_CLASS_REGISTRY_CONCAT_(a, b) a##b
#define H5_CLASS_REGISTRY_CONCAT(a, b) H5_CLASS_REGISTRY_CONCAT_(a, b)

// Registers Type under `name`.
#define H5_REGISTER_CLASS_AS(Type, name)                                                       \
  [[maybe_unused]] static const bool H5_CLASS_REGISTRY_CONCAT(h5RegisteredClass_, __LINE__) = \
      ::ns::ClassRegistry::registerClass(name, [] { return std::make_shared<Type>(); })

// Registers a class under its own name: H5_REGISTER_CLASS(SPlatformWrapper).
#define H5_REGISTER_CLASS(Name) H5_REGISTER_CLASS_AS(Name, #Name)
