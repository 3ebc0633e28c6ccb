// GET /play: the browser build of the game (its page, script, wasm and data) from a folder, so a phone
// on the network plays it and reports to the tracker that served it, with no cross-origin setup.
#include "play_route.hpp"

#include <httplib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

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

bool Accepts(const httplib::Request& req, std::string_view coding) {
    return req.get_header_value("Accept-Encoding").find(coding) != std::string::npos;
}

}  // namespace

void AddPlayRoute(httplib::Server& http, const std::filesystem::path& folder, std::string secretKey) {
    http.Get("/play", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/play/"); });
    // The management client's key, as the desktop game gets it from its environment: the page is the
    // studio's own build, served by its development tracker.
    http.Get("/play/settings.json", [secretKey](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(nlohmann::json{{"secretKey", secretKey}}.dump(), "application/json");
    });
    http.Get(R"(/play/([a-z0-9_.]*))", [folder](const httplib::Request& req, httplib::Response& res) {
        std::string name = req.matches[1].str();
        if (name.empty()) name = "index.html";
        const char* type = ContentType(name);
        std::error_code ec;
        const auto path = folder / name;
        if (type == nullptr || name.find("..") != std::string::npos || !std::filesystem::is_regular_file(path, ec)) {
            res.status = 404;
            res.set_content("not part of the game's page\n", "text/plain");
            return;
        }
        // The build is replaced in place: each file is checked again on every load, and sent again only
        // when it changed.
        const auto stamp = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
        const std::string tag =
            "\"" + std::to_string(std::filesystem::file_size(path, ec)) + "-" + std::to_string(stamp) + "\"";
        res.set_header("Cache-Control", "no-cache");
        res.set_header("ETag", tag);
        res.set_header("X-Content-Type-Options", "nosniff");
        if (req.get_header_value("If-None-Match") == tag) {
            res.status = 304;
            return;
        }
        // The build leaves a gzip copy of its large files beside them.
        auto send = path;
        if (auto gz = path; Accepts(req, "gzip") && std::filesystem::is_regular_file(gz += ".gz", ec)) {
            send = gz;
            res.set_header("Content-Encoding", "gzip");
        }
        res.set_header("Vary", "Accept-Encoding");
        std::ifstream in(send, std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        res.set_content(std::move(body), type);
    });
}

}  // namespace tracker
