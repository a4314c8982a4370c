// The one string helper of the platform SDK that needs the login session: the query a platform web
// page is opened with. It sits above the session state, so it lives here rather than with the
// other helpers of the same family in the UI kit.
#pragma once

#include <string>

namespace URLEncode {

// "?gid=…&gameid=…&sid=…&username=…&logintime=…&sign=…&device=ios" from the kept session and the
// current wall-clock time, signed with the MD5 of the user name, the fixed web key and the time.
// Values go in as they are kept ("(null)" for a missing one), unescaped.
std::string getWebViewURLArgument();

}  // namespace URLEncode
