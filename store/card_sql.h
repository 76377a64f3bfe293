#pragma once

// The statements on the card table, for the programs and for every command of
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
    "SELECT record, typeof(record) FROM card "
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

}  // namespace card_sql
