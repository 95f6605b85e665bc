#pragma once
// The server's TLS identity: a self-signed certificate made on first start.

#include <QString>

namespace qd::server {

/// Paths of the PEM files that make up the server's TLS identity.
struct TlsFiles {
    QString certificate; ///< DIR/tls/cert.pem, the file clients add to their trusted list
    QString privateKey;  ///< DIR/tls/key.pem, mode 0600
};

/// Returns the certificate and key under tlsDir, creating a self-signed pair on first use:
/// RSA 2048, CN "localhost", subjectAltName IP:127.0.0.1 and DNS:localhost, valid ten years.
/// Existing files are kept as they are (an operator may put a real certificate there).
/// The folder is created with mode 0700. Returns false with *error on failure.
bool ensureTlsCertificate(const QString& tlsDir, TlsFiles* out, QString* error);

} // namespace qd::server
