#pragma once
// Command line of the game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Headless runs without --seconds stop after this much game time so a bare run always ends.
inline constexpr double kDefaultHeadlessSeconds = 20.0;
// Game time a --levels run allows each level before it gives up.
inline constexpr double kMaxSecondsPerLevel = 300.0;

// Exit codes, as --help lists them.
inline constexpr int kExitError = 1;            // the game stopped on an error
inline constexpr int kExitBadCommandLine = 2;   // the command line was not understood
inline constexpr int kExitOutOfTime = 3;        // a --levels run's time ran out before its levels were over
inline constexpr int kExitDataFolderInUse = 4;  // another game holds the data folder
inline constexpr int kExitNotSaved = 5;         // the run's progress could not be stored (disk full, read-only)
inline constexpr int kExitNotAcknowledged = 6;  // a --levels run ended before the tracker took what it owed

struct Options {
    bool headless = false;
    std::string dataDir;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    std::optional<double> seconds;  // game time to run, then exit
    int fps = 60;
    bool debugLog = false;       // the studio loggers' debug switch
    bool verbose = false;        // the game's record on the terminal too, not only in the log file
    std::string tracker;         // the tracker's base address for this run; empty: the shipped setting
    std::string caFile;          // an extra CA for the tracker's certificate
    bool unpaced = false;        // headless frames as fast as possible instead of at --fps of wall time
    std::string screenshot;      // windowed runs: a PNG of the window once --seconds have passed
    std::string screenshots;     // windowed runs: a folder for a PNG of every screen as it appears
    bool autoplay = false;       // a bot plays through the real input path
    std::string conversionData;  // a file of attribution conversion data the stand-in SDK delivers at start
    bool console = false;        // the debug console open from the first frame
    std::string trace;           // a file for the run's trace, one JSON object a line
    std::optional<int> levels;   // end the run once this many levels are over
    double trackerWait = 30.0;   // --levels runs: wall seconds to wait for the tracker's acknowledgements
    bool offline = false;        // the device reports no network connection
    double speed = 1.0;          // paced headless runs: game time per second of wall time
    bool fakeCursor = false;     // windowed runs: a drawn cursor instead of the system's, for recordings
    std::string audioOut;        // render the sound through the loopback device into this WAV file
    int windowWidth = 1280;      // the window's size in window units (headless runs: the screen's)
    int windowHeight = 720;
};

// The data directory when none is given: $XDG_DATA_HOME/hushvale, else ~/.local/share/hushvale.
std::string DefaultDataDir();
// The bot's, so its levels never land in the player's own save: hushvale-bot beside DefaultDataDir().
std::string DefaultBotDataDir();

// Parses argv. On --help prints the help and returns exit code 0; on bad arguments prints a one-line
// error and returns a non-zero code; otherwise returns nothing and fills options.
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

// Frames a headless run ticks for `seconds` of game time at `fps`: the first frame count that reaches
// the time (a hair of rounding slack, so 0.5 s at 30 fps is 15 frames, not 16).
std::int64_t FramesFor(double seconds, int fps);

}  // namespace app
