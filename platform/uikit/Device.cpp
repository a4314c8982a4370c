/*
 * Identity queries read the current device profile on each call, so they follow whichever profile
 * is current then. Orientation, the request log and the click count instead live in one shared
 * object for the life of the process, until reset() puts them back.
 */
#include "platform/uikit/Device.h"

#include "platform/device/DeviceProfile.h"
#include "platform/uikit/UiNotifications.h"

namespace ui {

std::shared_ptr<Device> Device::currentDevice() {
  static auto* device = new std::shared_ptr<Device>(std::make_shared<Device>());  // never destroyed
  return *device;
}

std::string Device::systemName() const { return dev::DeviceProfile::current()->systemName; }
std::string Device::systemVersion() const { return dev::DeviceProfile::current()->systemVersion; }
std::string Device::model() const { return dev::DeviceProfile::current()->model; }
std::string Device::name() const { return dev::DeviceProfile::current()->name; }

UserInterfaceIdiom Device::userInterfaceIdiom() const {
  return static_cast<UserInterfaceIdiom>(static_cast<int>(dev::DeviceProfile::current()->userInterfaceIdiom));
}

std::optional<std::string> Device::identifierForVendor() const {
  return dev::DeviceProfile::current()->identifierForVendor;
}

void Device::setOrientation(DeviceOrientation o) {
  // Logged before the comparison, so a repeated request is still recorded although it posts
  // nothing.
  requested_.push_back(o);
  if (o == orientation_) return;
  orientation_ = o;
  // Observers already read the new orientation here.
  postNotification(DeviceOrientationDidChangeNotification, shared_from_this());
}

void Device::reset() {
  orientation_ = DeviceOrientation::Portrait;
  requested_.clear();
  clicks_ = 0;
}

}  // namespace ui
