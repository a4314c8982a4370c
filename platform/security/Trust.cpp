/*
 * Wraps OpenSSL's X.509 objects in shared pointers and verifies certificate chains with them. A
 * trust object starts from a non-empty certificate list and some policies; evaluate() builds a
 * temporary store and context from these, maps the OpenSSL error to a result code and caches it
 * along with the chain. Setting policies or anchors on the object drops that cached result, and
 * the list accessors switch from the given certificates to the evaluated chain once a result is
 * present. The process-wide test anchors are read and replaced under one mutex.
 */
#include "platform/security/Trust.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <mutex>

#include "platform/foundation/ProcessWide.h"

namespace sec {
namespace {

std::mutex& anchorMutex() {
  static std::mutex m;
  return m;
}

// Hold anchorMutex() while using the reference. An empty optional means the system store; a
// present but empty vector means no anchors at all.
std::optional<std::vector<CertificatePtr>>& testAnchors() {
  // Read by the network thread's handshakes, which may still run while the process exits.
  static auto& anchors = ns::processWide<std::optional<std::vector<CertificatePtr>>>();
  return anchors;
}

bool isIpLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

TrustResultType resultFor(int error) {
  switch (error) {
    case X509_V_OK: return TrustResultType::Unspecified;
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
    case X509_V_ERR_OUT_OF_MEM:
      return TrustResultType::FatalTrustFailure;
    // Errors not listed above, X509_V_ERR_UNSPECIFIED included, end up as recoverable.
    default: return TrustResultType::RecoverableTrustFailure;
  }
}

}  // namespace

std::shared_ptr<const Certificate> Certificate::createWithData(const ns::Data& der) {
  const unsigned char* p = der.data();
  // d2i_X509 moves p past the bytes it parsed, which is what the check for trailing bytes relies
  // on.
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!cert) return nullptr;
  if (p != der.data() + der.size()) {  // trailing bytes: not one certificate
    X509_free(cert);
    return nullptr;
  }
  return std::make_shared<const Certificate>(std::shared_ptr<X509>(cert, X509_free));
}

std::shared_ptr<const Certificate> Certificate::fromX509(X509* cert) {
  if (!cert) return nullptr;
  // The deleter below releases one reference, so one is added here and the caller's own stays
  // intact.
  X509_up_ref(cert);
  return std::make_shared<const Certificate>(std::shared_ptr<X509>(cert, X509_free));
}

ns::Data Certificate::copyData() const {
  // With a null output this call only measures. The second call writes and advances its pointer,
  // hence the separate p.
  int size = i2d_X509(cert_.get(), nullptr);
  if (size <= 0) return {};
  ns::Data out(static_cast<std::size_t>(size));
  unsigned char* p = out.data();
  i2d_X509(cert_.get(), &p);
  return out;
}

std::string Certificate::subjectSummary() const {
  X509_NAME* name = X509_get_subject_name(cert_.get());
  char buf[256];
  // A missing or empty common name falls through to the whole subject line; one longer than 255
  // bytes is cut to fit the buffer.
  if (X509_NAME_get_text_by_NID(name, NID_commonName, buf, sizeof buf) > 0) return buf;
  char* line = X509_NAME_oneline(name, nullptr, 0);
  std::string text = line ? line : "";
  OPENSSL_free(line);
  return text;
}

KeyPtr Certificate::publicKey() const {
  // X509_get_pubkey hands out a new reference, which the shared pointer takes over and frees.
  EVP_PKEY* key = X509_get_pubkey(cert_.get());
  if (!key) return nullptr;
  return std::make_shared<const Key>(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

bool Certificate::operator==(const Certificate& other) const {
  return X509_cmp(cert_.get(), other.cert_.get()) == 0;
}

// EVP_PKEY_eq can also answer with negative values, for instance for different key types, so only
// 1 counts as equal.
bool Key::equals(const Key& other) const { return EVP_PKEY_eq(key_.get(), other.key_.get()) == 1; }

std::shared_ptr<const Policy> Policy::createSSL(bool server, std::optional<std::string> host) {
  return std::make_shared<const Policy>(true, server, std::move(host));
}

std::shared_ptr<const Policy> Policy::createBasicX509() {
  return std::make_shared<const Policy>(false, false, std::nullopt);
}

std::shared_ptr<Trust> Trust::createWithCertificates(std::vector<CertificatePtr> certificates,
                                                     std::vector<PolicyPtr> policies) {
  // Nulls go first, so a list of nothing but nulls is refused too and certificates_[0] is valid in
  // the other methods.
  std::erase(certificates, nullptr);
  if (certificates.empty()) return nullptr;
  auto trust = std::make_shared<Trust>();
  trust->certificates_ = std::move(certificates);
  trust->policies_ = std::move(policies);
  if (trust->policies_.empty()) trust->policies_.push_back(Policy::createBasicX509());
  return trust;
}

void Trust::setPolicies(std::vector<PolicyPtr> policies) {
  policies_ = std::move(policies);
  result_.reset();
}

void Trust::setAnchorCertificates(std::vector<CertificatePtr> anchors) {
  anchors_ = std::move(anchors);
  result_.reset();
}

// Trust objects that already hold a result keep it until their own policies or anchors are set.
void Trust::setSystemAnchorsForTesting(std::optional<std::vector<CertificatePtr>> anchors) {
  std::lock_guard lock(anchorMutex());
  testAnchors() = std::move(anchors);
}

TrustResultType Trust::evaluate() {
  if (result_) return *result_;
  X509_STORE* store = X509_STORE_new();
  std::vector<CertificatePtr> anchors;
  bool systemStore = false;
  if (anchors_) {
    anchors = *anchors_;
  } else {
    // The list is copied under the lock, so the slow verification runs without holding it.
    std::lock_guard lock(anchorMutex());
    if (testAnchors()) {
      anchors = *testAnchors();
    } else {
      systemStore = true;
    }
  }
  if (systemStore) X509_STORE_set_default_paths(store);
  for (const auto& a : anchors) {
    if (a) X509_STORE_add_cert(store, a->x509());
  }
  // This stack borrows its pointers: certificates_ keeps the objects alive, and sk_X509_free later
  // frees the stack alone. The leaf is left out because the context gets it separately.
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  for (std::size_t i = 1; i < certificates_.size(); ++i) {
    sk_X509_push(untrusted, certificates_[i]->x509());
  }
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, certificates_[0]->x509(), untrusted);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
  for (const auto& policy : policies_) {
    if (!policy || !policy->isSSL()) continue;
    X509_VERIFY_PARAM_set_purpose(param, policy->server() ? X509_PURPOSE_SSL_SERVER
                                                         : X509_PURPOSE_SSL_CLIENT);
    if (policy->host() && !policy->host()->empty()) {
      const std::string& host = *policy->host();
      if (isIpLiteral(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
      } else {
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
      }
    }
  }
  int ok = X509_verify_cert(ctx);
  int error = ok == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
  // Verification can fail without recording an error; without this line such a failure would be
  // reported as a good chain.
  if (ok != 1 && error == X509_V_OK) error = X509_V_ERR_UNSPECIFIED;
  reason_ = X509_verify_cert_error_string(error);
  chain_.clear();
  // get1 returns a chain with references of its own. fromX509 adds one per certificate, and
  // sk_X509_pop_free then drops the originals.
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get1_chain(ctx)) {
    for (int i = 0; i < sk_X509_num(chain); ++i) {
      chain_.push_back(Certificate::fromX509(sk_X509_value(chain, i)));
    }
    sk_X509_pop_free(chain, X509_free);
  }
  // With no chain built, the accessors still have the given certificates to return.
  if (chain_.empty()) chain_ = certificates_;
  X509_STORE_CTX_free(ctx);
  sk_X509_free(untrusted);
  X509_STORE_free(store);
  result_ = resultFor(error);
  return *result_;
}

std::size_t Trust::certificateCount() const {
  return result_ ? chain_.size() : certificates_.size();
}

CertificatePtr Trust::certificateAtIndex(std::size_t index) const {
  const auto& list = result_ ? chain_ : certificates_;
  return index < list.size() ? list[index] : nullptr;
}

// Reads the given leaf, not chain_, so it works before evaluation as well.
KeyPtr Trust::copyPublicKey() const { return certificates_[0]->publicKey(); }

}  // namespace sec
