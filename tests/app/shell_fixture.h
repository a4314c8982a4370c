// The shipped program installed as a user installs it, for tests that start it as a process: a
// temporary folder with the program and its bundle beside it, the bundle's Deployment.json naming
// the loopback servers of the test, and the environment that keeps its data in that folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/ZUGameWebViewController.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "testing/FakeGameServer.h"
#include "testing/FakePlatformServer.h"
#include "testing/FakeServer.h"

namespace h5shelltest {

namespace fs = std::filesystem;

class ShellFolder : public ::testing::Test {
 protected:
  ShellFolder() {
    std::string pattern = (fs::temp_directory_path() / "h5shell-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder = pattern;
    fs::create_directories(folder / "tmp");
  }
  ~ShellFolder() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Lays the app out as it is installed, the program with its bundle beside it, the bundle's
  // Deployment.json replaced by `deployment` (left out when nullopt). Returns the program.
  std::string install(const std::optional<std::string>& deployment) {
    const fs::path app = folder / "app";
    fs::remove_all(app);
    fs::create_directories(app);
    std::error_code linked;
    fs::create_hard_link(H5SHELL, app / "h5shell", linked);
    if (linked) fs::copy_file(H5SHELL, app / "h5shell");
    fs::copy(H5_RESOURCES_DIR, app / "resources", fs::copy_options::recursive);
    fs::remove(app / "resources" / "Deployment.json");
    if (deployment) std::ofstream(app / "resources" / "Deployment.json") << *deployment;
    return (app / "h5shell").string();
  }

  // Its temporary folder and its data folder (the app home and the device home) in ours.
  std::vector<std::string> environment() const {
    return {"TMPDIR=" + (folder / "tmp").string(), "XDG_DATA_HOME=" + (folder / "data").string()};
  }

  // The app home of the shipped bundle under that data folder.
  fs::path appHome() const { return folder / "data" / "h5shell" / "com.vezover2.game"; }

  fs::path folder;
};

inline std::string deploymentOf(const std::string& page, const std::string& game,
                                const std::string& platform) {
  return "{\"gamePage\": \"" + page + "\", \"gameServer\": \"" + game +
         "\", \"platformServer\": \"" + platform + "\"}";
}

// The loopback servers the app is installed against: the game page (answered with `page`), the
// game SDK server and the platform server.
struct Loopback {
  explicit Loopback(testkit::Reply page) {
    pages.route("GET", ZUGameWebViewController::kGamePagePath, std::move(page));
  }
  std::string deployment() const {
    return deploymentOf(pages.url(ZUGameWebViewController::kGamePagePath), game.apiBase(),
                        platform.apiBase());
  }
  testkit::FakeServer pages;
  testkit::FakeGameServer game;
  testkit::FakePlatformServer platform{DecodeGzipBase64::getArray()};
};

}  // namespace h5shelltest
