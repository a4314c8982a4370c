/*
 * Keeps a list of registrations and calls the blocks of those that match a posted notification, on
 * the posting thread. The mutex guards the list but is not held while blocks run, so a block may
 * add, remove or post. Removal therefore does two things: it takes the registration off the list
 * and clears its active flag, which a post working from an earlier copy checks before each call.
 */
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

namespace ns {

namespace {

// Carries no state; its address is what identifies the registration.
class ObserverToken : public Object {
 public:
  std::string className() const override { return "NotificationObserver"; }
};

}  // namespace

struct NotificationCenter::Registration {
  const void* observer = nullptr;
  std::optional<std::string> name;
  const Object* object = nullptr;
  Block block;
  // Needed beside owner because an empty weak_ptr also counts as expired: without the flag, post
  // would drop registrations that have no owner.
  bool weaklyHeld = false;
  std::weak_ptr<const void> owner;
  // Keeps a token's address from being reused while it is registered.
  std::shared_ptr<Object> token;
  // Atomic because post reads it without holding the mutex.
  std::atomic<bool> active{true};

  // An unset name matches any name and a null object any sender; when both are set, both must
  // match.
  bool matches(const Notification& n) const {
    return (!name || *name == n.name) && (!object || object == n.object.get());
  }
};

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
  // Allocated once and not freed, so the center can still be used while other statics are
  // destroyed.
  static std::shared_ptr<NotificationCenter>* center =
      new std::shared_ptr<NotificationCenter>(std::make_shared<NotificationCenter>());
  return *center;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

std::shared_ptr<Object> NotificationCenter::addObserver(std::optional<std::string> name,
                                                        const Object* object, Block block) {
  auto token = std::make_shared<ObserverToken>();
  add(identityOf(token.get()), std::move(name), object, std::move(block), false, {}, token);
  return token;
}

void NotificationCenter::add(const void* observer, std::optional<std::string> name,
                             const Object* object, Block block, bool weaklyHeld,
                             std::weak_ptr<const void> owner, std::shared_ptr<Object> token) {
  if (!block) return;
  auto registration = std::make_shared<Registration>();
  registration->observer = observer;
  registration->name = std::move(name);
  registration->object = object;
  registration->block = std::move(block);
  registration->weaklyHeld = weaklyHeld;
  registration->owner = std::move(owner);
  registration->token = std::move(token);
  std::lock_guard lock(mutex_);
  registrations_.push_back(std::move(registration));
}

void NotificationCenter::remove(const void* observer, std::optional<std::string> name,
                                const Object* object) {
  if (!observer) return;
  std::vector<std::shared_ptr<Registration>> removed;  // released outside the lock
  std::lock_guard lock(mutex_);
  std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
    if (r->observer != observer) return false;
    // A filter matches only registrations made with that same value: removing for name "A" leaves
    // one registered for all names in place.
    if (name && (!r->name || *r->name != *name)) return false;
    if (object && r->object != object) return false;
    // A post already under way skips it from now on.
    r->active = false;
    removed.push_back(r);
    return true;
  });
}

void NotificationCenter::post(const Notification& notification) {
  // Shared pointers keep each registration and its block alive even if a block removes its own
  // registration while running.
  std::vector<std::shared_ptr<Registration>> matching;
  {
    std::lock_guard lock(mutex_);
    // Registrations whose owner has gone are cleared here, on the next post of any name, rather
    // than when the owner dies.
    std::erase_if(registrations_, [](const std::shared_ptr<Registration>& r) {
      return r->weaklyHeld && r->owner.expired();
    });
    for (const auto& r : registrations_) {
      if (r->matches(notification)) matching.push_back(r);
    }
  }
  // Observers added during this post wait for the next one; removed ones are skipped.
  for (const auto& r : matching) {
    if (r->active) r->block(notification);
  }
}

void NotificationCenter::post(std::string name, ObjectPtr object, Value userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

}  // namespace ns
