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

std::unique_ptr<PageFetch> PageFetch::start(const ns::UrlRequest& request, Completion completion) {
  std::unique_ptr<PageFetch> fetch(new PageFetch());
  auto state = std::make_shared<State>();
  state->completion = std::move(completion);
  fetch->state_ = state;
  std::string base = request.URL() ? request.URL()->absoluteString() : "";
  std::weak_ptr<State> weak = state;
  state->task = ns::UrlSession::sharedSession()->dataTaskWithRequest(
      request, [weak, base](const ns::Data& data, const ns::UrlResponsePtr& response, const ns::ErrorPtr& error) {
        std::string body(data.begin(), data.end());
        std::string pageBase = response ? response->URL().absoluteString() : base;
        ns::RunLoop::main()->post([weak, body = std::move(body), pageBase, error] {
          auto state = weak.lock();
          if (!state || state->cancelled) return;
          auto done = std::move(state->completion);
          done(body, pageBase, error);
        });
      });
  if (state->task) state->task->resume();
  return fetch;
}

PageFetch::~PageFetch() {
  state_->cancelled = true;
  if (state_->task) state_->task->cancel();
}

}  // namespace wk
