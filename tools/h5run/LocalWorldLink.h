// Points the whole application at a local world: the game SDK server, the platform server (and
// the key table of its scrambled bodies), the payment gateway with its public key, and the
// security SDK's RPC gateway. Used by the demo run and the end-to-end tests; the shipped app
// never carries it.
#pragma once

#include "testing/LocalWorld.h"

namespace localrun {

void connect(testkit::LocalWorld& world);

}  // namespace localrun
