// A loopback stand-in for the game SDK server: answers the paths "login", "order", "destory" and
// the statistics labels under "<shortName>/<platformKey>/", each with a scripted reply (an
// envelope {"errno","errmsg","data"} by default, or any reply: non-JSON 502 pages, delays,
// closes), and records every request's decoded form fields in the order sent. Not a verifier:
// it accepts whatever it is sent.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/FakeServer.h"

namespace testkit {

class FakeGameServer {
 public:
  // The paths answered from the start (with errno 0 and an empty "data").
  static const std::vector<std::string>& knownPaths();

  struct Form {
    std::string method;
    std::string path;  // the last path segment ("login")
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields;  // decoded, in the order sent

    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> names() const;
  };

  explicit FakeGameServer(std::string shortName = "vezover2", std::string platformKey = "lumora");
  ~FakeGameServer();
  FakeGameServer(const FakeGameServer&) = delete;
  FakeGameServer& operator=(const FakeGameServer&) = delete;

  // The API base to configure in the data centre ("http://127.0.0.1:<port>/api/").
  std::string apiBase() const;
  // The full address of a path, as the SDK builds it.
  std::string url(const std::string& path) const;

  // Scripts the reply of a path (any method); later scripts replace earlier ones.
  void answer(const std::string& path, Reply reply);
  // {"errno":code,"errmsg":message,"data":dataJson}.
  void answerEnvelope(const std::string& path, long code, const std::string& message,
                      const std::string& dataJson = "{}");
  // Replies taken in turn for the next requests of the path; the last one then stays.
  void answerSequence(const std::string& path, std::vector<Reply> replies);

  static Reply envelope(long code, const std::string& message, const std::string& dataJson = "{}");
  // An HTML error page with status 502.
  static Reply badGateway();

  std::vector<Form> forms() const;
  std::size_t formCount() const;
  bool waitForForms(std::size_t n, std::chrono::milliseconds timeout) const;
  void clearLog();

  FakeServer& server() { return server_; }

  // "a=1&b=x%20y" -> {{"a","1"},{"b","x y"}}; "+" reads as a space.
  static std::vector<std::pair<std::string, std::string>> decodeForm(std::string_view text);

 private:
  struct Script;
  std::string prefix() const;

  std::string shortName_;
  std::string platformKey_;
  FakeServer server_;
  std::shared_ptr<Script> script_;
};

}  // namespace testkit
