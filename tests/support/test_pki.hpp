/*
 * Builds certificates in memory for TLS tests. A TestPki makes its own CA key and self-signed root
 * on construction; Server() then issues a key and a certificate signed by that root, and WriteCa()
 * saves the root for a client to trust. Both kinds go through Make, which differs only in signer
 * and extensions. A second TestPki has another CA key, so its certificates do not verify against
 * the first root.
 */
#pragma once
// A certificate authority made for one test, and server certificates it signs: good, expired, for another
// host, or signed by a stranger. Keys are EC P-256, made fresh in memory.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace testing_support {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

// The certificate keeps its own reference to the public key, so the two members can be released in
// either order.
struct ServerIdentity {
    Pkey key;
    Cert cert;
};

class TestPki {
public:
    // With no issuer and no issuer key, Make signs the root with its own key. It is valid from now
    // for 3600 seconds.
    TestPki()
        : _caKey(NewKey()), _ca(Make(_caKey.get(), "Hushvale Test CA", nullptr, nullptr, nullptr, 0, 3600, true)) {}

    // Borrowed: the pointer is good only while this object lives.
    X509* Ca() const { return _ca.get(); }

    // valid from `from` to `to` seconds relative to now; san like "IP:127.0.0.1,DNS:localhost".
    ServerIdentity Server(const char* san = "IP:127.0.0.1,DNS:localhost", long from = -60, long to = 3600) const {
        // For an expired certificate pass both bounds in the past, such as from = -7200 and to =
        // -3600. The default start of -60 leaves a minute for clock differences.
        ServerIdentity id{NewKey(), nullptr};
        id.cert = Make(id.key.get(), "hushvale-test-server", san, _ca.get(), _caKey.get(), from, to, false);
        return id;
    }

    // Writes the CA certificate as PEM.
    void WriteCa(const std::string& path) const {
        // Replaces an existing file. Only the certificate goes out; the CA key stays in memory.
        FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) throw std::runtime_error("cannot write " + path);
        PEM_write_X509(f, _ca.get());
        std::fclose(f);
    }

private:
    static Pkey NewKey() {
        Pkey key(EVP_EC_gen("P-256"));
        if (!key) throw std::runtime_error("key generation failed");
        return key;
    }

    // Builds an extension from its text form. The context supplies the certificates that "hash"
    // and "keyid" are computed from, so the subject's public key must be set first.
    static void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (ext == nullptr) throw std::runtime_error("bad extension");
        // Adds a copy at the end of the list, so the original is still ours to free.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    static Cert Make(EVP_PKEY* key, const char* cn, const char* san, X509* issuer, EVP_PKEY* issuerKey, long from,
                     long to, bool ca) {
        // Shared by all instances in the process, so no two certificates get the same serial.
        static long serial = 1;
        Cert cert(X509_new());
        // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
        X509_set_version(cert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), from);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), to);
        X509_set_pubkey(cert.get(), key);
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        X509* signer = issuer != nullptr ? issuer : cert.get();
        X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
        if (ca) {
            AddExt(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
            AddExt(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
            // Server certificates point back to this identifier through "keyid", so the root has
            // to carry it.
            AddExt(cert.get(), signer, NID_subject_key_identifier, "hash");
        } else {
            AddExt(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
            AddExt(cert.get(), signer, NID_ext_key_usage, "serverAuth");
            AddExt(cert.get(), signer, NID_subject_alt_name, san);
            AddExt(cert.get(), signer, NID_authority_key_identifier, "keyid");
        }
        // The signature covers everything set above, so signing comes last; a later change would
        // invalidate it.
        X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256());
        return cert;
    }

    // Declared before _ca because members are built in this order and the root is signed with this
    // key.
    Pkey _caKey;
    Cert _ca;
};

}  // namespace testing_support
