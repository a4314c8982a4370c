/*
 * Collects error lines in one file per day and uploads the newest file that is not today's.
 * Writing and uploading are blocks on a queue that runs one at a time, so a file is not rewritten
 * while it is being sent. The time, identity text and bundle id are added when the block runs, not
 * when the caller logs. The identity text has its own mutex because callers may set it while the
 * queue reads it.
 */
#include "paylane/security/ASSLogger.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "paylane/rpc/DTRpcClient.h"
#include "paylane/rpc/DTRpcConfig.h"
#include "paylane/rpc/DTRpcException.h"
#include "paylane/rpc/DTRpcMethod.h"
#include "paylane/security/ASSCommonUtils.h"
#include "paylane/security/ASSSettingModel.h"
#include "paylane/security/PlnSecXDeviceInfoMXXTIY.h"
#include "paylane/security/PlnSecXLocalStorage.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/Utf16.h"

namespace {

// 50 KiB, the limit for one day's file.
constexpr std::size_t kMaxLogSize = 51200;
constexpr const char* kOperationType = "paylane.security.errorLog.collect";

ns::Date nowDate() {
  const auto wall = ns::Clock::current()->wallNow().time_since_epoch();
  return ns::Date(std::chrono::duration<double>(wall).count());
}

std::optional<ns::Data> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return ns::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::shared_ptr<ASSLogger> ASSLogger::sharedInstance() {
  // Lives for the process: token runs still going while the process ends use it from their queue.
  static const auto* instance = new std::shared_ptr<ASSLogger>(std::make_shared<ASSLogger>());
  return *instance;
}

ASSLogger::ASSLogger() : queue_(ns::OperationQueue::create("ASSLogger")) {
  queue_->setMaxConcurrentOperationCount(1);
}

std::optional<std::string> ASSLogger::loggerInfo() const {
  std::lock_guard lock(mutex_);
  return loggerInfo_;
}

void ASSLogger::initializeWithArgs(const ns::Value& args) {
  auto member = [&args](const char* key) {
    const std::string* s = args.objectForKey(key).asString();
    return limitedLengthString(s ? *s : std::string());
  };
  // Members that are missing or not strings become empty, so the comma is there even when both are
  // absent. The text is built before locking, and the lock covers only the assignment.
  std::string info = member("tid") + "," + member("dvcid");
  std::lock_guard lock(mutex_);
  loggerInfo_ = std::move(info);
}

std::string ASSLogger::limitedLengthString(const std::string& string) {
  // Counts UTF-16 units, so a character outside the basic plane uses two of the 20.
  if (ns::utf16::length(string) <= 20) return string;
  return ns::utf16::substring(string, 0, 20);
}

void ASSLogger::addLogWithMessage(const std::string& message) {
  // The block holds a bare this, which suits the shared instance because it is never destroyed.
  // Any other logger would have to outlive its queued blocks.
  queue_->addOperationWithBlock([this, message] { internal_addLog(message); });
}

void ASSLogger::internal_addLog(const std::string& message) {
  addLogWithMessage(message, getCurrentFileName(nowDate()));
}

std::string ASSLogger::getCurrentFileName(ns::Date date) {
  // Year, month and day at fixed width make name order equal date order, which
  // uploadLogCertified() relies on.
  ns::DateFormatter formatter("yyyyMMdd");
  return "ASSErrorLog" + formatter.stringFromDate(date) + ".log";
}

std::optional<std::string> ASSLogger::logFolder() {
  auto home = ns::AppHome::current();
  if (!home) return std::nullopt;
  return home->library() + "/errorlog";
}

ns::Data ASSLogger::generateMessage(const std::string& message) const {
  ns::DateFormatter formatter("yyyyMMdHHmmss");
  auto bundle = ns::Bundle::mainBundle();
  const std::string bundleId = bundle ? bundle->bundleIdentifier().value_or("") : "";
  // A record ends in a semicolon without a line break. Until initializeWithArgs() has run, the
  // identity field reads "(null)".
  const std::string line = formatter.stringFromDate(nowDate()) + "," + message + "," +
                           loggerInfo().value_or("(null)") + "," + bundleId + ";";
  return ns::Data(line.begin(), line.end());
}

void ASSLogger::addLogWithMessage(const std::string& message, const std::string& fileName) {
  const ns::Data line = generateMessage(message);
  auto folder = logFolder();
  if (!folder) return;
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  const std::string path = *folder + "/" + fileName;
  // What a process killed while writing this file left beside it.
  ns::FileManager::defaultManager().removeAbandonedTemporaryFiles(path);
  // Creates an empty file for the day's first line, so that the size query and the read below
  // succeed.
  if (!std::filesystem::exists(path, ec)) std::ofstream(path, std::ios::binary);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return;  // the line is dropped
  ns::Data content;
  // When the new line does not fit, content stays empty and the day's earlier lines are replaced.
  // With 51100 bytes stored, a 100-byte line is appended to reach exactly 51200, but a 150-byte
  // line starts the file afresh.
  if (size + line.size() <= kMaxLogSize) {
    auto existing = readFile(path);
    if (!existing) return;
    content = std::move(*existing);
  }
  content.insert(content.end(), line.begin(), line.end());
  ns::FileManager::defaultManager().writeToFile(path, content, true);
}

std::optional<std::string> ASSLogger::generateJsonMessage(const std::optional<std::string>& text) {
  ns::Dictionary object{{"type", ""}};
  if (text) object.setObject("error", *text);
  return ASSJsonWrapper::convertToJsonStringWithDictionary(object);
}

void ASSLogger::uploadLog() {
  // Checked on the caller's thread before anything is queued. With any status but 1 this call does
  // nothing, and the files wait for a later one.
  if (PlnSecXDeviceInfoMXXTIY::getReachabilityStatusForHost(ASSCommon::getServerHost()) != 1) return;
  queue_->addOperationWithBlock([this] { uploadLogCertified(); });
}

void ASSLogger::uploadLogCertified() {
  auto folder = logFolder();
  if (!folder) return;
  std::error_code ec;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(*folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (ns::text::hasPrefix(name, "ASSErrorLog")) names.push_back(std::move(name));
  }
  // A listing error ends the upload before anything is deleted, since a partial list could select
  // the wrong file.
  if (ec || names.empty()) return;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return ns::text::caseInsensitiveCompare(a, b) < 0;
  });
  const std::string today = getCurrentFileName(nowDate());
  const std::size_t n = names.size();
  std::size_t sendIndex;
  // Today's file may still grow, so it is left alone. With three files and the last one today's,
  // index 1 is sent and index 0 deleted; if the last is older, index 2 is sent and both others are
  // deleted. Today's file alone means nothing to do.
  if (names.back() != today) {
    sendIndex = n - 1;
  } else if (n < 2) {
    return;
  } else {
    sendIndex = n - 2;
  }
  for (std::size_t i = 0; i < sendIndex; ++i) {
    // Files older than the chosen one are dropped unsent, so each call uploads at most one file.
    std::filesystem::remove(*folder + "/" + names[i], ec);
  }
  const std::string path = *folder + "/" + names[sendIndex];
  auto bytes = readFile(path);
  if (!bytes) return;
  std::optional<std::string> text(std::in_place, bytes->begin(), bytes->end());
  // A file with invalid UTF-8 is still reported, but without the "error" member, and can then be
  // removed like the others.
  if (!ns::utf16::isValidUtf8(*text)) text.reset();
  auto json = generateJsonMessage(text);
  if (!json) return;
  // Without a confirmed upload the file stays and can be chosen again by a later call.
  if (ASSLogUpdater().updateLog(ASSCommonUtils::gzipAndBase64String(*json))) {
    std::filesystem::remove(path, ec);
  }
}

bool ASSLogUpdater::updateLog(const std::optional<std::string>& payload) {
  struct Shared {
    std::mutex mutex;
    ns::Value result;
  };
  // Shared ownership matters because the wait below can time out while the block is still running;
  // it then writes to memory it still owns.
  auto shared = std::make_shared<Shared>();
  auto semaphore = std::make_shared<ns::DispatchSemaphore>(0);
  ns::DispatchQueue::global()->async([shared, semaphore, payload] {
    auto& client = DTRpcClient::defaultClient();
    auto config = std::make_shared<DTRpcConfig>();
    config->gatewayURL = ns::Url::URLWithString(ASSCommon::getRPCURL());
    config->networkActivityIndicatorVisible = false;
    config->requestGZip = false;
    config->operationType = kOperationType;
    client.setConfig(config, 0);
    ns::Value result;
    try {
      result = TSCENTERBugTrackMessageService().logCollect(payload);
    } catch (const DTRpcException&) {
    }
    {
      std::lock_guard lock(shared->mutex);
      shared->result = std::move(result);
    }
    semaphore->signal();
  });
  // The outcome of the wait is not examined: after 30 seconds without a reply the result is still
  // null and the method returns false.
  semaphore->wait(std::chrono::seconds(30));
  std::lock_guard lock(shared->mutex);
  const std::string* text = shared->result.asString();
  // The reply must match this text exactly; extra spaces or members count as failure and keep the
  // file.
  return text && *text == R"({"success":true})";
}

ns::Value TSCENTERBugTrackMessageService::logCollect(const std::optional<std::string>& payload) {
  DTRpcMethod method;
  method.operationType = kOperationType;
  // The Objective-C type encoding for a string object, the form updateLog() compares.
  method.returnType = "@\"NSString\"";
  // A missing payload is sent as an explicit null, so the parameter list still has one element.
  ns::Array params{payload ? ns::Value(*payload) : ns::Value::null()};
  return DTRpcClient::defaultClient().executeMethod(method, params);
}
