/*
 * Checks how a progress object turns unit counts into a fraction and flags, and how observers and
 * the cancellation handler are called as the counts change. Both tests work synchronously: a
 * setter or cancel has made its calls by the time it returns.
 */
#include "platform/foundation/Progress.h"

#include <gtest/gtest.h>

namespace {

TEST(Progress, FractionFromUnitCounts) {
  struct Case {
    std::int64_t total, completed;
    double fraction;
    bool indeterminate, finished;
  } cases[] = {
      {-1, 0, 0, true, false},   {0, 0, 0, true, false},    {200, 0, 0, false, false},
      {200, 50, 0.25, false, false}, {200, 200, 1, false, true}, {100, -1, 0, true, false},
  };
  for (const auto& c : cases) {
    ns::Progress progress(c.total);
    progress.setCompletedUnitCount(c.completed);
    EXPECT_DOUBLE_EQ(progress.fractionCompleted(), c.fraction) << c.total << "/" << c.completed;
    EXPECT_EQ(progress.isIndeterminate(), c.indeterminate) << c.total << "/" << c.completed;
    EXPECT_EQ(progress.isFinished(), c.finished) << c.total << "/" << c.completed;
  }
}

TEST(Progress, ObserversSeeChangesAndCancelRunsTheHandlerOnce) {
  auto progress = ns::Progress::create(10);
  std::vector<double> fractions;
  auto id = progress->addObserver([&](const ns::Progress& p) {
    fractions.push_back(p.fractionCompleted());
  });
  progress->setCompletedUnitCount(5);
  progress->setCompletedUnitCount(5);  // no change, no call
  // Changing the total notifies as well: 5 of 20 gives 0.25.
  progress->setTotalUnitCount(20);
  EXPECT_EQ(fractions, (std::vector<double>{0.5, 0.25}));

  int handled = 0;
  progress->setCancellationHandler([&] { ++handled; });
  progress->cancel();
  progress->cancel();
  EXPECT_TRUE(progress->isCancelled());
  EXPECT_EQ(handled, 1);
  // The first cancel makes the third observer call; the repeated cancel adds neither a call nor a
  // handler run.
  EXPECT_EQ(fractions.size(), 3u);

  progress->removeObserver(id);
  progress->setCompletedUnitCount(20);
  EXPECT_EQ(fractions.size(), 3u);
}

}  // namespace
