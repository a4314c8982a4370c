/*
 * Checks who receives a posted notification, in what order, and how registrations end. Observers
 * are either closures, removed by an address or by the token that addObserver() returned, or
 * member functions of a shared object, which the center holds weakly. The tests log each call and
 * compare the log after post() returns, which works because delivery is synchronous. The last test
 * does the same from four threads on the default center.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class Sender : public ns::Object {};

class Listener : public ns::Object {
 public:
  void onChange(const ns::Notification& n) { received.push_back(n.name); }
  std::vector<std::string> received;
};

// A null sender or an absent name in a registration matches anything. For example, "other" posted
// by a reaches only the observers "a" and "all", and a post without a sender skips those
// registered for a. The expected lists also fix the order of calls as the order of registration.
TEST(NotificationCenter, FiltersByNameAndSenderWithEitherBeingAny) {
  ns::NotificationCenter center;
  auto a = std::make_shared<Sender>();
  auto b = std::make_shared<Sender>();
  std::vector<std::string> log;
  auto record = [&](std::string who) {
    // The name is copied because the parameter is gone once record() returns; the log is shared by
    // reference.
    return [&log, who](const ns::Notification& n) { log.push_back(who + ":" + n.name); };
  };
  center.addObserver("changed", nullptr, record("name"));
  center.addObserver("changed", a.get(), record("name+a"));
  center.addObserver(std::nullopt, a.get(), record("a"));
  center.addObserver(std::nullopt, nullptr, record("all"));

  struct Case {
    std::string name;
    ns::ObjectPtr sender;
    std::vector<std::string> expected;
  } cases[] = {
      {"changed", a, {"name:changed", "name+a:changed", "a:changed", "all:changed"}},
      {"changed", b, {"name:changed", "all:changed"}},
      {"changed", nullptr, {"name:changed", "all:changed"}},
      {"other", a, {"a:other", "all:other"}},
      {"other", nullptr, {"all:other"}},
  };
  for (const auto& c : cases) {
    log.clear();
    center.post(c.name, c.sender);
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

TEST(NotificationCenter, DeliversUserInfoAndSenderSynchronously) {
  ns::NotificationCenter center;
  auto sender = std::make_shared<Sender>();
  ns::Notification seen;
  std::thread::id thread;
  center.addObserver("kReachabilityChanged", nullptr, [&](const ns::Notification& n) {
    seen = n;
    // Compared with the posting thread's id below, to show that the callback ran there and was
    // done when post() returned.
    thread = std::this_thread::get_id();
  });
  ns::Dictionary info{{"status", 2}};
  center.post("kReachabilityChanged", sender, ns::Value(info));
  EXPECT_EQ(seen.object, sender);
  EXPECT_EQ(seen.userInfo["status"].intValue(), 2);
  EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(NotificationCenter, RemovalByObserverByNameAndByToken) {
  ns::NotificationCenter center;
  auto listener = std::make_shared<Listener>();
  center.addObserver(listener, &Listener::onChange, "one");
  center.addObserver(listener, &Listener::onChange, "two");
  int tokenCalls = 0;
  auto token = center.addObserver("one", nullptr, [&](const ns::Notification&) { ++tokenCalls; });

  // Removes only the listener's registration for "one". Its registration for "two" and the token's
  // observer of "one" must stay.
  center.removeObserver(listener.get(), "one");
  center.post("one");
  center.post("two");
  EXPECT_EQ(listener->received, std::vector<std::string>{"two"});
  EXPECT_EQ(tokenCalls, 1);

  center.removeObserver(token);
  center.removeObserver(listener);
  center.post("one");
  center.post("two");
  EXPECT_EQ(listener->received, std::vector<std::string>{"two"});
  EXPECT_EQ(tokenCalls, 1);
}

// An observer whose center registration is made through a base that is not its first one.
class Base {
 public:
  // A virtual member makes Base polymorphic, and only then can the address of the whole object be
  // found from a Base pointer.
  virtual ~Base() = default;
  int baseCalls = 0;
};
class Mixed : public ns::Object, public Base {};

TEST(NotificationCenter, ObserverIdentityIsTheWholeObject) {
  ns::NotificationCenter center;
  auto mixed = std::make_shared<Mixed>();
  // This pointer differs in address from mixed.get(). If the center compared raw addresses, the
  // removal below would miss and the second post would raise the count to 2.
  const Base* asBase = mixed.get();
  center.addObserver(asBase, "n", nullptr, [&](const ns::Notification&) { ++mixed->baseCalls; });
  center.post("n");
  center.removeObserver(mixed.get());  // removed through the other base
  center.post("n");
  EXPECT_EQ(mixed->baseCalls, 1);
}

TEST(NotificationCenter, MemberObserversAreHeldWeakly) {
  ns::NotificationCenter center;
  auto listener = std::make_shared<Listener>();
  std::weak_ptr<Listener> watch = listener;
  center.addObserver(listener, &Listener::onChange, "tick");
  // Drops the only strong reference, so the object dies while still registered.
  listener.reset();
  EXPECT_TRUE(watch.expired()) << "registration does not keep the observer alive";
  center.post("tick");  // must not reach the dead observer
}

TEST(NotificationCenter, RemovalAndAdditionDuringAPost) {
  ns::NotificationCenter center;
  std::vector<std::string> calls;
  int second = 0;
  // This observer is registered under the same address as the later one, so the removal inside it
  // also removes itself. It goes on using its captures after that, so the center must keep a
  // running closure alive.
  center.addObserver(&second, std::nullopt, nullptr, [&](const ns::Notification&) {
    calls.push_back("first");
    // An observer removing a later one (as when it tears down its owner) and adding another.
    center.removeObserver(&second);
    // Added during a post, so it is not called by that post but first by the next one.
    center.addObserver(&calls, "go", nullptr,
                       [&](const ns::Notification&) { calls.push_back("added"); });
  });
  center.addObserver(&second, "go", nullptr, [&](const ns::Notification&) { ++second; });
  center.post("go");
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  EXPECT_EQ(second, 0) << "removed during the post, so not called";
  calls.clear();
  center.post("go");
  EXPECT_EQ(calls, std::vector<std::string>{"added"}) << "the first observer was removed too";
}

TEST(NotificationCenter, PostsAndRegistrationsFromManyThreads) {
  auto center = ns::NotificationCenter::defaultCenter();
  std::atomic<int> delivered = 0;
  // The default center outlives the test, and this closure refers to a local counter, so the token
  // must be removed before the test returns.
  auto token = center->addObserver("parallel", nullptr,
                                   [&](const ns::Notification&) { ++delivered; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has its own key, so each address is a separate observer and a thread removes
      // only its own registration.
      int key = 0;
      for (int i = 0; i < 100; ++i) {
        center->addObserver(&key, "parallel", nullptr, [](const ns::Notification&) {});
        center->post("parallel");
        center->removeObserver(&key);
      }
      (void)t;
    });
  }
  for (auto& thread : threads) thread.join();
  center->removeObserver(token);
  // 4 threads times 100 posts. The observer stays registered throughout, so additions and removals
  // by other threads must not cost it a single call.
  EXPECT_EQ(delivered, 400);
}

}  // namespace
