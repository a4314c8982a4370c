// A fresh app home and device home for one test, made current while the object lives and removed
// with everything in them afterwards. "Reinstall" gives a new app home on the same device; a second
// app on the same device gets its own app home. Not for production start-up: the app chooses its
// homes itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ns {
class AppHome;
}
namespace dev {
class DeviceHome;
}

namespace h5test {

class TestHomes {
 public:
  // Makes both homes under a new temporary folder and makes them current; pasteboard objects of
  // earlier homes are forgotten.
  TestHomes();
  // Leaves no current homes behind, puts the device profile, the interface list and the
  // pasteboards back to their defaults, and removes the folder; again when the program ends,
  // after the web engine's processes, which may still write there.
  ~TestHomes();
  TestHomes(const TestHomes&) = delete;
  TestHomes& operator=(const TestHomes&) = delete;

  std::shared_ptr<ns::AppHome> app() const { return app_; }
  std::shared_ptr<dev::DeviceHome> device() const { return device_; }
  // The temporary folder holding every home of this object.
  const std::string& root() const { return root_; }

  // The app is deleted and installed again: its old home is removed, a new empty one becomes
  // current; the device home (keychain, named pasteboards) stays.
  std::shared_ptr<ns::AppHome> reinstall();
  // Another app on the same device: a new app home, not made current (see `use`).
  std::shared_ptr<ns::AppHome> secondApp();
  // Makes `home` the current app home.
  void use(const std::shared_ptr<ns::AppHome>& home);

 private:
  std::shared_ptr<ns::AppHome> newAppHome();

  std::string root_;
  int appCount_ = 0;
  std::shared_ptr<ns::AppHome> app_;
  std::shared_ptr<dev::DeviceHome> device_;
};

}  // namespace h5test
