/*
 * Produces the device's token result, from the stored report when it is still good and from a new
 * gateway report otherwise. init packs its arguments and queues a run on a serial queue; the run
 * collects device data, may report it, stores the answer and then calls back. The getters answer
 * at once from cached state and never wait for a run. The cached model, previous id, random id and
 * last report time share modelMutex_, while the instance and the tid source have locks of their
 * own.
 */
#include "paylane/security/ASSSecurityManager.h"

#include <chrono>

#include "paylane/identity/DVCDevice.h"
#include "paylane/security/ASSCommonUtils.h"
#include "paylane/security/ASSLogger.h"
#include "paylane/security/ASSNetworkCoordinator.h"
#include "paylane/security/ASSSettingModel.h"
#include "paylane/security/ASSStaticInfoCollector.h"
#include "paylane/security/ASSStorageAccesser.h"
#include "paylane/security/ASSUmidTokenCollector.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/ProcessWide.h"

namespace {

std::mutex gInstanceMutex;
// Lives for the process: threads still read it while the process exits.
std::shared_ptr<ASSSecurityManager>& gInstance =
    ns::processWide<std::shared_ptr<ASSSecurityManager>>();

std::mutex gTidMutex;
std::function<std::optional<std::string>()>& gTidSource =
    ns::processWide<std::function<std::optional<std::string>()>>();

// Wall-clock seconds since the epoch. The value can jump backwards when the device clock is
// changed, which checkIfTodayFirst allows for.
double nowSeconds() {
  return std::chrono::duration<double>(ns::Clock::current()->wallNow().time_since_epoch()).count();
}

std::string stringArgument(const ns::Value& parameters, const char* key) {
  return ASSCommonUtils::getValueFromDictionary(parameters, key, ns::Value(std::string()))
      .stringValue();
}

// A stored result whose token id or token is not text (foreign or damaged data) counts as no
// stored result: the next run reports again and the answers fall back meanwhile.
std::shared_ptr<ASSStorageModel> usableModel(std::shared_ptr<ASSStorageModel> model) {
  if (!model || !model->pldid || !model->localToken) return nullptr;
  return model;
}

}  // namespace

std::shared_ptr<ASSSecurityManager> ASSSecurityManager::sharedInstance() {
  // The lock stays held through construction and both settings calls, so a second thread cannot
  // get the instance before the settings are initialised. Nothing called in here may ask for
  // sharedInstance again, since the mutex is not recursive.
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) {
    gInstance = std::make_shared<ASSSecurityManager>();
    ASSSettingModel::initializeSettings();
    ASSApplistModel::initializeSettings();
  }
  return gInstance;
}

void ASSSecurityManager::resetSharedInstanceForTesting() {
  std::shared_ptr<ASSSecurityManager> old;
  {
    std::lock_guard lock(gInstanceMutex);
    old = std::move(gInstance);
  }
  // The wait happens after the instance lock is released and before the settings are cleared,
  // because a run still in progress may update those settings.
  if (old) old->asyncTaskQueue_->waitUntilAllOperationsAreFinished();
  ASSSettingModel::clearSetting();
  ASSApplistModel::clearSetting();
}

ASSSecurityManager::ASSSecurityManager()
    : asyncTaskQueue_(ns::OperationQueue::create("ASSSecurityManager")) {
  // One run at a time: if two runs are queued together, the second finds the model the first has
  // cached and can reuse it instead of reporting again.
  asyncTaskQueue_->setMaxConcurrentOperationCount(1);
  loadStoredState();
}

void ASSSecurityManager::loadStoredState() {
  // Storage is read before the lock is taken, so readers are not held up by it, and the four
  // fields are then replaced in one step.
  auto model = usableModel(ASSStorageAccesser::loadStorageModelFromKeychain());
  auto previous = ASSStorageAccesser::loadPreviousPldid();
  auto ic4 = ASSStorageAccesser::getRandomizedID();
  auto lastLogin = ASSStorageAccesser::loadLastLoginTime();
  std::lock_guard lock(modelMutex_);
  modelCache_ = std::move(model);
  prevPldid_ = std::move(previous);
  randomIC4_ = std::move(ic4);
  lastLoginTime_ = std::move(lastLogin);
}

// Rereads storage instead of emptying the cache, so a saved result is still there afterwards.
void ASSSecurityManager::resetCache() {
  loadStoredState();
  ASSSettingModel::clearSetting();
  ASSApplistModel::clearSetting();
}

std::optional<std::string> ASSSecurityManager::prevPldid() const {
  std::lock_guard lock(modelMutex_);
  return prevPldid_;
}

std::string ASSSecurityManager::randomIC4() const {
  std::lock_guard lock(modelMutex_);
  return randomIC4_;
}

std::optional<std::string> ASSSecurityManager::lastLoginTime() const {
  std::lock_guard lock(modelMutex_);
  return lastLoginTime_;
}

// Never waits. Without a usable model it queues a run and answers with the previous id, or the
// random one if there is none; once that run has succeeded, later calls return the reported id.
std::optional<std::string> ASSSecurityManager::getPldidResult(const ns::Value& parameters) {
  if (auto model = modelCache()) return model->pldid;
  std::string tid = stringArgument(parameters, "tid");
  if (ASSCommonUtils::isBlankString(tid)) tid = ASSCommonUtils::getValueFromProperty(getTid());
  init(0, ns::Value(ns::Dictionary{{"tid", tid}}), nullptr);
  auto previous = prevPldid();
  return previous ? *previous : randomIC4();
}

// Hands out the shared model, not a copy. The lock covers only the pointer, so a cached model must
// be replaced through setModelCache and not edited in place.
std::shared_ptr<ASSStorageModel> ASSSecurityManager::modelCache() const {
  std::lock_guard lock(modelMutex_);
  return modelCache_;
}

void ASSSecurityManager::setModelCache(std::shared_ptr<ASSStorageModel> model) {
  std::lock_guard lock(modelMutex_);
  modelCache_ = std::move(model);
}

void ASSSecurityManager::setTidSource(std::function<std::optional<std::string>()> source) {
  std::lock_guard lock(gTidMutex);
  gTidSource = std::move(source);
}

std::optional<std::string> ASSSecurityManager::getTid() {
  std::function<std::optional<std::string>()> source;
  {
    std::lock_guard lock(gTidMutex);
    // The source is copied and then called outside the lock, so it may take its time or even call
    // setTidSource without a deadlock.
    source = gTidSource;
  }
  return source ? source() : std::nullopt;
}

std::string ASSSecurityManager::getDvcid() { return DVCDevice::dvcid(); }

void ASSSecurityManager::saveTrustData(const std::optional<std::string>& data) {
  ASSStorageAccesser::saveTrustData(data);
}

std::optional<std::string> ASSSecurityManager::loadTrustData() {
  return ASSStorageAccesser::loadTrustData();
}

void ASSSecurityManager::init(std::int32_t mode, const ns::Value& parameters,
                              ASSTokenCallback callback) {
  auto argument = std::make_shared<ASSInputArgument>();
  argument->envMode = mode;
  argument->userid = stringArgument(parameters, "userid");
  argument->tid = stringArgument(parameters, "tid");
  if (ASSCommonUtils::isBlankString(argument->tid)) {
    argument->tid = ASSCommonUtils::getValueFromProperty(getTid());
  }
  argument->callback = std::move(callback);
  enqueue(std::move(argument));
}

void ASSSecurityManager::init(std::int32_t mode, const std::optional<std::string>& dvcid,
                              const std::optional<std::string>& tid, ASSTokenCallback callback) {
  auto argument = std::make_shared<ASSInputArgument>();
  argument->envMode = mode;
  argument->dvcid = dvcid;
  // Relies on isBlankString counting an absent tid as blank; that is what keeps the dereference
  // from touching an empty optional.
  argument->tid =
      ASSCommonUtils::isBlankString(tid) ? ASSCommonUtils::getValueFromProperty(getTid()) : *tid;
  argument->callback = std::move(callback);
  enqueue(std::move(argument));
}

void ASSSecurityManager::enqueue(std::shared_ptr<ASSInputArgument> argument) {
  // The block holds a strong reference, so the manager lives until its queued runs are done.
  // shared_from_this requires the manager to be owned by a shared_ptr.
  asyncTaskQueue_->addOperationWithBlock(
      [self = shared_from_this(), argument] { self->initializeSecuritySDKTask(argument); });
}

void ASSSecurityManager::initializeSecuritySDKTask(
    const std::shared_ptr<ASSInputArgument>& argument) {
  const std::optional<std::string> umid =
      ASSUmidTokenCollector::initAsyncUmidToken(argument->envMode);
  std::shared_ptr<ASSStorageModel> answer = modelCache();
  // On the blackout days a stored result is handed back untouched.
  if (!answer || !checkDate()) {
    // Has to come before getPldidToken, which leads to the exchange that reads the gateway address
    // from ASSCommon.
    ASSCommon::setupEnvironmentMode(argument->envMode);
    const ns::Dictionary args{{"dvcid", ASSCommonUtils::getValueFromProperty(getDvcid())},
                              {"tid", argument->tid},
                              {"umidtoken", ASSCommonUtils::getValueFromProperty(umid)},
                              {"userid", argument->userid}};
    answer = getPldidToken(args);
  }
  auto result = std::make_shared<ASSTokenResult>();
  // The answer is not null here: it is either the cached model or the result of getPldidToken,
  // which sets one in each of its branches.
  result->vkeyid = answer->pldid;
  result->vkeyidToken = answer->localToken;
  result->umidToken = ASSUmidTokenCollector::getSyncUmid();
  result->clientKey = randomIC4();
  // Runs on the manager's serial queue, so a slow callback delays later runs, and one that waits
  // for another run would never return.
  if (argument->callback) argument->callback(result);
}

std::shared_ptr<ASSStorageModel> ASSSecurityManager::getPldidToken(const ns::Value& args) {
  ASSLogger::sharedInstance()->initializeWithArgs(args);
  ASSStaticInfoCollector collector;
  collector.generateStaticInfo(args);
  const std::string ic4 = randomIC4();
  const std::optional<std::string> previous = prevPldid();
  collector.updateIC4(ic4);
  // The hash is taken after the static data and random id are in, but before the dynamic data and
  // user id, so those two updates cannot change it and force a new report.
  const std::string hash = collector.getCurrentStaticInfoHash();
  collector.updateDynamicInfo();
  collector.updateUserID(stringArgument(args, "userid"));

  std::shared_ptr<ASSStorageModel> answer;
  const std::shared_ptr<ASSStorageModel> cached = modelCache();
  // Reuse needs all three: a cached model, an unchanged hash and a last report no more than 86400
  // seconds old.
  if (cached && cached->staticInfoHash == hash && !checkIfTodayFirst()) {
    answer = cached;
  } else {
    std::shared_ptr<ASSStorageModel> toSend = cached;
    // A first report carries the previous id, if one was kept, and an empty token. This object is
    // only sent; it is not cached.
    if (!toSend) {
      toSend = std::make_shared<ASSStorageModel>();
      toSend->pldid = previous.value_or("");
      toSend->localToken = "";
    }
    const ns::Value outcome = ASSNetworkCoordinator::updateStaticInfo(collector, args, toSend);
    if (verifyNetworkResult(outcome)) {
      // The hash is stored with the answer so that the next run can compare against it. The model,
      // the time and the settings change only on this path, so after a failed report the next run
      // finds the report still due.
      answer = ASSStorageModel::storageModelWithResponse(outcome, hash);
      ASSStorageAccesser::saveStorageModel(answer);
      setModelCache(answer);
      // Kept as text with six decimals, for example "1700000000.500000", and turned back into a
      // number by checkIfTodayFirst.
      const std::string now = ns::format("%f", nowSeconds());
      ASSStorageAccesser::saveCurrentLoginTime(now);
      {
        std::lock_guard lock(modelMutex_);
        lastLoginTime_ = now;
      }
      ASSSettingAccesser::updateSettingModel(outcome);
    } else if (cached) {
      answer = cached;
    } else {
      answer = std::make_shared<ASSStorageModel>();
      // This fallback is neither saved nor cached, so the next run tries to report again.
      answer->pldid = previous ? *previous : ic4;
      answer->localToken = "";
    }
  }
  // Read after updateSettingModel, so settings changed by this run's answer already count. It is
  // also reached when the cached model was reused.
  if (ASSSettingModel::getLogUploadSwitch()) ASSLogger::sharedInstance()->uploadLog();
  return answer;
}

// An explicit success of 0 fails at once; a missing success entry leaves the decision to the other
// two. Token and pldid must both be non-blank text, so {"success": 1, "pldid": "a"} is rejected.
bool ASSSecurityManager::verifyNetworkResult(const ns::Value& outcome) {
  const ns::Value& success = outcome["success"];
  if (!success.isNil() && success.isEqual(ns::Value(0))) return false;
  auto text = [&outcome](const char* key) -> std::optional<std::string> {
    if (const std::string* s = outcome[key].asString()) return *s;
    return std::nullopt;
  };
  return !ASSCommonUtils::isBlankString(text("token")) &&
         !ASSCommonUtils::isBlankString(text("pldid"));
}

// The year is left out of the pattern, so the four days recur annually.
bool ASSSecurityManager::checkDate() const {
  ns::DateFormatter formatter("MM-dd");
  const std::string day = formatter.stringFromDate(ns::Date(nowSeconds()));
  return day == "11-10" || day == "11-11" || day == "12-11" || day == "12-12";
}

// Measures a rolling 24 hours, not a calendar day: a report at 23:00 followed by a run at 01:00
// gives 7200 seconds and false. Exactly 86400 is still false. No recorded time, or one in the
// future after the clock was set back, gives true.
bool ASSSecurityManager::checkIfTodayFirst() const {
  const std::optional<std::string> last = lastLoginTime();
  if (ASSCommonUtils::isBlankString(last)) return true;
  const double elapsed = nowSeconds() - ns::Value(*last).doubleValue();
  return elapsed < 0 || elapsed > 86400;
}

void ASSSecurityManager::updatePldidAndToken(ASSTokenResult& result) const {
  // One lock covers both fields, so the id and token come from the same model. randomIC4_ is read
  // directly because randomIC4() would lock the same mutex again and deadlock.
  std::lock_guard lock(modelMutex_);
  if (modelCache_) {
    result.vkeyid = modelCache_->pldid;
    result.vkeyidToken = modelCache_->localToken;
  } else {
    result.vkeyid = prevPldid_ ? *prevPldid_ : randomIC4_;
    result.vkeyidToken = "";
  }
}

// Answers from the current state without queueing a run, so before the first successful report it
// gives the fallback id with an empty token.
std::shared_ptr<ASSTokenResult> ASSSecurityManager::getTokenResult() const {
  auto result = std::make_shared<ASSTokenResult>();
  result->umidToken = ASSUmidTokenCollector::getSyncUmid();
  updatePldidAndToken(*result);
  result->clientKey = randomIC4();
  return result;
}
