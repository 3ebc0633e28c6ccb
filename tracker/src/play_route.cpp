// GET /play: the browser build of the game (its page, script, wasm and data) from a folder, so a phone
// on the network plays it and reports to the tracker that served it, with no cross-origin setup.
#include "tracker/play_route.hpp"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "tracker/server.hpp"

namespace tracker {
namespace {

struct FileType {
    const char* extension;
    const char* contentType;
};

constexpr FileType kTypes[] = {
    {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},         {".data", "application/octet-stream"},
    {".json", "application/json"},         {".png", "image/png"},
};

const char* ContentType(const std::string& name) {
    for (const FileType& t : kTypes)
        if (name.ends_with(t.extension)) return t.contentType;
    return nullptr;
}

bool Accepts(const http::Request& req, std::string_view coding) {
    const std::string* accepted = req.Header("accept-encoding");
    return accepted != nullptr && accepted->find(coding) != std::string::npos;
}

// The build's files are flat, with plain lower-case names: anything else is not part of it.
bool PlainName(const std::string& name) {
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
    return name.find("..") == std::string::npos;
}

http::Response NotFound() {
    http::Response res;
    res.status = 404;
    res.body = "not part of the game's page\n";
    return res;
}

}  // namespace

void AddPlayRoute(Server& server, const std::filesystem::path& folder, std::string secretKey) {
    server.Get("/play", [](const http::Request&) {
        http::Response res;
        res.status = 302;
        res.headers.emplace_back("Location", "/play/");
        return res;
    });
    // The management client's key, as the desktop game gets it from its environment: the page is the
    // studio's own build, served by its development tracker.
    server.Get("/play/settings.json", [secretKey](const http::Request&) {
        http::Response res;
        res.headers.emplace_back("Cache-Control", "no-store");
        res.contentType = "application/json";
        res.body = nlohmann::json{{"secretKey", secretKey}}.dump();
        return res;
    });
    server.Get("/play/", [folder](const http::Request& req) {
        std::string name = req.path.substr(std::string_view("/play/").size());
        if (name.empty()) name = "index.html";
        const char* type = ContentType(name);
        std::error_code ec;
        const auto path = folder / name;
        if (type == nullptr || !PlainName(name) || !std::filesystem::is_regular_file(path, ec)) return NotFound();
        // The build is replaced in place: each file is checked again on every load, and sent again only
        // when it changed.
        const auto stamp = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
        const std::string tag =
            "\"" + std::to_string(std::filesystem::file_size(path, ec)) + "-" + std::to_string(stamp) + "\"";
        http::Response res;
        res.headers = {{"Cache-Control", "no-cache"}, {"ETag", tag}, {"X-Content-Type-Options", "nosniff"}};
        if (const std::string* seen = req.Header("if-none-match"); seen != nullptr && *seen == tag) {
            res.status = 304;
            return res;
        }
        // The build leaves a gzip copy of its large files beside them.
        auto send = path;
        if (auto gz = path; Accepts(req, "gzip") && std::filesystem::is_regular_file(gz += ".gz", ec)) {
            send = gz;
            res.headers.emplace_back("Content-Encoding", "gzip");
        }
        res.headers.emplace_back("Vary", "Accept-Encoding");
        std::ifstream in(send, std::ios::binary);
        res.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        res.contentType = type;
        return res;
    });
}

}  // namespace tracker
