// Builds and starts requests to the game SDK server: the address from the API base, the game's
// short name, the platform key and a path, plus the public parameters (device, app and channel
// values) in their fixed order. Class methods only; each returns the started request. Raises
// "request" when no platform plugin is registered. Not a transport (see SRequest).
#pragma once

#include <string>

#include "gamesdk/SDevice.h"
#include "gamesdk/SRequest.h"

class SPluginPlatform;

class SHttpUtils {
 public:
  // POST to a path, public parameters added.
  static SRequestPtr requestWithPath(const std::string& path, const ns::Dictionary& params,
                                     SRequestSuccess success, SRequestFailure failure);
  // POST to a full address, public parameters added.
  static SRequestPtr requestWithURL(const std::string& url, const ns::Dictionary& params,
                                    SRequestSuccess success, SRequestFailure failure);
  // requestWithHttpMethod:path:[params:]success:failure:[addPublicParams:]
  static SRequestPtr requestWithHttpMethodPath(unsigned long method, const std::string& path,
                                               const ns::Dictionary& params, SRequestSuccess success,
                                               SRequestFailure failure, bool addPublicParams = true);
  // requestWithHttpMethod:URL:[params:]success:failure:[addPublicParams:]
  static SRequestPtr requestWithHttpMethodURL(unsigned long method, const std::string& url,
                                              const ns::Dictionary& params, SRequestSuccess success,
                                              SRequestFailure failure, bool addPublicParams = true);

  // "<base><shortName>/<platformKey>/<path>".
  static std::string urlForPath(const std::string& path, SPluginPlatform& plugin);
  // Sets the public parameters into `params` in their order, reading the device values now.
  static void addPublicParams(ns::Dictionary& params, SPluginPlatform& plugin);
  // The same from device values taken earlier.
  static void addPublicParams(ns::Dictionary& params, SPluginPlatform& plugin,
                              const SDevice::Values& device);

 private:
  static std::shared_ptr<SPluginPlatform> platformPlugin();
};
