#include "options.hpp"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

#include "engine/http.hpp"

namespace app {

std::string DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::string(xdg) + "/hushvale";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.local/share/hushvale";
    return ".hushvale";
}

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    CLI::App cli{"Hushvale - make soothing touch-and-sound videos and grow your followers."};
    cli.set_version_flag("--version", std::string(HUSHVALE_APP_VERSION_TEXT));
    options.dataDir = DefaultDataDir();
    cli.add_flag("--headless", options.headless, "Run the game loop without a window");
    cli.add_option("--data-dir", options.dataDir, "Where preferences and logs are kept")->capture_default_str();
    cli.add_option("--seed", options.seed, "Seed for the random source (same seed, same game)");
    double seconds = 0;
    auto* secondsOpt =
        cli.add_option("--seconds", seconds, "Run this much game time, then exit")->check(CLI::PositiveNumber);
    cli.add_flag("--debug-log", options.debugLog, "Write the studio components' debug log (also HUSHVALE_DEBUG_LOG=1)");
    cli.add_option("--screenshot", options.screenshot, "Write a PNG of the window after --seconds of game time")
        ->needs(secondsOpt);
    cli.add_option("--fps", options.fps, "Frames per second of the headless loop")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    cli.add_option("--tracker", options.tracker, "Base address of the tracker server (ends in /tracker)")
        ->check(
            [](const std::string& url) {
                std::string why;
                return engine::IsAllowedRequestUrl(url, &why) ? std::string() : "tracker address refused: " + why;
            },
            "URL");
    cli.add_option("--ca-file", options.caFile, "A CA certificate (PEM) trusted for the tracker besides the system's")
        ->check(CLI::ExistingFile);
    cli.add_flag("--autoplay", options.autoplay, "A built-in player bot plays the levels through the real input");
    cli.add_flag("--unpaced", options.unpaced, "Run headless frames as fast as possible, not at --fps of wall time");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "hushvale: %s (see --help)\n", e.what());
        return e.get_exit_code() != 0 ? e.get_exit_code() : 2;
    }
    options.seedGiven = cli.count("--seed") > 0;
    if (*secondsOpt) options.seconds = seconds;
    return std::nullopt;
}

}  // namespace app
