// URL schemes that only exist to reach a web view's delegate (page-to-native bridges, quit and
// return addresses). The web context knows them, so a navigation to one that a delegate lets
// through still never reaches the network: it ends as a cancelled load.
// Not for schemes that should load content.
#pragma once

#include <string>
#include <vector>

namespace wk {

// Adds a scheme (lower case) to every web context, current and future. Main thread only.
void registerCustomScheme(const std::string& scheme);
// The registered schemes, the built-in ones included.
std::vector<std::string> customSchemes();

}  // namespace wk
