// The process entry of the application: runs it with the application delegate made by its class
// name, as the platform's entry does. The app runs against the addresses it ships with: its
// bundle (the "resources" folder beside the program) and the deployment's server addresses. The
// headless demo run against loopback stand-ins of the servers is a separate program (tools/h5run).
#include <cstdio>
#include <string>

#include "app/AppDelegate.h"
#include "platform/foundation/Exception.h"
#include "platform/uikit/Application.h"

int main(int argc, char** argv) {
  try {
    std::string delegateName = AppDelegate().className();
    return ui::ApplicationMain(argc, argv, delegateName);
  } catch (const ns::Exception& e) {
    // Starting without a display, say: a plain message instead of an abort.
    std::fprintf(stderr, "h5shell: %s: %s\n", e.name().c_str(), e.reason().c_str());
    return 1;
  }
}
