/*
 * Supplies the PEM certificate and private key for the server's TLS. ensureTlsCertificate prepares
 * the folder and returns the two paths at once when both files exist; otherwise makeSelfSigned
 * builds a pair in memory and writePemFile stores each part. Nothing reaches the disk until the
 * whole pair has been made. The helpers write to their error pointer unchecked, so the entry point
 * passes them a string of its own and copies it out only if the caller gave one.
 */
#include "appserver/server/TlsCertificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace qd::server {

namespace {

// The free function is part of the type, so each pointer frees its OpenSSL object on every early
// return and stores no function pointer.
template <typename T, void (*F)(T*)> struct Deleter {
    void operator()(T* p) const { F(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Takes the oldest entry from this thread's OpenSSL error queue and removes it, so a second call
// reports the next one.
QString lastOpenSslError() {
    char buf[256] = {};
    const unsigned long e = ERR_get_error();
    if (e == 0)
        return QStringLiteral("unknown OpenSSL error");
    ERR_error_string_n(e, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// Issuer and subject are the same certificate because it signs itself. The "hash" value is
// computed from the subject's public key, so the key must be set before this runs. X509_add_ext
// stores a copy, hence the free on success and failure alike.
bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Writes PEM text to a new file created with the given mode (never wider than asked for).
bool writePemFile(const QString& path, const QByteArray& pem, mode_t mode, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    // The mode given here counts only for a new file and is reduced by the umask; the fchmod that
    // follows also sets it on a file that was already there.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    ::fchmod(fd, mode);
    qsizetype done = 0;
    // write() may accept fewer bytes than offered, so the loop continues from the first byte not
    // yet written.
    while (done < pem.size()) {
        const ssize_t n = ::write(fd, pem.constData() + done, size_t(pem.size() - done));
        if (n <= 0) {
            ::close(fd);
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

// BIO_get_mem_data points into the BIO's own buffer; the copy stays valid after the BIO is freed.
QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(n));
}

bool makeSelfSigned(QByteArray* certPem, QByteArray* keyPem, QString* error) {
    PKeyPtr key(EVP_RSA_gen(2048));
    X509Ptr cert(X509_new());
    if (!key || !cert) {
        *error = lastOpenSslError();
        return false;
    }
    X509_set_version(cert.get(), 2); // v3

    // A random positive 127-bit serial: every data directory gets its own identity.
    unsigned char serialBytes[16];
    RAND_bytes(serialBytes, sizeof serialBytes);
    // For example, a first byte of 0xE3 becomes 0x63; a set top bit would make the DER integer
    // need an extra leading zero byte.
    serialBytes[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serialBytes, sizeof serialBytes, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);

    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600); // tolerate small clock skew
    // Counted from now, not from notBefore: 3650 days plus 3 for the leap days that ten years can
    // hold, 3653 in all.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600 + 3 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());

    // This name belongs to the certificate, so it is filled in place and not freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Q-Docket demo server"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);

    if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
        !addExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(cert.get(), NID_subject_key_identifier, "hash") ||
        !addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")) {
        *error = lastOpenSslError();
        return false;
    }
    // The signature covers all fields and extensions, so it has to come last. Success returns the
    // signature's length, not 1.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        *error = lastOpenSslError();
        return false;
    }

    BioPtr certBio(BIO_new(BIO_s_mem()));
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    // No cipher is passed, so the key is written unencrypted and loads without a passphrase; the
    // file and folder modes restrict who can read it.
    if (!PEM_write_bio_X509(certBio.get(), cert.get()) ||
        !PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
        *error = lastOpenSslError();
        return false;
    }
    *certPem = bioBytes(certBio.get());
    *keyPem = bioBytes(keyBio.get());
    return true;
}

} // namespace

bool ensureTlsCertificate(const QString& tlsDir, TlsFiles* out, QString* error) {
    QString why;
    if (!QDir().mkpath(tlsDir)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(tlsDir);
        return false;
    }
    QFile::setPermissions(tlsDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TlsFiles files;
    files.certificate = QDir(tlsDir).absoluteFilePath(QStringLiteral("cert.pem"));
    files.privateKey = QDir(tlsDir).absoluteFilePath(QStringLiteral("key.pem"));
    const bool haveCert = QFileInfo::exists(files.certificate);
    const bool haveKey = QFileInfo::exists(files.privateKey);
    // Only existence is checked, not content. If just one file is there, both are written anew,
    // since a certificate works only with its own key.
    if (haveCert && haveKey) {
        *out = files;
        return true;
    }
    QByteArray certPem, keyPem;
    if (!makeSelfSigned(&certPem, &keyPem, &why)) {
        if (error)
            *error = QStringLiteral("cannot make the TLS certificate: %1").arg(why);
        return false;
    }
    // The key is written first, so that a certificate on disk always has its key beside it.
    if (!writePemFile(files.privateKey, keyPem, 0600, &why) ||
        // Owner-only like everything in the data folder: a later start finds nothing to
        // tighten, so it also starts on a disk that has turned read-only.
        !writePemFile(files.certificate, certPem, 0600, &why)) {
        if (error)
            *error = why;
        return false;
    }
    *out = files;
    return true;
}

} // namespace qd::server
