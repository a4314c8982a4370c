/*
 * Writes the addresses and keys of one local world into the application's shared settings, which
 * nothing here puts back afterwards.
 */
#include "tools/h5run/LocalWorldLink.h"

#include "gamesdk/SDataCenter.h"
#include "paylane/pay/APayNetwork.h"
#include "paylane/pay/envelope/APaySecurity.h"
#include "paylane/security/ASSSettingModel.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/TQApi.h"

namespace localrun {

void connect(testkit::LocalWorld& world) {
  // The demo run sets this address again after connect(), so that a --game-server option wins; the
  // other order would lose it.
  SDataCenter::getInstance()->setApiURL(0, world.apiBase());
  TQApi::setApiBase(world.platformApiBase());
  DecodeGzipBase64::setKeyTable(testkit::LocalWorld::platformKeyTable());
  // The bundle's configuration names the deployment's gateway; the world's listens elsewhere.
  APayNetwork::setGatewayBaseUrl(world.paymentGateway().baseUrl());
  APayNetwork::setLogBaseUrl(world.paymentGateway().baseUrl());
  APaySecurity::sharedSecurity()->savePublicKey(world.paymentGateway().publicKeyText());
  // One RPC gateway stands behind all three addresses.
  const std::string rpc = world.rpcGateway().url();
  ASSCommon::setGatewayURLs(rpc, rpc, rpc);
}

}  // namespace localrun
