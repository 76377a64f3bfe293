#pragma once

// The statements on the card table and its price history, for the programs and for every command of
// the tool alike. Keys are bound as bytes. A record stored as anything but
// bytes (text, say) is still met by every pass, so that it is reported as
// damaged and never skipped: such a key compares below every byte key.
namespace card_sql {

inline constexpr const char* kReadKey =
    "SELECT record, typeof(record) FROM card "
    "WHERE substr(record, 1, 4) IN (?1, CAST(?1 AS TEXT))";
inline constexpr const char* kRewrite =
    "UPDATE card SET record = ?2 WHERE substr(record, 1, 4) = ?1";
inline constexpr const char* kByCardKey =
    "SELECT record, typeof(record), seq FROM card "
    "WHERE substr(record, 1, 4) > ?1 OR typeof(record) <> 'blob' "
    "ORDER BY substr(record, 1, 4)";
inline constexpr const char* kByLastName =
    "SELECT record, typeof(record) FROM card "
    "WHERE substr(record, 16, 20) > ?1 OR typeof(record) <> 'blob' "
    "ORDER BY substr(record, 16, 20), seq";
inline constexpr const char* kInWriteOrder =
    "SELECT record, typeof(record), seq FROM card ORDER BY seq";
inline constexpr const char* kCount = "SELECT count(*) FROM card";
inline constexpr const char* kDeleteAll = "DELETE FROM card";
inline constexpr const char* kInsert = "INSERT INTO card (record) VALUES (?1)";
inline constexpr const char* kIntegrityCheck = "PRAGMA integrity_check";

// The history of price updates. The time is SQLite's, UTC, to the second.
inline constexpr const char* kInsertHistory =
    "INSERT INTO price_history "
    "(at, edition, value_before, value_after, cost_before, cost_after) "
    "VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?1, ?2, ?3, ?4, ?5)";
// The last column says whether a row is as the history writes it: a time of
// that form, text, and whole amounts of at least zero.
inline constexpr const char* kHistory =
    "SELECT seq, at, edition, value_before, value_after, cost_before, cost_after, "
    "typeof(at) = 'text' AND typeof(edition) = 'text' "
    "AND at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z' "
    "AND typeof(value_before) = 'integer' AND value_before >= 0 "
    "AND typeof(value_after) = 'integer' AND value_after >= 0 "
    "AND typeof(cost_before) = 'integer' AND cost_before >= 0 "
    "AND typeof(cost_after) = 'integer' AND cost_after >= 0 "
    "FROM price_history ORDER BY seq";

}  // namespace card_sql
