/*
 * Answers HTTP requests on a loopback server with scripted replies and turns the logged requests
 * back into form fields. The constructor gives each known path a default reply; each path has its
 * own queue in the shared script, which a route handler reads at request time, so a test can
 * change a reply while the server runs. Requests are kept by the server, and their fields are
 * decoded only when forms() is called.
 */
#include "testing/FakeGameServer.h"

#include <map>
#include <mutex>

namespace testkit {

// Shared by the test, which fills it, and the route handlers, which take from it, hence the mutex.
// A queue, once stored, is never empty: answerSequence turns away empty lists and the handler
// leaves the last reply in place.
struct FakeGameServer::Script {
  std::mutex mutex;
  std::map<std::string, std::vector<Reply>> replies;  // per path; the last one stays
};

const std::vector<std::string>& FakeGameServer::knownPaths() {
  static const std::vector<std::string> paths = {
      "login", "order", "destory", "init", "role", "gamelevelchange", "rolenamechange",
      "certification"};
  return paths;
}

// Only quotes and backslashes of the message are escaped; dataJson goes in verbatim, so the caller
// passes finished JSON such as {} or "text" with its quotes.
Reply FakeGameServer::envelope(long code, const std::string& message, const std::string& dataJson) {
  std::string escaped;
  for (char c : message) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return Reply::json("{\"errno\":" + std::to_string(code) + ",\"errmsg\":\"" + escaped +
                     "\",\"data\":" + dataJson + "}");
}

Reply FakeGameServer::badGateway() {
  return Reply::text("<html><head><title>502 Bad Gateway</title></head><body>Bad Gateway</body></html>",
                     "text/html", 502);
}

// Splits at "&" and the first "=" before decoding, so an encoded %26 or %3D stays inside its
// value. "a=b=c&&d" gives {"a","b=c"} and {"d",""}: the empty piece is dropped.
std::vector<std::pair<std::string, std::string>> FakeGameServer::decodeForm(std::string_view text) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  auto decode = [hex](std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out.push_back(' ');
      } else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, a "/". A "%" without two hex digits after it is kept as it
        // stands.
        out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
        i += 2;
      } else {
        out.push_back(s[i]);
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    std::size_t eq = pair.find('=');
    if (!pair.empty()) {
      if (eq == std::string_view::npos)
        fields.emplace_back(decode(pair), "");
      else
        fields.emplace_back(decode(pair.substr(0, eq)), decode(pair.substr(eq + 1)));
    }
    start = end + 1;
  }
  return fields;
}

// The first field wins when a name was sent twice; nullopt means it was not sent, unlike an empty
// value.
std::optional<std::string> FakeGameServer::Form::value(std::string_view name) const {
  for (const auto& [key, v] : fields)
    if (key == name) return v;
  return std::nullopt;
}

std::vector<std::string> FakeGameServer::Form::names() const {
  std::vector<std::string> out;
  for (const auto& field : fields) out.push_back(field.first);
  return out;
}

FakeGameServer::FakeGameServer(std::string shortName, std::string platformKey)
    : shortName_(std::move(shortName)),
      platformKey_(std::move(platformKey)),
      script_(std::make_shared<Script>()) {
  for (const auto& path : knownPaths()) answer(path, envelope(0, "ok"));
}

// Stopped here because script_, declared after server_, would otherwise be destroyed first.
FakeGameServer::~FakeGameServer() { server_.stop(); }

std::string FakeGameServer::prefix() const {
  return "/api/" + shortName_ + "/" + platformKey_ + "/";
}

std::string FakeGameServer::apiBase() const { return server_.url("/api/"); }

std::string FakeGameServer::url(const std::string& path) const { return server_.url(prefix() + path); }

void FakeGameServer::answer(const std::string& path, Reply reply) {
  answerSequence(path, {std::move(reply)});
}

void FakeGameServer::answerEnvelope(const std::string& path, long code, const std::string& message,
                                    const std::string& dataJson) {
  answer(path, envelope(code, message, dataJson));
}

void FakeGameServer::answerSequence(const std::string& path, std::vector<Reply> replies) {
  if (replies.empty()) return;
  bool fresh;
  {
    std::lock_guard lock(script_->mutex);
    // A path gets its route only once; later scripts just swap the queue that route reads.
    fresh = script_->replies.find(path) == script_->replies.end();
    script_->replies[path] = std::move(replies);
  }
  if (!fresh) return;
  // The handler holds the script weakly, so the server's route does not keep it alive.
  std::weak_ptr<Script> weak = script_;
  server_.route("*", prefix() + path, [weak, path](const RecordedRequest&) {
    auto script = weak.lock();
    if (!script) return Reply::text("gone", "text/plain", 500);
    std::lock_guard lock(script->mutex);
    auto& queue = script->replies[path];
    Reply reply = queue.front();
    // With replies A, B the first request gets A, the second and all later ones B.
    if (queue.size() > 1) queue.erase(queue.begin());
    return reply;
  });
}

std::vector<FakeGameServer::Form> FakeGameServer::forms() const {
  std::vector<Form> out;
  for (const auto& request : server_.requests()) {
    Form form;
    form.method = request.method;
    form.target = request.target;
    auto slash = request.path.rfind('/');
    form.path = slash == std::string::npos ? request.path : request.path.substr(slash + 1);
    // A GET carries its fields in the query, other methods in the body.
    form.fields = decodeForm(request.method == "GET" ? request.query : request.body);
    out.push_back(std::move(form));
  }
  return out;
}

std::size_t FakeGameServer::formCount() const { return server_.requestCount(); }

bool FakeGameServer::waitForForms(std::size_t n, std::chrono::milliseconds timeout) const {
  return server_.waitForRequests(n, timeout);
}

void FakeGameServer::clearLog() { server_.clearLog(); }

}  // namespace testkit
