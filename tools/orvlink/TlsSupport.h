#pragma once

// The exporter's TLS library calls: GnuTLS on POSIX. The Windows build of the HTTP server has no TLS
// (no TLS library is built for Windows), so there a web configuration that asks for TLS is refused.

#include "WebConfig.h"

#include <string>

struct MHD_Connection;

namespace TlsSupport {

// Empty when this build serves TLS, else why it does not.
std::string missing();
// Empty when the certificate and key (PEM) belong together, else why not.
std::string keyPairError(const std::string& certificatePem, const std::string& keyPem);
// Whether the PEM text holds at least one certificate to trust.
bool holdsTrust(const std::string& authoritiesPem);
// Whether the client's certificate passes the policy; no certificate needs checking without one.
bool clientCertificatePasses(MHD_Connection* connection, WebConfig::ClientAuth policy);

} // namespace TlsSupport
