/*
 * Builds the two kinds of credential, one holding a server trust and one a user and password, by
 * filling a new object's private fields before returning it as const.
 */
#include "platform/net/UrlAuthenticationChallenge.h"

namespace ns {

std::shared_ptr<const UrlCredential> UrlCredential::credentialForTrust(sec::TrustPtr trust) {
  auto c = std::make_shared<UrlCredential>();
  c->trust_ = std::move(trust);
  c->persistence_ = UrlCredentialPersistence::ForSession;
  return c;
}

std::shared_ptr<const UrlCredential> UrlCredential::credentialWithUser(
    std::string user, std::string password, UrlCredentialPersistence persistence) {
  auto c = std::make_shared<UrlCredential>();
  c->user_ = std::move(user);
  c->password_ = std::move(password);
  c->persistence_ = persistence;
  return c;
}

}  // namespace ns
