/*
 * Makes P-256 keys and X.509 certificates with OpenSSL and writes them as PEM files. The
 * constructor creates the authority first, because issue() signs with its key and copies its name
 * as issuer; selfSigned() goes through the same makeCertificate with no issuer. Impl keeps the
 * authority's key in memory, and only its certificate is written to the folder. A failure checked
 * by require() throws.
 */
#include "support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace qm::test {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertificateDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making a test certificate: ") + what);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  require(key != nullptr, "no key");
  return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives the extension code access to both certificates; the value "hash" needs the
  // subject's public key from it.
  X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  require(extension != nullptr, "bad extension");
  X509_add_ext(certificate, extension, -1);
  // X509_add_ext stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(extension);
}

// issuer and issuerKey null: the certificate signs itself.
Certificate makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                            bool authority, const std::string& subjectAltName, long serial) {
  Certificate c(X509_new());
  require(c != nullptr, "no certificate");
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  // Valid from an hour before now until a day after.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 86400);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  // A certificate that signs itself is its own issuer, so its subject name must be filled in
  // before the issuer name is copied from it.
  X509* signer = issuer ? issuer : c.get();
  X509_set_issuer_name(c.get(), X509_get_subject_name(signer));
  if (authority) {
    addExtension(c.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(c.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(c.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(c.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(c.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(c.get(), signer, NID_subject_alt_name, subjectAltName);
  }
  // The identifier is a hash of the public key, which therefore has to be set by now.
  addExtension(c.get(), signer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the fields and extensions above; a later
  // change would make it invalid. X509_sign returns the signature's length, or 0 on failure.
  require(X509_sign(c.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "cannot sign");
  return c;
}

void writeCertificate(X509* c, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  require(f != nullptr, "cannot write the certificate file");
  const bool ok = PEM_write_X509(f, c) == 1;
  // Closed before the check, so that the file is not left open when require() throws.
  std::fclose(f);
  require(ok, "cannot write the certificate");
}

void writeKey(EVP_PKEY* k, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  require(f != nullptr, "cannot write the key file");
  // No cipher and no passphrase: the key is written unencrypted and can be loaded without a
  // prompt.
  const bool ok = PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  require(ok, "cannot write the key");
}

}  // namespace

struct TestCertificates::Impl {
  std::filesystem::path folder;
  Key key;
  Certificate certificate;
  // Goes up with each certificate, so no two from one object share a serial number: the authority
  // has 1, the next one 2.
  long serial = 1;

  LoopbackTls write(const std::string& name, EVP_PKEY* k, X509* c) {
    LoopbackTls files{(folder / (name + ".crt")).string(), (folder / (name + ".key")).string()};
    writeCertificate(c, files.certificateFile);
    writeKey(k, files.keyFile);
    return files;
  }
};

TestCertificates::TestCertificates(std::filesystem::path folder) : impl_(std::make_unique<Impl>()) {
  // The folder must already exist, as nothing here creates it.
  impl_->folder = std::move(folder);
  impl_->key = newKey();
  impl_->certificate =
      makeCertificate(impl_->key.get(), "Quillmark test authority", nullptr, nullptr, true, {}, impl_->serial++);
  authorityFile_ = (impl_->folder / "authority.crt").string();
  writeCertificate(impl_->certificate.get(), authorityFile_);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TestCertificates::~TestCertificates() = default;

// The key and certificate are freed on return and live on in the files. A name used twice
// overwrites the earlier pair, and "authority" would overwrite the authority's own certificate.
LoopbackTls TestCertificates::issue(const std::string& name, const std::string& subjectAltName) {
  Key key = newKey();
  Certificate c = makeCertificate(key.get(), name, impl_->certificate.get(), impl_->key.get(), false, subjectAltName,
                                  impl_->serial++);
  return impl_->write(name, key.get(), c.get());
}

LoopbackTls TestCertificates::selfSigned(const std::string& name, const std::string& subjectAltName) {
  Key key = newKey();
  Certificate c = makeCertificate(key.get(), name, nullptr, nullptr, false, subjectAltName, impl_->serial++);
  return impl_->write(name, key.get(), c.get());
}

}  // namespace qm::test
