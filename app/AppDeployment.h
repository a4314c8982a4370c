// The addresses the shipped app runs against, from "Deployment.json" at the top of its main
// bundle: the game page ("gamePage"), the game SDK server of the app's market ("gameServer") and
// the platform server's API base ("platformServer"), each an http or https address with a host.
// The process entry reads them, checks that the servers answer and points the app at them before
// it starts; tools and tests that point the app elsewhere never read the file. The payment
// provider's gateway has its own file in its own bundle and is not read here.
#pragma once

#include <optional>
#include <string>

namespace ns {
class Bundle;
}

class AppDeployment {
 public:
  static constexpr const char* kFileName = "Deployment.json";

  std::string gamePage;
  std::string gameServer;      // ends with "/"
  std::string platformServer;  // ends with "/"

  // The bundle's addresses, or nullopt with *problem saying what is wrong (no file, a file that
  // is not a JSON object, a key missing, a value that is not an address the app can use), the
  // file named.
  static std::optional<AppDeployment> fromBundle(const ns::Bundle& bundle, std::string* problem);

  // Points the game page controller, the game SDK and the platform SDK at the addresses.
  void apply() const;

  // Why the server at `address` cannot be reached (no connection, no name, a time-out), or
  // nullopt when it answers at all, whatever its status.
  static std::optional<std::string> unreachable(const std::string& address);
};
