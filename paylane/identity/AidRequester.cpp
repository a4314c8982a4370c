/*
 * Builds the install-id POST, sends it either blocking or through connection callbacks, and scans
 * the reply for markers rather than parsing it as JSON. Both roads share postUrl, makeRequest and
 * aidFromJson, and both store through AidStorage. They differ on failure: the blocking road stores
 * the old id again, the asynchronous one stores nothing. The member fields serve the asynchronous
 * road alone; postRestAsync fills them before it makes the connection, and the callbacks read them
 * afterwards.
 */
#include "paylane/identity/AidRequester.h"

#include <cstdio>

#include "paylane/identity/AidProtocolDelegate.h"
#include "paylane/identity/AidStorage.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/ProcessWide.h"

namespace {

// Guards baseUrl; serviceBaseUrl() returns a copy, so callers hold no reference to the string once
// the lock is gone.
std::mutex baseMutex;
std::string& baseUrl = ns::processWide<std::string>("https://aid.paylane.example/");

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
  // A missing marker gives "" and an unterminated value gives nil, so the caller can tell the two
  // apart: for "status:", the text "status:404,x" gives "404" and "status:404" alone gives nil.
  if (at == std::string_view::npos) return std::string();
  const auto start = at + marker.size();
  const auto end = text.find(',', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(start, end - start));
}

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
  // Dropping the quotes lets one set of markers match quoted and bare names:
  // {"isError":false,"status":200,"data":{"aid":"x1","action":"new"}} becomes
  // {isError:false,status:200,data:{aid:x1,action:new}}. Spaces stay, so a value must follow its
  // colon directly to compare equal.
  for (char c : reply) {
    if (c != '"') text.push_back(c);
  }
  const std::string_view all(text);
  const auto dataAt = all.find("data:{");
  // Only the text before the data is searched for isError and status, so members inside the data
  // are not mistaken for them. Without data, dataAt is npos and the head is the whole text.
  const std::string_view head = all.substr(0, dataAt);
  const auto isError = valueAfter(head, "isError:");
  const auto status = valueAfter(head, "status:");
  if (!isError || !status) return std::nullopt;

  // With 404 or 401 the empty result makes the caller store "" in place of the old id; another
  // error status leaves the old id standing.
  if (*isError == "true") return (*status == "404" || *status == "401") ? "" : oldAid;
  if (*isError != "false" || dataAt == std::string_view::npos) return oldAid;

  // 6 is the length of "data:{".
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
  // For "aid:x1,action:new}}" aidAt is 0 and end is 6, so 6 - 0 - 4 = 2 characters are taken after
  // the four of "aid:", giving "x1".
  const std::string fresh(data.substr(aidAt + 4, end - aidAt - 4));
  return fresh.empty() ? oldAid : fresh;
}

std::string AidRequester::postRest(const std::string& appName, const std::string& token,
                                   const std::string& dvcid, const std::string& oldAid) {
  // Starting from the old id lets each failure fall through to the store below. Storing also
  // renews the generation time: a non-empty old id then counts as fresh for another day in
  // AidManager, while an empty one is requested again at the next call.
  std::string result = oldAid;
  if (auto request = makeRequest(postUrl(appName, token, dvcid, oldAid), kSyncTimeout)) {
    ns::UrlResponsePtr response;
    ns::ErrorPtr error;
    if (const auto body = ns::UrlConnection::sendSynchronousRequest(*request, &response, &error)) {
      result = aidFromJson(ns::stringFromData(*body), oldAid).value_or(oldAid);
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
  mReceived.clear();
  // The connection keeps this requester, its delegate, until the load ends.
  const auto request = makeRequest(postUrl(appName, token, dvcid, oldAid), kAsyncTimeout);
  // shared_from_this() needs this object to be owned by a shared_ptr already. An address that
  // gives no request takes the same path as a connection that cannot be made: the delegate gets
  // kCannotStart.
  const auto connection =
      request ? ns::UrlConnection::connectionWithRequest(*request, shared_from_this()) : nullptr;
  if (mAidDelegate) {
    mAidDelegate->onAidEventChanged(
        connection ? AidProtocolDelegate::kStarted : AidProtocolDelegate::kCannotStart, mOldAid);
  }
}

void AidRequester::connectionDidReceiveData(ns::UrlConnection&, const ns::Data& data) {
  mReceived.insert(mReceived.end(), data.begin(), data.end());
}

void AidRequester::connectionDidFinishLoading(ns::UrlConnection&) {
  // The reply is read once, whole, however the bytes arrived.
  const auto aid = aidFromJson(ns::stringFromData(mReceived), mOldAid);
  if (!aid) {
    fail("unreadable reply");
    return;
  }
  // A reply that scans but reports an error also ends here as kReady, with "" or the old id;
  // kFailed is kept for unreadable replies and connection errors.
  AidStorage::setAid(*aid, mAppName);
  if (mAidDelegate) mAidDelegate->onAidEventChanged(AidProtocolDelegate::kReady, *aid);
}

void AidRequester::connectionDidFailWithError(ns::UrlConnection&, const ns::ErrorPtr& error) {
  fail(error ? error->description() : "unknown error");
}

// Leaves storage untouched, so a stale id keeps its old time and the next request goes to the
// service again.
void AidRequester::fail(const std::string& description) {
  std::fprintf(stderr, "didFailWithError: %s\n", description.c_str());
  if (mAidDelegate) mAidDelegate->onAidEventChanged(AidProtocolDelegate::kFailed, mOldAid);
}
