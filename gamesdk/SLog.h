// The game SDK's log lines: "DAZIV:<message>". SLog always writes; SDebugLog only while the debug
// flag of SDataCenter is set. Callers build the message (ns::format).
#pragma once

#include <string_view>

void SLog(std::string_view message);
void SDebugLog(std::string_view message);
