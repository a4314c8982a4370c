// The session manager with a base URL, a request serializer and one call per HTTP method: each
// call builds its request, makes a data task (a streamed upload for multipart POST), sends the
// outcome to exactly one of a success or a failure callback on the completion queue (main unless
// set) and resumes the task. A request that cannot be built reaches the failure callback with no
// task. Not a transport and not a retry layer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "httpclient/SDPURLRequestSerialization.h"
#include "httpclient/SDPURLResponseSerialization.h"
#include "httpclient/SDPURLSessionManager.h"

class SDPHTTPSessionManager : public SDPURLSessionManager {
 public:
  using Success = std::function<void(const ns::UrlSessionTaskPtr&, const ns::Value&)>;
  using HeadSuccess = std::function<void(const ns::UrlSessionTaskPtr&)>;
  // The task is nullptr when the request could not be built.
  using Failure = std::function<void(const ns::UrlSessionTaskPtr&, const ns::ErrorPtr&)>;
  using BodyBlock = SDPHTTPRequestSerializer::MultipartBodyBlock;

  SDPHTTPSessionManager();
  std::string className() const override { return "SDPHTTPSessionManager"; }

  static std::shared_ptr<SDPHTTPSessionManager> manager() {
    return create<SDPHTTPSessionManager>(nullptr);
  }
  static std::shared_ptr<SDPHTTPSessionManager> init() {
    return create<SDPHTTPSessionManager>(nullptr);
  }
  // nullptr: no base URL.
  static std::shared_ptr<SDPHTTPSessionManager> initWithBaseURL(const ns::Url* url) {
    return create<SDPHTTPSessionManager>(url);
  }
  static std::shared_ptr<SDPHTTPSessionManager> initWithBaseURL(
      const ns::Url* url, const ns::UrlSessionConfiguration& configuration) {
    return create<SDPHTTPSessionManager>(url, &configuration);
  }
  static std::shared_ptr<SDPHTTPSessionManager> initWithSessionConfiguration(
      const ns::UrlSessionConfiguration& configuration) {
    return create<SDPHTTPSessionManager>(nullptr, &configuration);
  }
  // For subclasses: a T made with the base URL and configuration (nullptr for none / default).
  template <class T>
  static std::shared_ptr<T> create(const ns::Url* url,
                                   const ns::UrlSessionConfiguration* configuration = nullptr) {
    auto manager = std::make_shared<T>();
    manager->setUpWithBaseURL(url, configuration);
    return manager;
  }

  const std::optional<ns::Url>& baseURL() const { return baseURL_; }
  std::shared_ptr<SDPHTTPRequestSerializer> requestSerializer() const;
  void setRequestSerializer(std::shared_ptr<SDPHTTPRequestSerializer> serializer);
  // The session manager's serializer, narrowed to the response serializers of this client.
  std::shared_ptr<SDPHTTPResponseSerializer> responseSerializer() const;
  void setResponseSerializer(std::shared_ptr<SDPHTTPResponseSerializer> serializer);

  ns::UrlSessionTaskPtr GET(std::string_view URLString, const ns::Value& parameters,
                            SDPProgressBlock downloadProgress, Success success, Failure failure);
  ns::UrlSessionTaskPtr GET(std::string_view URLString, const ns::Value& parameters,
                            Success success, Failure failure);
  ns::UrlSessionTaskPtr HEAD(std::string_view URLString, const ns::Value& parameters,
                             HeadSuccess success, Failure failure);
  ns::UrlSessionTaskPtr POST(std::string_view URLString, const ns::Value& parameters,
                             SDPProgressBlock uploadProgress, Success success, Failure failure);
  ns::UrlSessionTaskPtr POST(std::string_view URLString, const ns::Value& parameters,
                             Success success, Failure failure);
  // Multipart: the parameters as fields, then what the block appends; sent as a streamed upload.
  ns::UrlSessionTaskPtr POST(std::string_view URLString, const ns::Value& parameters,
                             const BodyBlock& constructingBodyWithBlock,
                             SDPProgressBlock uploadProgress, Success success, Failure failure);
  ns::UrlSessionTaskPtr POST(std::string_view URLString, const ns::Value& parameters,
                             const BodyBlock& constructingBodyWithBlock, Success success,
                             Failure failure);
  ns::UrlSessionTaskPtr PUT(std::string_view URLString, const ns::Value& parameters,
                            Success success, Failure failure);
  ns::UrlSessionTaskPtr PATCH(std::string_view URLString, const ns::Value& parameters,
                              Success success, Failure failure);
  ns::UrlSessionTaskPtr DELETE(std::string_view URLString, const ns::Value& parameters,
                               Success success, Failure failure);

  // The common road of the calls above: the task, not resumed, or nullptr.
  ns::UrlSessionTaskPtr dataTaskWithHTTPMethod(const std::string& method,
                                               std::string_view URLString,
                                               const ns::Value& parameters,
                                               SDPProgressBlock uploadProgress,
                                               SDPProgressBlock downloadProgress, Success success,
                                               Failure failure);

  // "<SDPHTTPSessionManager: 0x…, baseURL: …, session: …, operationQueue: …>".
  std::string description() const override;
  // Same base URL and configuration, copies of both serializers and of the security policy.
  std::shared_ptr<SDPURLSessionManager> copy() const override;

  // Base URL (as text), the background identifier when there is one, both serializers and the
  // policy. Missing serializers or policy keep the defaults of a new manager.
  void encodeWithCoder(ns::KeyedArchiver& coder) const override;
  static std::shared_ptr<SDPHTTPSessionManager> initWithCoder(ns::KeyedUnarchiver& coder);

 protected:
  void setUpWithBaseURL(const ns::Url* url, const ns::UrlSessionConfiguration* configuration);

 private:
  // The URL text resolved against the base URL, as absolute text.
  std::string resolve(std::string_view URLString) const;
  // Calls the failure asynchronously on the completion queue, outside any group.
  void failLater(const Failure& failure, const ns::ErrorPtr& error) const;
  SDPCompletionHandler route(Success success, Failure failure,
                             std::shared_ptr<std::weak_ptr<ns::UrlSessionTask>> task) const;

  std::optional<ns::Url> baseURL_;
  mutable std::mutex serializerMutex_;
  std::shared_ptr<SDPHTTPRequestSerializer> requestSerializer_;
};
