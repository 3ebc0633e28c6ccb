#pragma once
// The route that serves the browser build at /play.
#include <filesystem>
#include <string>

namespace tracker {

class Server;

// GET /play/<file> from folder (the page, its script, wasm and data, with their content types and
// validators) and /play/settings.json with the management client's key.
void AddPlayRoute(Server& server, const std::filesystem::path& folder, std::string secretKey);

}  // namespace tracker
