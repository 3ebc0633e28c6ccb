#pragma once
// The tracker's own certificate authority and server certificate, made once in the data directory:
//   ca.pem (give it to the game's --ca-file), ca-key.pem, server.pem, server-key.pem.
// Every file is readable by the owner only and the directory is closed to others. The server
// certificate names localhost, 127.0.0.1 and ::1.
#include <filesystem>
#include <optional>
#include <string>

namespace tracker {

struct CertificateFiles {
    std::filesystem::path ca, caKey, server, serverKey;
    bool created = false;  // made by this call
};

// Makes the files when one is missing or the server certificate no longer checks against the CA.
std::optional<CertificateFiles> EnsureCertificates(const std::filesystem::path& directory, std::string* error);

// Creates `path` (or replaces it) readable and writable by the owner only, with `content`.
bool WriteOwnerOnly(const std::filesystem::path& path, const std::string& content, std::string* error);

}  // namespace tracker
