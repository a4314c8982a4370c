// Shared by the loader tests: the test root trusted as the system store, and small helpers.
#pragma once

#include <string>

#include "platform/foundation/Data.h"
#include "platform/security/Trust.h"
#include "testing/TestPki.h"

namespace nettest {

// Trusts the test root for the whole test program (as if it were in the system store).
inline void trustTestRoot() {
  auto root = sec::Certificate::createWithData(testkit::TestPki::shared().root.der());
  sec::Trust::setSystemAnchorsForTesting(std::vector<sec::CertificatePtr>{root});
}

inline std::string text(const ns::Data& d) { return ns::stringFromData(d); }

// A body of `size` bytes with a pattern that shows reordering or loss.
inline std::string patterned(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return s;
}

}  // namespace nettest
