// Process-wide broadcast of named notifications: observers register for a name and/or a sending
// object (either may be "any") and are called synchronously, on the posting thread, in the order
// they registered. Safe against observers being added or removed during a post, and from any
// thread. Not a queue: delivery to another thread is the observer's own hop.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

struct Notification {
  std::string name;
  ObjectPtr object;  // the sender, may be nullptr
  Value userInfo;    // nil or a dictionary
};

class NotificationCenter {
 public:
  using Block = std::function<void(const Notification&)>;

  static std::shared_ptr<NotificationCenter> defaultCenter();
  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // A block observer for `name` (nullopt: any name) from `object` (nullptr: any sender). Returns
  // the token that removeObserver takes; the center keeps the block until then.
  std::shared_ptr<Object> addObserver(std::optional<std::string> name, const Object* object,
                                      Block block);
  // A block observer filed under `observer`, so removeObserver(observer) removes it.
  template <class T>
  void addObserver(const T* observer, std::optional<std::string> name, const Object* object,
                   Block block) {
    add(identityOf(observer), std::move(name), object, std::move(block), false, {}, nullptr);
  }
  // A member function of `observer`, which is held weakly: once it is gone it gets nothing.
  template <class T>
  void addObserver(const std::shared_ptr<T>& observer, void (T::*method)(const Notification&),
                   std::optional<std::string> name, const Object* object = nullptr) {
    if (!observer || !method) return;
    std::weak_ptr<T> weak = observer;
    add(identityOf(observer.get()), std::move(name), object,
        [weak, method](const Notification& n) {
          if (auto strong = weak.lock()) (strong.get()->*method)(n);
        },
        true, std::weak_ptr<const void>(observer), nullptr);
  }

  // Every registration of `observer` (or of a token).
  template <class T>
  void removeObserver(const T* observer) {
    remove(identityOf(observer), std::nullopt, nullptr);
  }
  template <class T>
  void removeObserver(const std::shared_ptr<T>& observer) {
    removeObserver(observer.get());
  }
  // Only its registrations for `name` (and, when given, for `object`).
  template <class T>
  void removeObserver(const T* observer, std::string_view name, const Object* object = nullptr) {
    remove(identityOf(observer), std::string(name), object);
  }

  void post(const Notification& notification);
  void post(std::string name, ObjectPtr object = nullptr, Value userInfo = Value());

 private:
  struct Registration;

  // The address of the whole object, whichever base the pointer was taken through.
  template <class T>
  static const void* identityOf(const T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
      return p ? dynamic_cast<const void*>(p) : nullptr;
    } else {
      return p;
    }
  }

  void add(const void* observer, std::optional<std::string> name, const Object* object,
           Block block, bool weaklyHeld, std::weak_ptr<const void> owner,
           std::shared_ptr<Object> token);
  void remove(const void* observer, std::optional<std::string> name, const Object* object);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace ns
