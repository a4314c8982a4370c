// Fetches the install id from the provider's install-id service: a POST to
// <base><app>/get_aid/?auth[token]=…&type=dvcid&id=…&aid=…, answered by a short text that is
// scanned for its markers (isError, status, data with aid and action). The synchronous road
// blocks up to 5 s; the asynchronous one reports events to its delegate on the caller's run loop
// and reads the reply once it is complete. Not the freshness policy: see AidManager.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/net/UrlConnection.h"

class AidProtocolDelegate;

class AidRequester : public ns::UrlConnectionDelegate,
                     public std::enable_shared_from_this<AidRequester> {
 public:
  static constexpr double kSyncTimeout = 5;
  static constexpr double kAsyncTimeout = 30;

  // The service's base address, ending in "/". Tests point it at a loopback server.
  static void setServiceBaseUrl(std::string baseUrl);
  static std::string serviceBaseUrl();

  // The request address; every value is percent-escaped so that "+", "/" or "&" in the token or
  // the device id reach the service as they are.
  static std::string postUrl(const std::string& appName, const std::string& token,
                             const std::string& dvcid, const std::string& oldAid);
  // The id a reply gives: "" when it says the id is unknown (status 401 or 404 with an error),
  // the new id when data reports it new or changed, else the old id. nil when the reply cannot be
  // scanned (a marker without the "," that ends its value).
  static std::optional<std::string> aidFromJson(std::string_view reply, const std::string& oldAid);
  // YES when both exist and the second occurs in the first (an empty second never does).
  static bool isContainStr(const std::optional<std::string>& text,
                           const std::optional<std::string>& contained);

  // Sends, scans, stores the result for the app (even when it is the old id or "") and returns
  // it. A failed or unreadable exchange stores and returns the old id.
  std::string postRest(const std::string& appName, const std::string& token,
                       const std::string& dvcid, const std::string& oldAid);
  // Starts the request and reports 1000, or 1003 when it cannot start; later 1001 with the id
  // (stored) or 1002 with the old id.
  void postRestAsync(const std::string& appName, const std::string& token, const std::string& dvcid,
                     const std::string& oldAid,
                     const std::shared_ptr<AidProtocolDelegate>& delegate);

  // Connection events of the asynchronous road (on the caller's run loop).
  void connectionDidReceiveData(ns::UrlConnection& connection, const ns::Data& data) override;
  void connectionDidFinishLoading(ns::UrlConnection& connection) override;
  void connectionDidFailWithError(ns::UrlConnection& connection,
                                  const ns::ErrorPtr& error) override;

 private:
  std::shared_ptr<AidProtocolDelegate> mAidDelegate;
  std::string mOldAid;
  std::string mAppName;
  ns::Data mReceived;

  void fail(const std::string& description);
};
