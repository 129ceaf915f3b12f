/*
 * Refuses TLS on Windows: the key pair check returns the reason from missing(), no PEM text counts
 * as holding trust, and a client passes only under the None policy.
 */
#include "TlsSupport.h"

namespace TlsSupport {

std::string missing() {
    return "TLS is not available in orvlink for Windows (its HTTP server is built without a TLS library); "
           "serve plain HTTP on 127.0.0.1 behind a TLS proxy, or run orvlink on Linux";
}

std::string keyPairError(const std::string&, const std::string&) {
    return missing();
}

bool holdsTrust(const std::string&) {
    return false;
}

bool clientCertificatePasses(MHD_Connection*, WebConfig::ClientAuth policy) {
    return policy == WebConfig::ClientAuth::None;
}

} // namespace TlsSupport
