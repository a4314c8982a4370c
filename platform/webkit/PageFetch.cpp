/*
 * Makes a page load through the shared URL session and delivers the result on the main loop.
 * start() shares a State between the returned PageFetch, which owns it, and the network callback,
 * which holds it weakly. The callback copies the bytes and posts them; the posted step runs the
 * completion if the fetch still lives, so dropping the PageFetch is how a caller cancels.
 */
#include "platform/webkit/PageFetch.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/UrlSession.h"

namespace wk {

struct PageFetch::State {
  Completion completion;
  bool cancelled = false;
  std::shared_ptr<ns::UrlSessionTask> task;
};

bool PageFetch::needsFetch(const ns::UrlRequest& request) {
  return request.HTTPMethod() != "GET" || request.HTTPBody() || request.HTTPBodyStream();
}

std::unique_ptr<PageFetch> PageFetch::start(const ns::UrlRequest& request, const std::string& userAgent,
                                            Completion completion) {
  std::unique_ptr<PageFetch> fetch(new PageFetch());
  auto state = std::make_shared<State>();
  state->completion = std::move(completion);
  fetch->state_ = state;
  std::string base = request.URL() ? request.URL()->absoluteString() : "";
  std::weak_ptr<State> weak = state;
  // The engine would send its user agent with the page's request: so does the fetch.
  ns::UrlRequest sent = request;
  if (!userAgent.empty() && !sent.valueForHTTPHeaderField("User-Agent"))
    sent.setValue(userAgent, "User-Agent");
  state->task = ns::UrlSession::sharedSession()->dataTaskWithRequest(
      sent, [weak, base](const ns::Data& data, const ns::UrlResponsePtr& response, const ns::ErrorPtr& error) {
        std::string body(data.begin(), data.end());
        std::string pageBase = response ? response->URL().absoluteString() : base;
        ns::RunLoop::main()->post([weak, body = std::move(body), pageBase, response, error] {
          auto state = weak.lock();
          if (!state || state->cancelled) return;
          // Moved out for its single run; the locked state stays alive even if the completion
          // drops the fetch.
          auto done = std::move(state->completion);
          done(body, pageBase, response, error);
        });
      });
  if (state->task) state->task->resume();
  return fetch;
}

PageFetch::~PageFetch() {
  // The flag covers a result already posted, which cancelling the task cannot recall.
  state_->cancelled = true;
  if (state_->task) state_->task->cancel();
}

}  // namespace wk
