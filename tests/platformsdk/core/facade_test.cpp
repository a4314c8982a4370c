/*
 * Checks the parts of the facade that need no platform server: turning the app's supported
 * orientations into a UIKit mask, and staying silent when no implementation is set.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Describe.h"
#include "platformsdk/core/TavikSDK.h"

namespace {

ns::Value list(std::initializer_list<const char*> entries) {
  ns::Array a;
  for (const char* e : entries) a.emplace_back(std::string(e));
  return ns::Value(std::move(a));
}

TEST(TavikSDKFacade, OrientationMaskFromSupportedOrientations) {
  // Portrait is bit value 2 and the two landscape sides are 8 and 16, so either side alone already
  // gives 24 and portrait with a side gives 26. Upside-down counts as plain portrait. An empty
  // list, nil or a value that is not an array falls back to landscape, 24.
  struct Case {
    ns::Value orientations;
    unsigned long mask;
  } cases[] = {
      {list({"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}), 26},
      {list({"UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationPortrait"}), 26},
      {list({"UIInterfaceOrientationPortrait"}), 2},
      {list({"UIInterfaceOrientationPortraitUpsideDown"}), 2},
      {list({"UIInterfaceOrientationLandscapeLeft"}), 24},
      {list({}), 24},
      {ns::Value(), 24},
      {ns::Value(std::string("UIInterfaceOrientationPortrait")), 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TavikSDK::orientationMask(c.orientations), c.mask) << ns::describe(c.orientations);
  }
}

TEST(TavikSDKFacade, CallsWithoutImplementationDoNothing) {
  // Other tests may have set one, so it is removed explicitly. The callbacks are then dropped, not
  // called with a failure.
  TavikSDK::setImplementation(nullptr);
  bool called = false;
  TavikSDK::loadLoginViewResultSuccess(
      [&](auto&, auto&, auto&, auto&) { called = true; }, [&](int64_t, auto&) { called = true; });
  TavikSDK::SetUserInfoDataWithRoleId("1", "n", "2", "3", "z", "", [&](unsigned long) {
    called = true;
  });
  EXPECT_FALSE(called);
}

}  // namespace
