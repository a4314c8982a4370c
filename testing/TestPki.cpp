/*
 * Builds a small certificate hierarchy in memory with OpenSSL and encodes its items as DER or PEM.
 * Every certificate goes through `make`, which creates a fresh key, fills in the fields and
 * extensions, and signs last. The constructor goes from the root downwards because each signature
 * needs the issuer's finished certificate and key. Failed checks throw, so a failure during the
 * first call of `shared` reaches that caller.
 */
#include "testing/TestPki.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace testkit {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

std::shared_ptr<EVP_PKEY> newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "key generation");
  return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context lets values such as "hash" and "keyid" read the keys and identifiers of these two
  // certificates, so the subject's public key must be set before extensions are added.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

struct CertRequest {
  std::string commonName;
  bool ca = false;
  std::string subjectAltName;  // empty: none
  long notBeforeDays = -1;
  long notAfterDays = 365;
};

// Signs with issuerKey; a null issuer makes the certificate self-signed.
PkiItem make(const CertRequest& request, const PkiItem* issuer) {
  PkiItem item;
  item.key = newKey();
  X509* cert = X509_new();
  check(cert != nullptr, "X509_new");
  item.cert = std::shared_ptr<X509>(cert, X509_free);
  // X.509 counts versions from zero: 2 means v3, the version that allows extensions.
  X509_set_version(cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear the serial fits in 16 DER bytes; a set bit would need an extra zero
  // byte in front to stay positive.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_time_adj_ex(X509_getm_notBefore(cert), static_cast<int>(request.notBeforeDays), 0, nullptr);
  X509_time_adj_ex(X509_getm_notAfter(cert), static_cast<int>(request.notAfterDays), 0, nullptr);
  X509_set_pubkey(cert, item.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Loopback Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1,
                             -1, 0);
  // A self-signed certificate is its own issuer, so its subject name has to be complete before it
  // is copied as the issuer name.
  X509* issuerCert = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  if (request.ca) {
    addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
  }
  addExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
  // "keyid:always" fails unless the issuer has a subject key identifier, which the line above
  // gives to each certificate made here.
  if (issuer) addExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
  if (!request.subjectAltName.empty()) {
    addExtension(cert, issuerCert, NID_subject_alt_name, request.subjectAltName.c_str());
  }
  EVP_PKEY* signKey = issuer ? issuer->key.get() : item.key.get();
  // Signing covers all fields and extensions, so nothing in the certificate may change after this.
  check(X509_sign(cert, signKey, EVP_sha256()) > 0, "signing");
  return item;
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The BIO still owns the bytes behind `data`, so they are copied before it is freed.
  std::string text(data, static_cast<size_t>(size));
  BIO_free(bio);
  return text;
}

}  // namespace

ns::Data PkiItem::der() const {
  // The first call only measures. The second writes and moves its pointer past the end, which is
  // why it gets the separate variable `p`.
  int size = i2d_X509(cert.get(), nullptr);
  ns::Data out(static_cast<size_t>(size > 0 ? size : 0));
  unsigned char* p = out.data();
  i2d_X509(cert.get(), &p);
  return out;
}

std::string PkiItem::pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert.get());
  return bioText(bio);
}

std::string PkiItem::keyPem() const {
  if (!key) return {};
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return bioText(bio);
}

TestPki::TestPki() {
  const std::string localNames = "DNS:localhost,IP:127.0.0.1";
  root = make({"Loopback Test Root", true, "", -1, 3650}, nullptr);
  intermediate = make({"Loopback Test Intermediate", true, "", -1, 3650}, &root);
  leaf = make({"localhost", false, localNames, -1, 365}, &intermediate);
  wrongHost = make({"wrong.example", false, "DNS:wrong.example", -1, 365}, &intermediate);
  selfSigned = make({"localhost", false, localNames, -1, 365}, nullptr);
  // Valid from 30 days ago until 2 days ago, so only the dates set it apart from `leaf`.
  expired = make({"localhost", false, localNames, -30, -2}, &intermediate);
}

const TestPki& TestPki::shared() {
  static const TestPki pki;
  return pki;
}

std::vector<PkiItem> TestPki::chainFor(const PkiItem& serverLeaf) const {
  // Compares pointers, not contents: a copy of `selfSigned` matches because it shares the
  // certificate, and any other item gets the intermediate added.
  if (serverLeaf.cert == selfSigned.cert) return {serverLeaf};
  return {serverLeaf, intermediate};
}

}  // namespace testkit
