// The wire traffic of a local world as one readable text, for golden comparisons: each loopback
// server's requests in the order it received them (sorted for the game SDK server, whose role
// report and first order may cross, and for the payment SDKs' servers, which are sent to from
// several threads at once), one line each (method, path, and the fields
// sent, sorted by name), with everything a run chooses for itself normalised: ports, times,
// random order numbers, identifiers, signatures and keys. Two runs of the same road give the same
// text byte for byte.
#pragma once

#include <string>

namespace testkit {

class LocalWorld;

std::string wireTranscript(LocalWorld& world);

// A field's value with what changes from run to run replaced by a placeholder ("<time>",
// "<hex>", "<id>", "<port>", ...); exposed for tests of the normalising itself.
std::string normaliseWireValue(const std::string& name, const std::string& value);

}  // namespace testkit
