// Console lines of the view layer (the platform's warnings about misuse), written to the process
// log and also kept here for tests and failure messages.
#pragma once

#include <string>
#include <vector>

namespace ui {

void log(const std::string& line);
// The lines logged since the last clear (kept for tests and failure messages).
std::vector<std::string> loggedLines();
void clearLoggedLines();

}  // namespace ui
