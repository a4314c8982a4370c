// The security SDK's token flow: one process-wide manager that runs token runs one at a time on
// its own queue (collect device data, hash it, report it to the gateway when there is no stored
// result, the data changed or a day passed, and keep the returned token id and token), and
// answers the current token at once on any thread. Not the collection (ASSStaticInfoCollector)
// nor the exchange (ASSNetworkCoordinator).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "paylane/security/ASSStorageModel.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"

class ASSTokenResult {
 public:
  std::optional<std::string> umidToken;
  std::optional<std::string> vkeyidToken;
  std::optional<std::string> vkeyid;
  std::optional<std::string> clientKey;
};

using ASSTokenCallback = std::function<void(const std::shared_ptr<ASSTokenResult>& result)>;

class ASSInputArgument {
 public:
  std::optional<std::string> dvcid;  // carried, not read by the run
  std::string tid;
  std::string userid;
  // 0 production, 2 test, 3 stable gateway; anything else production.
  std::int32_t envMode = 0;
  ASSTokenCallback callback;
};

class ASSSecurityManager : public std::enable_shared_from_this<ASSSecurityManager> {
 public:
  static std::shared_ptr<ASSSecurityManager> sharedInstance();
  // Tests: waits for the queued runs, forgets the instance and the in-memory switches, so the
  // next use starts as a new process would.
  static void resetSharedInstanceForTesting();

  // Reads the stored state once.
  ASSSecurityManager();

  // Queues one token run and returns at once. `parameters`: "tid" and "userid" strings.
  void init(std::int32_t mode, const ns::Value& parameters, ASSTokenCallback callback);
  void init(std::int32_t mode, const std::optional<std::string>& dvcid,
            const std::optional<std::string>& tid, ASSTokenCallback callback);
  // The current token, without waiting for any run.
  std::shared_ptr<ASSTokenResult> getTokenResult() const;

  // The stored token id when there is one; otherwise queues a token run for the dictionary's
  // "tid" and answers the previous installation's token id or the client id.
  std::optional<std::string> getPldidResult(const ns::Value& parameters);
  // Reads the stored state again as a new manager would, and forgets the switches and app list.
  void resetCache();

  static std::optional<std::string> getTid();
  static std::string getDvcid();
  void saveTrustData(const std::optional<std::string>& data);
  std::optional<std::string> loadTrustData();

  // Steps of a run (on the queue's thread).
  void initializeSecuritySDKTask(const std::shared_ptr<ASSInputArgument>& argument);
  bool checkDate() const;
  bool checkIfTodayFirst() const;
  std::shared_ptr<ASSStorageModel> getPldidToken(const ns::Value& args);
  static bool verifyNetworkResult(const ns::Value& outcome);
  void updatePldidAndToken(ASSTokenResult& result) const;

  const std::shared_ptr<ns::OperationQueue>& asyncTaskQueue() const { return asyncTaskQueue_; }
  std::shared_ptr<ASSStorageModel> modelCache() const;
  std::optional<std::string> prevPldid() const;
  std::string randomIC4() const;

  // Where a terminal id may come from (a class found by name, absent in this system).
  static void setTidSource(std::function<std::optional<std::string>()> source);

 private:
  void setModelCache(std::shared_ptr<ASSStorageModel> model);
  void enqueue(std::shared_ptr<ASSInputArgument> argument);
  void loadStoredState();
  std::optional<std::string> lastLoginTime() const;

  std::shared_ptr<ns::OperationQueue> asyncTaskQueue_;
  // Guards the stored state: runs write it on the queue's thread, resetCache on any thread, and
  // the token is read on the caller's thread.
  mutable std::mutex modelMutex_;
  std::shared_ptr<ASSStorageModel> modelCache_;
  std::optional<std::string> prevPldid_;
  std::string randomIC4_;
  std::optional<std::string> lastLoginTime_;
};
