#pragma once
// A certificate authority made afresh for one test, and server certificates that it
// signs or that sign themselves, written as PEM files into a folder. The authority's
// file is what a client is given as its CA bundle.
//
//   TestCertificates certificates(folder.path());
//   LoopbackServer server({}, 8, certificates.issue("loopback", "IP:127.0.0.1"));
//   settings.caBundle = certificates.authorityFile();

#include "support/LoopbackServer.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qm::test {

class TestCertificates {
 public:
  explicit TestCertificates(std::filesystem::path folder);
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;
  ~TestCertificates();

  const std::string& authorityFile() const { return authorityFile_; }

  // A server certificate for subjectAltName ("IP:127.0.0.1", "DNS:elsewhere.test"),
  // signed by the authority; name tells its files apart.
  LoopbackTls issue(const std::string& name, const std::string& subjectAltName);
  // The same, signed by its own key: no authority vouches for it.
  LoopbackTls selfSigned(const std::string& name, const std::string& subjectAltName);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string authorityFile_;
};

}  // namespace qm::test
