// Authentication during a load: the protection space (host, port, method, realm, server trust),
// credentials (user and password, or "trust this server"), the challenge put to a delegate and
// the dispositions a delegate answers with. Not a credential store.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/net/UrlResponse.h"
#include "platform/security/Trust.h"

namespace ns {

// These are character pointers, so compare them with the std::string from authenticationMethod; ==
// between two pointers would compare addresses, not text.
inline constexpr const char* kAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
inline constexpr const char* kAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* kAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* kAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";

// The numbers match Foundation's NSURLCredentialPersistence, so renumbering would change their
// meaning for code that passes them as integers.
enum class UrlCredentialPersistence { None = 0, ForSession = 1, Permanent = 2, Synchronizable = 3 };

// Fixed once handed out: there are no setters, and both factories return a pointer to const. A
// credential made from a user leaves serverTrust null, and one made from a trust has neither user
// nor password.
class UrlCredential : public Object {
 public:
  static std::shared_ptr<const UrlCredential> credentialForTrust(sec::TrustPtr trust);
  static std::shared_ptr<const UrlCredential> credentialWithUser(
      std::string user, std::string password,
      UrlCredentialPersistence persistence = UrlCredentialPersistence::ForSession);
  std::string className() const override { return "NSURLCredential"; }

  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  // Tells an absent password from an empty one: credentialWithUser with an empty password gives
  // true, a trust credential false.
  bool hasPassword() const { return password_.has_value(); }
  const sec::TrustPtr& serverTrust() const { return trust_; }
  UrlCredentialPersistence persistence() const { return persistence_; }

 private:
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  sec::TrustPtr trust_;
  // Both factories overwrite this, so None stays just on an object constructed directly.
  UrlCredentialPersistence persistence_ = UrlCredentialPersistence::None;
};

using UrlCredentialPtr = std::shared_ptr<const UrlCredential>;

// Stores its arguments as given; port range, protocol spelling and method name are not checked
// here.
class UrlProtectionSpace {
 public:
  UrlProtectionSpace(std::string host, int port, std::string protocol,
                     std::optional<std::string> realm, std::string authenticationMethod,
                     sec::TrustPtr serverTrust = nullptr)
      : host_(std::move(host)),
        port_(port),
        protocol_(std::move(protocol)),
        realm_(std::move(realm)),
        method_(std::move(authenticationMethod)),
        trust_(std::move(serverTrust)) {}

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  const std::string& protocol() const { return protocol_; }  // "http" or "https"
  // nullopt means that no realm was given, which is distinct from an empty realm.
  const std::optional<std::string>& realm() const { return realm_; }
  const std::string& authenticationMethod() const { return method_; }
  // Null unless a trust was passed to the constructor.
  const sec::TrustPtr& serverTrust() const { return trust_; }

 private:
  std::string host_;
  int port_;
  std::string protocol_;
  std::optional<std::string> realm_;
  std::string method_;
  sec::TrustPtr trust_;
};

class UrlAuthenticationChallenge : public Object {
 public:
  UrlAuthenticationChallenge(UrlProtectionSpace space, int previousFailureCount,
                             UrlResponsePtr failureResponse)
      : space_(std::move(space)),
        failures_(previousFailureCount),
        failureResponse_(std::move(failureResponse)) {}
  std::string className() const override { return "NSURLAuthenticationChallenge"; }

  const UrlProtectionSpace& protectionSpace() const { return space_; }
  // Supplied by whoever creates the challenge and fixed afterwards, so a further failed attempt is
  // expressed by a new challenge with a higher count.
  int previousFailureCount() const { return failures_; }
  // The 401 that asked, for HTTP authentication; nullptr for server trust.
  const UrlResponsePtr& failureResponse() const { return failureResponse_; }
  // No credential store here: never proposed.
  UrlCredentialPtr proposedCredential() const { return nullptr; }

 private:
  // Held by value, so the reference from protectionSpace is valid as long as the challenge lives.
  UrlProtectionSpace space_;
  int failures_;
  UrlResponsePtr failureResponse_;
};

using UrlAuthenticationChallengePtr = std::shared_ptr<const UrlAuthenticationChallenge>;

// The numbers match Foundation's NSURLSessionAuthChallengeDisposition, so keep them when the list
// is edited.
enum class UrlSessionAuthChallengeDisposition {
  UseCredential = 0,
  PerformDefaultHandling = 1,
  CancelAuthenticationChallenge = 2,
  RejectProtectionSpace = 3,
};

}  // namespace ns
