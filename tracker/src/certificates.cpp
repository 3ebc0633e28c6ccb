/*
 * Keeps a small certificate authority on disk: a self-signed CA, a localhost server certificate
 * signed by it, and the key of each. EnsureCertificates is the way in: it restricts the directory,
 * lets StillGood decide whether the present files can be reused, and otherwise makes both pairs
 * anew and stores them through WriteOwnerOnly. That writer also serves main for the secret key and
 * the port file. Failures travel back as false or an empty result, with the text built by Fail.
 */
#include "tracker/certificates.hpp"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace tracker {
namespace {

// The free function is a template argument, so the deleter holds no state and each handle stays as
// small as a plain pointer.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Returns false in every case, so a caller can report and leave in one statement. A null error
// drops the message, but the OpenSSL queue is emptied all the same.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) {
        unsigned long code = ERR_get_error();
        if (code != 0) {
            char text[256];
            ERR_error_string_n(code, text, sizeof text);
            message += std::string(" (") + text + ")";
        }
        *error = std::move(message);
    }
    // OpenSSL queues errors per thread; leftovers would otherwise be attached to some later,
    // unrelated message.
    ERR_clear_error();
    return false;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The "hash" and "keyid" values are computed from the certificates given here, so the
    // subject's public key must be set before any extension is added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    // X509_add_ext stores its own copy, so this one is freed whether or not the call worked.
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (itself when there is no issuer).
Cert MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long days, bool ca) {
    Cert cert(X509_new());
    if (!cert) return nullptr;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return nullptr;
    serial[0] &= 0x7f;  // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    // From here on ok carries the first failure: each later step is skipped by its && and the
    // function ends with null. BN_free accepts the null that a failed conversion leaves.
    bool ok = bn != nullptr && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
    // The field counts from zero, so 2 means version 3, the one that allows extensions.
    ok = ok && X509_set_version(cert.get(), 2) == 1;
    // Starts an hour in the past, so that a client whose clock runs slightly behind does not
    // reject a fresh certificate.
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr;
    ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600) != nullptr;
    ok = ok && X509_set_pubkey(cert.get(), key) == 1;
    X509_NAME* name = X509_get_subject_name(cert.get());
    ok = ok && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>("Hushvale development tracker"), -1,
                                          -1, 0) == 1;
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                                          -1, -1, 0) == 1;
    X509* signer = issuer != nullptr ? issuer : cert.get();
    // Copies the signer's subject name. For the CA the signer is the certificate itself, which is
    // why its own name is filled in first.
    ok = ok && X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1;
    if (ca) {
        // A path length of 0 lets this CA sign server certificates but no further CAs.
        ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        ok = ok && AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients match the host against this list, so a server reached by another name or address
        // fails their host check even with the CA accepted.
        ok = ok && AddExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
        // Copied from the CA's subject key identifier, which the branch above put there.
        ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // The signature covers the fields set so far, so signing comes last. It returns the
    // signature's length, hence the test for more than 0.
    ok = ok && X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0;
    return ok ? std::move(cert) : nullptr;
}

std::string ToPem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) return {};
    char* data = nullptr;
    // The bytes belong to the BIO and vanish with it, so they are copied into the string before
    // returning.
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written without a passphrase and the file's mode is what
    // guards it.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) return {};
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

Cert ReadCertificate(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    Cert cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    return cert;
}

// The existing pair is kept when the server certificate is signed by the CA, still valid for a day,
// and its key file is there.
bool StillGood(const CertificateFiles& files) {
    std::error_code ec;
    if (!std::filesystem::exists(files.serverKey, ec) || !std::filesystem::exists(files.caKey, ec)) return false;
    Cert ca = ReadCertificate(files.ca);
    Cert server = ReadCertificate(files.server);
    if (!ca || !server) return false;
    EVP_PKEY* caPublic = X509_get0_pubkey(ca.get());
    // Checks only the signature, not dates or names. A ca.pem from another generation fails here.
    bool ok = caPublic != nullptr && X509_verify(server.get(), caPublic) == 1;
    if (ok) {
        std::FILE* file = std::fopen(files.serverKey.c_str(), "rb");
        PKey key(file != nullptr ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr);
        if (file != nullptr) std::fclose(file);
        // Catches a key and certificate that do not belong together, such as after a stop between
        // two of the writes in EnsureCertificates.
        ok = key && X509_check_private_key(server.get(), key.get()) == 1;
    }
    time_t tomorrow = time(nullptr) + 24 * 3600;
    // A certificate with 20 hours left is replaced and one with 30 is kept. X509_cmp_time gives 0
    // on error, which counts as expired.
    ok = ok && X509_cmp_time(X509_get0_notAfter(server.get()), &tomorrow) > 0;
    ERR_clear_error();
    return ok;
}

}  // namespace

bool WriteOwnerOnly(const std::filesystem::path& path, const std::string& content, std::string* error) {
    // Written beside the target and renamed over it, so a crash never leaves half a key.
    std::filesystem::path temp = path;
    // The suffix goes on the full name, ca.pem becoming ca.pem.tmp, so both lie in one directory
    // and the rename stays atomic.
    temp += ".tmp";
    ::unlink(temp.c_str());
    // O_EXCL refuses an existing name, so a leftover from an interrupted run has to be unlinked
    // first.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(error, "cannot create " + temp.string() + ": " + std::strerror(errno));
    bool ok = ::fchmod(fd, 0600) == 0;
    std::size_t done = 0;
    // write may take only part of the data, so the loop continues from done; an interrupted call
    // is simply repeated.
    while (ok && done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename does, or a power loss could leave the final
    // name on an empty file.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved first, because the unlink may overwrite errno.
        std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return Fail(error, "cannot write " + path.string() + ": " + why);
    }
    return true;
}

std::optional<CertificateFiles> EnsureCertificates(const std::filesystem::path& directory, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        Fail(error, "cannot create " + directory.string() + ": " + ec.message());
        return std::nullopt;
    }
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
    if (ec) {
        Fail(error, "cannot restrict " + directory.string() + ": " + ec.message());
        return std::nullopt;
    }
    CertificateFiles files{directory / "ca.pem", directory / "ca-key.pem", directory / "server.pem",
                           directory / "server-key.pem"};
    if (StillGood(files)) return files;

    // Both pairs are renewed together, even when only the server certificate ran out. A game using
    // a copy of the old ca.pem then needs the new one.
    PKey caKey(EVP_EC_gen("P-256"));
    PKey serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) {
        Fail(error, "cannot make keys");
        return std::nullopt;
    }
    Cert ca = MakeCertificate(caKey.get(), "Hushvale development CA", nullptr, caKey.get(), 3650, true);
    Cert server = ca ? MakeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), 825, false) : nullptr;
    if (!ca || !server) {
        Fail(error, "cannot make certificates");
        return std::nullopt;
    }
    // Keys first: a certificate without its key would be kept by the check above only if the key existed.
    if (!WriteOwnerOnly(files.caKey, ToPem(caKey.get()), error) ||
        !WriteOwnerOnly(files.serverKey, ToPem(serverKey.get()), error) ||
        !WriteOwnerOnly(files.ca, ToPem(ca.get()), error) || !WriteOwnerOnly(files.server, ToPem(server.get()), error))
        return std::nullopt;
    files.created = true;
    return files;
}

}  // namespace tracker
