#include "paylane/identity/AidRequester.h"

#include <condition_variable>
#include <cstdio>

#include "paylane/identity/AidProtocolDelegate.h"
#include "paylane/identity/AidStorage.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlTransport.h"

namespace {

std::mutex baseMutex;
std::string baseUrl = "https://aid.paylane.example/";

std::string escaped(const std::string& value) {
  return ns::percentEncode(value, ns::AllowedCharacters::unreserved());
}

std::optional<ns::UrlRequest> makeRequest(const std::string& address, double timeout) {
  auto url = ns::Url::URLWithString(address);
  if (!url) return std::nullopt;
  ns::UrlRequest request(std::move(url), ns::UrlRequestCachePolicy::UseProtocolCachePolicy,
                         timeout);
  request.setHTTPMethod("POST");
  request.setHTTPBody(ns::dataFromString("type=focus-c"));
  return request;
}

// The value after `marker` in `text`, up to the next ","; nil when there is no ",".
std::optional<std::string> valueAfter(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return std::string();
  const auto start = at + marker.size();
  const auto end = text.find(',', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(start, end - start));
}

// Collects one exchange on the transport's thread; the synchronous road waits for it.
class Exchange : public ns::TransferObserver {
 public:
  using Done = std::function<void(const ns::Data& body, const ns::ErrorPtr& error)>;
  explicit Exchange(Done done) : done_(std::move(done)) {}

  void transferDidReceiveData(ns::Transfer&, const std::uint8_t* bytes,
                              std::size_t length) override {
    body_.insert(body_.end(), bytes, bytes + length);
  }
  void transferDidComplete(ns::Transfer&, const ns::ErrorPtr& error) override {
    done_(body_, error);
  }

 private:
  Done done_;
  ns::Data body_;
};

}  // namespace

void AidRequester::setServiceBaseUrl(std::string url) {
  std::lock_guard lock(baseMutex);
  baseUrl = std::move(url);
}

std::string AidRequester::serviceBaseUrl() {
  std::lock_guard lock(baseMutex);
  return baseUrl;
}

std::string AidRequester::postUrl(const std::string& appName, const std::string& token,
                                  const std::string& dvcid, const std::string& oldAid) {
  return serviceBaseUrl() + escaped(appName) + "/get_aid/?auth%5Btoken%5D=" + escaped(token) +
         "&type=dvcid&id=" + escaped(dvcid) + "&aid=" + escaped(oldAid);
}

bool AidRequester::isContainStr(const std::optional<std::string>& text,
                                const std::optional<std::string>& contained) {
  return text && contained && !contained->empty() && text->find(*contained) != std::string::npos;
}

std::optional<std::string> AidRequester::aidFromJson(std::string_view reply,
                                                     const std::string& oldAid) {
  std::string text;
  for (char c : reply) {
    if (c != '"') text.push_back(c);
  }
  const std::string_view all(text);
  const auto dataAt = all.find("data:{");
  const std::string_view head = all.substr(0, dataAt);
  const auto isError = valueAfter(head, "isError:");
  const auto status = valueAfter(head, "status:");
  if (!isError || !status) return std::nullopt;

  if (*isError == "true") return (*status == "404" || *status == "401") ? "" : oldAid;
  if (*isError != "false" || dataAt == std::string_view::npos) return oldAid;

  const std::string_view data = all.substr(dataAt + 6);
  const auto actionAt = data.find("action");
  const auto aidAt = data.find("aid:");
  if (actionAt == std::string_view::npos || aidAt == std::string_view::npos) return std::nullopt;
  // The id runs to the first "," after it (not before it, whatever the order of the members).
  const auto end = data.find(',', aidAt);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view action = data.substr(actionAt);
  if (action.find("new") == std::string_view::npos &&
      action.find("changed") == std::string_view::npos) {
    return oldAid;
  }
  const std::string fresh(data.substr(aidAt + 4, end - aidAt - 4));
  return fresh.empty() ? oldAid : fresh;
}

std::string AidRequester::postRest(const std::string& appName, const std::string& token,
                                   const std::string& dvcid, const std::string& oldAid) {
  std::string result = oldAid;
  if (auto request = makeRequest(postUrl(appName, token, dvcid, oldAid), kSyncTimeout)) {
    struct Outcome {
      std::mutex mutex;
      std::condition_variable done;
      bool finished = false;
      ns::Data body;
      ns::ErrorPtr error;
    };
    auto outcome = std::make_shared<Outcome>();
    ns::UrlTransport::shared().start(
        std::move(*request),
        std::make_shared<Exchange>([outcome](const ns::Data& body, const ns::ErrorPtr& error) {
          std::lock_guard lock(outcome->mutex);
          outcome->body = body;
          outcome->error = error;
          outcome->finished = true;
          outcome->done.notify_all();
        }));
    // The transport ends every transfer, at the latest by the request's timeout.
    std::unique_lock lock(outcome->mutex);
    outcome->done.wait(lock, [&] { return outcome->finished; });
    if (!outcome->error) {
      result = aidFromJson(ns::stringFromData(outcome->body), oldAid).value_or(oldAid);
    }
  }
  AidStorage::setAid(result, appName);
  return result;
}

void AidRequester::postRestAsync(const std::string& appName, const std::string& token,
                                 const std::string& dvcid, const std::string& oldAid,
                                 const std::shared_ptr<AidProtocolDelegate>& delegate) {
  mAidDelegate = delegate;
  mOldAid = oldAid;
  mAppName = appName;
  auto request = makeRequest(postUrl(appName, token, dvcid, oldAid), kAsyncTimeout);
  if (!request) {
    if (mAidDelegate) mAidDelegate->onAidEventChanged(AidProtocolDelegate::kCannotStart, mOldAid);
    return;
  }
  // Events go to the run loop of the thread that asked; the requester lives until the last one.
  auto loop = ns::RunLoop::current();
  auto self = shared_from_this();
  ns::UrlTransport::shared().start(
      std::move(*request),
      std::make_shared<Exchange>([loop, self](const ns::Data& body, const ns::ErrorPtr& error) {
        loop->post([self, body, error] {
          if (error) {
            self->connectionDidFailWithError(error->description());
            return;
          }
          self->connectionDidReceiveData(body);
          self->connectionDidFinishLoading();
        });
      }));
  if (mAidDelegate) mAidDelegate->onAidEventChanged(AidProtocolDelegate::kStarted, mOldAid);
}

void AidRequester::connectionDidReceiveData(const ns::Data& data) {
  mReceived.insert(mReceived.end(), data.begin(), data.end());
}

void AidRequester::connectionDidFinishLoading() {
  const auto aid = aidFromJson(ns::stringFromData(mReceived), mOldAid);
  if (!aid) {
    connectionDidFailWithError("unreadable reply");
    return;
  }
  AidStorage::setAid(*aid, mAppName);
  if (mAidDelegate) mAidDelegate->onAidEventChanged(AidProtocolDelegate::kReady, *aid);
}

void AidRequester::connectionDidFailWithError(const std::string& description) {
  std::fprintf(stderr, "didFailWithError: %s\n", description.c_str());
  if (mAidDelegate) mAidDelegate->onAidEventChanged(AidProtocolDelegate::kFailed, mOldAid);
}
