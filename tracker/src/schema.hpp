/*
 * Holds the SQL that builds the database, once for SQLite and once for Postgres, as constant data
 * with no logic of its own. The first step creates the tables and the second adds indexes for
 * reading them. Code that opens a store is expected to create the version table first, read the
 * recorded number, and then run the later steps in array order, choosing the text for its dialect.
 */
#pragma once
// The tables as numbered steps: a database records the last step it took in schema_version, and a
// store runs the steps after it on opening. A step is never changed once released; a change is a new step.
#include <string_view>

namespace tracker::detail {

// The steps stand in the array in ascending version order, and a new one belongs at the end with
// the next number. The create statements use IF NOT EXISTS, so running a step again over existing
// tables or indexes does not fail, but it does not alter them either: a changed column in an old
// step would not reach a database that already has the table.
struct Migration {
    // Compared with the number recorded in the database: a store at 1 still needs step 2, and a
    // store at 2 needs neither.
    int version;
    // The views point at string literals, which live as long as the program. Each text holds
    // several statements separated by semicolons, so it must go through a call that runs a whole
    // script; preparing it as one SQLite statement would compile just the first. The dialects
    // differ in step 1: SQLite's INTEGER holds 64 bits but Postgres's holds 32, hence BIGINT
    // there, and AUTOINCREMENT becomes BIGSERIAL. The "C" collation makes Postgres order step
    // names by bytes, as SQLite does by default. A column added for one dialect needs its
    // counterpart in the other.
    std::string_view sqlite, postgres;  // the same text where both dialects take it
};

// The players' 64-bit ids are drawn, not counted, so neither store needs a sequence for them.
inline constexpr Migration kMigrations[] = {
    {1,
     R"sql(
CREATE TABLE IF NOT EXISTS players (
    id INTEGER PRIMARY KEY, game_id INTEGER NOT NULL, device_id TEXT NOT NULL,
    first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL, platform INTEGER NOT NULL,
    environment INTEGER NOT NULL, user_age INTEGER NOT NULL, lang TEXT NOT NULL, device_model TEXT NOT NULL,
    device_os TEXT NOT NULL, client_version TEXT NOT NULL, ab_test_id INTEGER NOT NULL DEFAULT 0,
    ab_test_group INTEGER NOT NULL DEFAULT 0, advertiser_id TEXT, attribution TEXT, push_token TEXT,
    UNIQUE (game_id, device_id));
CREATE TABLE IF NOT EXISTS sessions (
    k TEXT PRIMARY KEY, player_id INTEGER NOT NULL, started_at INTEGER NOT NULL, duration INTEGER NOT NULL,
    impressions TEXT NOT NULL, received_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS confirmed_keys (k TEXT PRIMARY KEY, confirmed_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS legacy_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT, player_id INTEGER NOT NULL, duration INTEGER NOT NULL,
    rewarded INTEGER NOT NULL, interstitial INTEGER NOT NULL, banner INTEGER NOT NULL,
    est_banner INTEGER NOT NULL, est_interstitial INTEGER NOT NULL, est_rewarded INTEGER NOT NULL,
    received_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS progress (
    id INTEGER PRIMARY KEY AUTOINCREMENT, player_id INTEGER NOT NULL, step_name TEXT NOT NULL,
    step_count INTEGER NOT NULL, step_duration INTEGER NOT NULL, status INTEGER NOT NULL,
    received_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT, player_id INTEGER NOT NULL, is_subscription INTEGER NOT NULL,
    receipt TEXT NOT NULL, price TEXT, currency TEXT, user_initiated INTEGER NOT NULL, received_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS performance (
    id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, device_model TEXT NOT NULL,
    device_os TEXT NOT NULL, quality_setting INTEGER NOT NULL, initial_fps INTEGER NOT NULL,
    final_fps INTEGER NOT NULL, received_at INTEGER NOT NULL);
)sql",
     R"sql(
CREATE TABLE IF NOT EXISTS players (
    id BIGINT PRIMARY KEY, game_id BIGINT NOT NULL, device_id TEXT NOT NULL,
    first_seen BIGINT NOT NULL, last_seen BIGINT NOT NULL, platform BIGINT NOT NULL,
    environment BIGINT NOT NULL, user_age BIGINT NOT NULL, lang TEXT NOT NULL, device_model TEXT NOT NULL,
    device_os TEXT NOT NULL, client_version TEXT NOT NULL, ab_test_id BIGINT NOT NULL DEFAULT 0,
    ab_test_group BIGINT NOT NULL DEFAULT 0, advertiser_id TEXT, attribution TEXT, push_token TEXT,
    UNIQUE (game_id, device_id));
CREATE TABLE IF NOT EXISTS sessions (
    k TEXT PRIMARY KEY, player_id BIGINT NOT NULL, started_at BIGINT NOT NULL, duration BIGINT NOT NULL,
    impressions TEXT NOT NULL, received_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS confirmed_keys (k TEXT PRIMARY KEY, confirmed_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS legacy_sessions (
    id BIGSERIAL PRIMARY KEY, player_id BIGINT NOT NULL, duration BIGINT NOT NULL,
    rewarded BIGINT NOT NULL, interstitial BIGINT NOT NULL, banner BIGINT NOT NULL,
    est_banner BIGINT NOT NULL, est_interstitial BIGINT NOT NULL, est_rewarded BIGINT NOT NULL,
    received_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS progress (
    id BIGSERIAL PRIMARY KEY, player_id BIGINT NOT NULL, step_name TEXT COLLATE "C" NOT NULL,
    step_count BIGINT NOT NULL, step_duration BIGINT NOT NULL, status BIGINT NOT NULL,
    received_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS payments (
    id BIGSERIAL PRIMARY KEY, player_id BIGINT NOT NULL, is_subscription BIGINT NOT NULL,
    receipt TEXT NOT NULL, price TEXT, currency TEXT, user_initiated BIGINT NOT NULL, received_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS performance (
    id BIGSERIAL PRIMARY KEY, game_id BIGINT NOT NULL, device_model TEXT NOT NULL,
    device_os TEXT NOT NULL, quality_setting BIGINT NOT NULL, initial_fps BIGINT NOT NULL,
    final_fps BIGINT NOT NULL, received_at BIGINT NOT NULL);
)sql"},
    // The dashboard reads sessions by day and progress by player.
    {2,
     "CREATE INDEX IF NOT EXISTS sessions_by_start ON sessions (started_at);"
     "CREATE INDEX IF NOT EXISTS progress_by_player ON progress (player_id);"
     "CREATE INDEX IF NOT EXISTS players_by_last_seen ON players (last_seen);",
     "CREATE INDEX IF NOT EXISTS sessions_by_start ON sessions (started_at);"
     "CREATE INDEX IF NOT EXISTS progress_by_player ON progress (player_id);"
     "CREATE INDEX IF NOT EXISTS players_by_last_seen ON players (last_seen);"},
};

// Kept apart from the numbered steps because it must exist before the recorded version can be
// read. The same text works in both dialects, and a newly created table has no row, which has to
// be read as no step taken yet.
inline constexpr std::string_view kVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";

}  // namespace tracker::detail
