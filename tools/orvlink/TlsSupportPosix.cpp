/*
 * Answers the web configuration's and the exporter's TLS questions with GnuTLS. The two PEM checks
 * each allocate throwaway credentials, load the text into them, free them and keep only the
 * result. The policy check reads the GnuTLS session that libmicrohttpd keeps for the connection.
 */
#include "TlsSupport.h"

#include <gnutls/gnutls.h>
#include <microhttpd.h>

namespace TlsSupport {

namespace {

// Points at the string's own bytes without copying, so the string must outlive the datum; each
// caller uses it for one GnuTLS call only.
gnutls_datum_t datum(const std::string& text) {
    return gnutls_datum_t{reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                          static_cast<unsigned>(text.size())};
}

} // namespace

std::string missing() {
    return "";
}

std::string keyPairError(const std::string& certificatePem, const std::string& keyPem) {
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_certificate_allocate_credentials(&credentials);
    const gnutls_datum_t certificateData = datum(certificatePem);
    const gnutls_datum_t keyData = datum(keyPem);
    const int result =
        gnutls_certificate_set_x509_key_mem(credentials, &certificateData, &keyData, GNUTLS_X509_FMT_PEM);
    gnutls_certificate_free_credentials(credentials);
    return result < 0 ? gnutls_strerror(result) : "";
}

bool holdsTrust(const std::string& authoritiesPem) {
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_certificate_allocate_credentials(&credentials);
    const gnutls_datum_t data = datum(authoritiesPem);
    const int result = gnutls_certificate_set_x509_trust_mem(credentials, &data, GNUTLS_X509_FMT_PEM);
    gnutls_certificate_free_credentials(credentials);
    // The trust call returns how many certificates it loaded, or a negative error, so PEM text
    // holding no certificate gives 0 and fails.
    return result > 0;
}

bool clientCertificatePasses(MHD_Connection* connection, WebConfig::ClientAuth policy) {
    // Request asks for a certificate but passes without one. VerifyIfGiven passes when none is
    // presented, RequireAny passes with any, and the verifying policies need verify_peers2 to
    // succeed with no status bits set.
    if (policy == WebConfig::ClientAuth::None || policy == WebConfig::ClientAuth::Request)
        return true;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (info == nullptr || info->tls_session == nullptr)
        return false;
    auto session = static_cast<gnutls_session_t>(info->tls_session);
    unsigned count = 0;
    const bool presented = gnutls_certificate_get_peers(session, &count) != nullptr && count > 0;
    if (!presented)
        return policy == WebConfig::ClientAuth::VerifyIfGiven;
    if (policy == WebConfig::ClientAuth::RequireAny)
        return true;
    unsigned status = 0;
    return gnutls_certificate_verify_peers2(session, &status) == 0 && status == 0;
}

} // namespace TlsSupport
