#pragma once
// The dashboard's queries that both stores run as they are: standard SQL that SQLite and PostgreSQL read
// alike (integer division, window functions).
namespace tracker::detail {

// Each player's last progress record, counted by its step: where players stopped.
inline constexpr const char* kStoppedSql =
    "SELECT step_name, COUNT(*) FROM (SELECT step_name, ROW_NUMBER() OVER (PARTITION BY player_id ORDER BY id DESC) "
    "AS n FROM progress) AS last WHERE n = 1 GROUP BY step_name";

// Days as whole days since 1970 (UTC); a player's cohort is the day of their first session.
inline constexpr const char* kCohortsSql =
    "WITH d AS (SELECT DISTINCT player_id, started_at / 86400 AS day FROM sessions), "
    "f AS (SELECT player_id, MIN(day) AS first FROM d GROUP BY player_id) "
    "SELECT f.first, COUNT(DISTINCT f.player_id), "
    "COUNT(DISTINCT CASE WHEN d.day = f.first + 1 THEN d.player_id END), "
    "COUNT(DISTINCT CASE WHEN d.day = f.first + 3 THEN d.player_id END), "
    "COUNT(DISTINCT CASE WHEN d.day = f.first + 7 THEN d.player_id END) "
    "FROM f JOIN d ON d.player_id = f.player_id GROUP BY f.first ORDER BY f.first DESC LIMIT 30";

inline constexpr const char* kGroupsSql =
    "SELECT p.ab_test_id, p.ab_test_group, COUNT(*), COALESCE(SUM(pr.won), 0), COALESCE(SUM(pr.played), 0), "
    "COALESCE(SUM(s.sessions), 0), COALESCE(SUM(s.seconds), 0) FROM players AS p "
    "LEFT JOIN (SELECT player_id, SUM(CASE WHEN status = 1 THEN step_count ELSE 0 END) AS won, "
    "SUM(step_count) AS played FROM progress GROUP BY player_id) AS pr ON pr.player_id = p.id "
    "LEFT JOIN (SELECT player_id, COUNT(*) AS sessions, SUM(duration) AS seconds FROM sessions GROUP BY player_id) "
    "AS s ON s.player_id = p.id GROUP BY p.ab_test_id, p.ab_test_group ORDER BY p.ab_test_id, p.ab_test_group";

}  // namespace tracker::detail
