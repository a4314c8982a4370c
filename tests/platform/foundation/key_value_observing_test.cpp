/*
 * Checks which notices an observer of a key receives, with which values, and how often. Counter
 * brackets each set() with the change calls and hands out its current value through
 * valueForObservedKey(); the observers are lambdas that copy what they get into vectors, which the
 * tests then compare. The last test puts the same kind of observers on an operation instead.
 * Observers are told apart by address alone.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/Operation.h"

namespace {

using ns::KeyValueChange;
using ns::Value;

// An object with one observable counter.
class Counter : public ns::KeyValueObservable {
 public:
  int value = 0;
  // The assignment is passed as a closure so the old value can be read before it runs and the new
  // one after. Writing the field directly, as a later test does, announces nothing by itself.
  void set(int v) {
    changeValueForKey("value", [&] { value = v; });
  }

 protected:
  Value valueForObservedKey(const std::string& key) const override {
    return key == "value" ? Value(value) : Value();
  }
};

// Keeps a copy of one notice, so it can be checked after the callback has returned.
struct Seen {
  std::string key;
  Value oldValue, newValue;
  bool prior;
};

TEST(KeyValueObservingTest, ObserversGetTheValuesTheyAskFor) {
  Counter counter;
  std::vector<Seen> all, onlyNew, withPrior;
  // Only the addresses of these matter, as observer identities; their values are not used.
  int tagA = 0, tagB = 0, tagC = 0;
  auto into = [](std::vector<Seen>& seen) {
    return [&seen](const std::string& key, const KeyValueChange& c) {
      seen.push_back({key, c.oldValue, c.newValue, c.isPrior});
    };
  };
  counter.addObserver(&tagA, "value",
                      ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionNew, into(all));
  counter.addObserver(&tagB, "value",
                      ns::KeyValueObservingOptionNew | ns::KeyValueObservingOptionInitial,
                      into(onlyNew));
  counter.addObserver(&tagC, "value",
                      ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionPrior,
                      into(withPrior));
  // This key never changes, so it adds nothing to withPrior. It is here so that removing tagC
  // without a key has two registrations to clear.
  counter.addObserver(&tagC, "other", ns::KeyValueObservingOptionNew, into(withPrior));
  ASSERT_EQ(onlyNew.size(), 1u);  // the initial notice
  EXPECT_EQ(onlyNew[0].newValue, Value(0));

  counter.set(5);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].oldValue, Value(0));
  EXPECT_EQ(all[0].newValue, Value(5));
  // Index 0 is the initial notice. This observer did not ask for old values, so the field stays
  // nil.
  EXPECT_TRUE(onlyNew[1].oldValue.isNil());
  EXPECT_EQ(onlyNew[1].newValue, Value(5));
  // One change gives this observer two notices, one before it and one after. It did not ask for
  // new values, so even the second has none.
  ASSERT_EQ(withPrior.size(), 2u);
  EXPECT_TRUE(withPrior[0].prior);
  EXPECT_EQ(withPrior[0].oldValue, Value(0));
  EXPECT_FALSE(withPrior[1].prior);
  EXPECT_TRUE(withPrior[1].newValue.isNil());

  // Nested brackets of one key announce once, from the outermost old value to the last value.
  counter.willChangeValueForKey("value");
  // This opens an inner bracket while the outer one is open, so 6 is never announced: the single
  // notice goes from 5 to 7.
  counter.set(6);
  counter.value = 7;
  counter.didChangeValueForKey("value");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].oldValue, Value(5));
  EXPECT_EQ(all[1].newValue, Value(7));
  counter.didChangeValueForKey("value");  // unmatched: nothing
  EXPECT_EQ(all.size(), 2u);

  // Removal by key, then of everything the observer registered.
  counter.removeObserver(&tagA, "value");
  counter.removeObserver(&tagC);
  // Four registrations less one of tagA and two of tagC leaves that of tagB.
  EXPECT_EQ(counter.observationCount(), 1u);
  counter.set(8);
  EXPECT_EQ(all.size(), 2u);
  // Two notices from set(5) and two from the nested change; set(8) adds none.
  EXPECT_EQ(withPrior.size(), 4u);
  EXPECT_EQ(onlyNew.back().newValue, Value(8));
}

TEST(KeyValueObservingTest, AnObserverRemovedDuringANoticeIsNotCalledByIt) {
  Counter counter;
  int first = 0, second = 0, calls = 0;
  counter.addObserver(&first, "value", ns::KeyValueObservingOptionNew,
                      [&](const std::string&, const KeyValueChange&) {
                        ++calls;
                        // The first observer is called first because it was registered first, so
                        // the second is dropped from a notice already under way.
                        counter.removeObserver(&second);
                      });
  counter.addObserver(&second, "value", ns::KeyValueObservingOptionNew,
                      [&](const std::string&, const KeyValueChange&) { ADD_FAILURE(); });
  counter.set(1);
  EXPECT_EQ(calls, 1);
}

TEST(KeyValueObservingTest, OperationsAnnounceTheirStateChangesOnce) {
  auto operation = ns::BlockOperation::create([] {});
  std::vector<std::string> seen;
  int tag = 0;
  for (const char* key : {"isExecuting", "isFinished", "isCancelled"})
    operation->addObserver(
        &tag, key, ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionNew,
        [&](const std::string& k, const KeyValueChange& c) {
          seen.push_back(k + ":" + c.oldValue.stringValue() + ">" + c.newValue.stringValue());
        });
  operation->start();
  operation->start();  // no second run, no notice
  EXPECT_EQ(seen,
            (std::vector<std::string>{"isExecuting:0>1", "isExecuting:1>0", "isFinished:0>1"}));

  seen.clear();
  auto cancelled = ns::BlockOperation::create([] {});
  cancelled->addObserver(&tag, "isCancelled", ns::KeyValueObservingOptionNew,
                         [&](const std::string& k, const KeyValueChange& c) {
                           seen.push_back(k + ">" + c.newValue.stringValue());
                         });
  // Records the bare key, so any execution of the cancelled operation would show up as an extra
  // entry.
  cancelled->addObserver(&tag, "isExecuting", ns::KeyValueObservingOptionNew,
                         [&](const std::string& k, const KeyValueChange&) { seen.push_back(k); });
  cancelled->cancel();
  cancelled->cancel();
  cancelled->start();  // finishes without executing
  EXPECT_EQ(seen, (std::vector<std::string>{"isCancelled>1"}));
}

}  // namespace
