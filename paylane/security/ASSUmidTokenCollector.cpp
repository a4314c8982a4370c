/*
 * Starts an outside component and reads its token. Callers work on a copy of the component taken
 * under the lock, so the component's own functions run with the lock released. Starting and
 * reading are separate steps: the token is asked for after init whether init succeeded, failed or
 * ran out of time.
 */
#include "paylane/security/ASSUmidTokenCollector.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/ProcessWide.h"

namespace {

std::mutex gComponentMutex;
// Lives for the process: threads still read it while the process exits.
std::optional<ASSUmidComponent>& gComponent = ns::processWide<std::optional<ASSUmidComponent>>();

}  // namespace

std::optional<ASSUmidComponent> ASSUmidTokenCollector::component() {
  std::lock_guard lock(gComponentMutex);
  return gComponent;
}

void ASSUmidTokenCollector::setComponent(std::optional<ASSUmidComponent> component) {
  std::lock_guard lock(gComponentMutex);
  gComponent = std::move(component);
}

std::optional<std::string> ASSUmidTokenCollector::initAsyncUmidToken(std::int32_t mode) {
  auto dp = component();
  if (!dp) return std::nullopt;
  if (dp->initWithAppkey) getDpInitReflectionMethod(*dp, mode);
  return getSecurityTokenResult();
}

std::optional<std::string> ASSUmidTokenCollector::getSyncUmid() { return getSecurityTokenResult(); }

std::optional<std::string> ASSUmidTokenCollector::getSecurityTokenResult() {
  auto dp = component();
  if (!dp || !dp->getSecurityToken) return std::nullopt;
  return dp->getSecurityToken();
}

void ASSUmidTokenCollector::getDpInitReflectionMethod(const ASSUmidComponent& component,
                                                      std::int32_t mode) {
  // Mode 1 gives environment 1, modes 2 and 3 give 2, and any other mode stays at 0.
  std::int32_t environment = 0;
  if (mode == 1) environment = 1;
  if (mode == 2 || mode == 3) environment = 2;
  // Shared with the handler, so one that answers after the 3 seconds still signals a live
  // semaphore.
  auto semaphore = std::make_shared<ns::DispatchSemaphore>(0);
  auto init = component.initWithAppkey;
  ns::DispatchQueue::global()->async([init, environment, semaphore] {
    init("", environment, ns::Value(),
         [semaphore](const std::optional<std::string>&, const ns::ErrorPtr&) {
           semaphore->signal();
         });
  });
  semaphore->wait(std::chrono::seconds(3));
}
