// The current device as the view layer reports it: system name and version, model, name, idiom
// and vendor identifier from the device profile, plus the orientation. Setting the orientation (the
// private setter some screens use to force portrait) is recorded and posts the orientation
// notification; nothing rotates. Input clicks are counted.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace ui {

enum class DeviceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3,
                               LandscapeRight = 4, FaceUp = 5, FaceDown = 6 };
enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };

inline constexpr const char* DeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

class Device : public ns::Object {
 public:
  static std::shared_ptr<Device> currentDevice();
  std::string className() const override { return "UIDevice"; }

  std::string systemName() const;
  std::string systemVersion() const;
  std::string model() const;
  std::string name() const;
  UserInterfaceIdiom userInterfaceIdiom() const;
  std::optional<std::string> identifierForVendor() const;

  DeviceOrientation orientation() const { return orientation_; }
  void setOrientation(DeviceOrientation o);
  // Every orientation asked for, in order (tests read the portrait forcing).
  const std::vector<DeviceOrientation>& requestedOrientations() const { return requested_; }

  void playInputClick() { ++clicks_; }
  int inputClicks() const { return clicks_; }

  // Tests: portrait, no requests, no clicks.
  void reset();

 private:
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
  std::vector<DeviceOrientation> requested_;
  int clicks_ = 0;
};

}  // namespace ui
