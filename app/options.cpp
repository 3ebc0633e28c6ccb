/*
 * Turns argv into an Options in two passes. CLI11 goes first: it fills the plain flags and values,
 * applies the range, file and URL checks, and throws on help, version or a bad argument. The seed,
 * window size and seconds arrive as text and are converted afterwards, so a refusal there can come
 * when other fields are already filled. An empty return means carry on, while a value is the exit
 * code to leave with. FramesFor is separate arithmetic that turns game time into a frame count.
 */
#include "options.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "engine/http.hpp"

namespace app {
namespace {

// Plain decimal text, read whole: an optional '+', then what from_chars takes. A '-' is refused here
// because from_chars would otherwise take it (and for unsigned values CLI11 wraps it around).
template <class T>
bool ReadWhole(std::string_view text, T& out) {
    // Only one plus sign is dropped, so "+5" reads as 5 while "++5" and "+-5" fail the next test.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    // Comparing the end pointer refuses trailing text: "12abc" converts to 12 but stops at "a". A
    // number too large for T comes back as an error code instead of wrapping.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Hands back the exit code so that a failed check in ParseOptions can print and return in one
// statement.
int BadValue(const char* message) {
    std::fprintf(stderr, "hushvale: %s (see --help)\n", message);
    return kExitBadCommandLine;
}

}  // namespace

namespace {

std::string DataDirNamed(const std::string& name) {
    // A relative XDG_DATA_HOME is ignored, as it would make the save folder depend on where the
    // game was started.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::string(xdg) + "/" + name;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.local/share/" + name;
    // With neither variable usable, the folder is a hidden one in the working directory, such as
    // ".hushvale".
    return "." + name;
}

}  // namespace

std::string DefaultDataDir() { return DataDirNamed("hushvale"); }
std::string DefaultBotDataDir() { return DataDirNamed("hushvale-bot"); }

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    CLI::App cli{"Hushvale - make soothing touch-and-sound videos and grow your followers."};
    cli.set_version_flag("--version", std::string(HUSHVALE_APP_VERSION_TEXT));
    // Set before the option is declared, because capture_default_str copies the value held at that
    // moment into the help text.
    options.dataDir = DefaultDataDir();
    cli.add_flag("--headless", options.headless, "Run the game loop without a window");
    cli.add_option("--data-dir", options.dataDir,
                   "Where preferences and logs are kept (with --autoplay the default is " + DefaultBotDataDir() + ")")
        ->capture_default_str();
    // --seed and --seconds are read as text and checked here, for one clear line instead of CLI11's
    // range texts and its wrap-around of negative unsigned values.
    std::string seedText;
    // CLI11 keeps a reference to the bound variable and writes it during parse, so these local
    // strings have to stay in scope until then.
    cli.add_option("--seed", seedText, "Seed for the random source, 0 to 18446744073709551615 (same seed, same game)")
        ->type_name("UINT");
    std::string secondsText;
    char secondsHelp[96];
    std::snprintf(secondsHelp, sizeof secondsHelp, "Run this much game time, then exit (headless default: %g)",
                  kDefaultHeadlessSeconds);
    auto* secondsOpt = cli.add_option("--seconds", secondsText, secondsHelp)->type_name("SECONDS");
    cli.add_flag("--console", options.console, "Open the debug console (F1) from the first frame");
    cli.add_flag("--fake-cursor", options.fakeCursor,
                 "Windowed runs: draw a cursor instead of the system's, for recording videos (K and L change it, "
                 "Space swaps it with the system's)");
    cli.add_flag("--debug-log", options.debugLog,
                 "Write the studio components' debug log, on the terminal too (also HUSHVALE_DEBUG_LOG=1)");
    cli.add_flag("--verbose", options.verbose,
                 "Show the game's record (fades, steps, its components' reports) on the terminal, not only in the log "
                 "file");
    // Giving --screenshot without --seconds is a parse error, since the picture is taken when that
    // time is up.
    cli.add_option("--screenshot", options.screenshot, "Write a PNG of the window after --seconds of game time")
        ->needs(secondsOpt);
    cli.add_option("--screenshots", options.screenshots,
                   "Windowed runs: write a PNG of every screen as it appears (panels, popups, overlays, steps) here")
        ->type_name("DIR");
    cli.add_option("--fps", options.fps, "Frames per second of the headless loop")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    cli.add_option("--tracker", options.tracker, "Base address of the tracker server (ends in /tracker)")
        ->check(
            [](const std::string& url) {
                std::string why;
                // A CLI11 check accepts the value by returning an empty string; any other text
                // becomes the error message.
                return engine::IsAllowedRequestUrl(url, &why) ? std::string() : "tracker address refused: " + why;
            },
            "URL");
    cli.add_option("--ca-file", options.caFile, "A CA certificate (PEM) trusted for the tracker besides the system's")
        ->check(CLI::ExistingFile);
    cli.add_flag("--autoplay", options.autoplay, "A built-in player bot plays the levels through the real input");
    cli.add_option("--conversion-data", options.conversionData,
                   "A JSON file of attribution conversion data, delivered as the attribution SDK would at start")
        ->check(CLI::ExistingFile);
    cli.add_option("--audio-out", options.audioOut,
                   "Render what the player hears into FILE.wav (48 kHz stereo, in step with game time)")
        ->type_name("FILE");
    cli.add_option("--trace", options.trace, "Write the run's trace to FILE: one JSON object a line")
        ->type_name("FILE");
    // Stays an empty optional when not given, which keeps "no level limit" distinct from every
    // accepted number.
    cli.add_option("--levels", options.levels, "End the run with exit code 0 once this many levels are over")
        ->check(CLI::Range(1, 100000))
        ->type_name("N");
    cli.add_option("--tracker-wait", options.trackerWait,
                   "--levels runs: wall seconds to wait after the last level for the tracker to acknowledge what it "
                   "is owed")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    cli.add_flag("--offline", options.offline,
                 "The device reports no network: the game plays from its cache, sends nothing");
    cli.add_option("--speed", options.speed,
                   "Paced headless runs: seconds of game time per second of wall time (network time stays real)")
        ->check(CLI::Range(0.01, 1000.0))
        ->capture_default_str();
    std::string windowSize;
    auto* windowSizeOpt =
        cli.add_option("--window-size", windowSize,
                       "Window size WIDTHxHEIGHT, e.g. 390x844 for a phone held upright (default 1280x720; headless "
                       "runs lay the screens out for it)")
            ->type_name("WxH");
    cli.add_flag("--unpaced", options.unpaced, "Run headless frames as fast as possible, not at --fps of wall time");
    cli.footer(
        "Exit codes: 0 the run finished (also for --help and --version), 1 the game stopped on an error,\n"
        "2 the command line was not understood, 3 a --levels run ran out of time before its levels were over,\n"
        "4 another Hushvale is running with this data folder, 5 the run's progress could not be stored (the\n"
        "disk is full, read-only, ...), 6 a --levels run ended before the tracker acknowledged every progress\n"
        "record and session entry it was owed.");
    try {
        // CLI11 reports help and version by throwing too. Both types derive from ParseError, so
        // their handlers have to come before the general one or --help would end with code 2.
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        // Printed here instead of through cli.exit, which would return CLI11's own error number
        // rather than the documented 2.
        std::fprintf(stderr, "hushvale: %s (see --help)\n", e.what());
        return kExitBadCommandLine;
    }
    // The bot plays in a save of its own unless told where.
    if (options.autoplay && cli.count("--data-dir") == 0) options.dataDir = DefaultBotDataDir();
    // Recorded separately because 0 is a valid seed and also the field's default.
    options.seedGiven = cli.count("--seed") > 0;
    if (options.seedGiven && !ReadWhole(seedText, options.seed))
        return BadValue("--seed must be a whole number from 0 to 18446744073709551615");
    if (*windowSizeOpt) {
        const auto x = windowSize.find_first_of("xX");
        int width = 0, height = 0;
        // The npos test has to come first: npos + 1 wraps to 0, so "390" without an x would
        // otherwise be read as both width and height. "390x844" splits into 390 and 844, and
        // "390x844x2" fails on the height text "844x2".
        if (x == std::string::npos || !ReadWhole(std::string_view(windowSize).substr(0, x), width) ||
            !ReadWhole(std::string_view(windowSize).substr(x + 1), height) || width < 100 || height < 100 ||
            width > 16384 || height > 16384)
            return BadValue("--window-size must be WIDTHxHEIGHT, each from 100 to 16384 (e.g. 390x844)");
        // Stored only after both numbers pass, so a refused size leaves the defaults in place.
        options.windowWidth = width;
        options.windowHeight = height;
    }
    if (*secondsOpt) {
        double seconds = 0;
        // from_chars accepts "inf" and "nan" for a double, hence the finiteness test.
        if (!ReadWhole(secondsText, seconds) || !std::isfinite(seconds) || seconds <= 0)
            return BadValue("--seconds must be a positive number of seconds");
        options.seconds = seconds;
    }
    return std::nullopt;
}

std::int64_t FramesFor(double seconds, int fps) {
    // Written as a negated comparison so that NaN also gives 0 frames.
    if (!(seconds > 0)) return 0;
    // At 30 fps, 0.51 s is 15.3 and rounds up to 16 frames. The slack could bring a tiny positive
    // time down to zero, so at least one frame is kept.
    const double frames = std::max(1.0, std::ceil(seconds * fps - 1e-6));
    constexpr double kMax = 9.0e18;  // below the int64 limit; no run gets there
    // Converting a double beyond the int64 range is undefined behaviour, so huge or infinite
    // counts are capped before the cast.
    return frames >= kMax ? static_cast<std::int64_t>(kMax) : static_cast<std::int64_t>(frames);
}

}  // namespace app
