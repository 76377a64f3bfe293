#pragma once

// The writes of the card table, and the statements on its price history, for
// the programs and for every command of the tool alike: they go only into a
// file of the current version, which every write first makes the file. Keys
// are bound as bytes; a record is written as one value. The reads of each
// version's cards are in its file (card_file_v1.cpp to card_file_v4.cpp).
namespace card_sql {

// A record keeps the key it was found by; all the rest is replaced.
inline constexpr const char* kRewrite = "UPDATE card SET record = ?2 WHERE card_key = ?1";
// New prices for the card of key ?1: the record is kept under its own key
// (a row that is not is left to the damaged-record path) and its 12 bytes of
// buying and selling prices (44 to 55) differ from ?2, and vurn_reprice (a function of
// the price update's own) answers the record with the new ones. Finds,
// reads and rewrites the card in one statement.
inline constexpr const char* kReprice =
    "UPDATE card SET record = vurn_reprice(record) WHERE card_key = ?1 AND substr(record, 1, 4) "
    "= card_key AND substr(record, 44, 12) IS NOT ?2";
inline constexpr const char* kCount = "SELECT count(*) FROM card";
inline constexpr const char* kDeleteAll = "DELETE FROM card";
// A load writes its rows into a private table of the same form first (its
// check of the key too: SQLite copies the rows whole only between tables of
// the same checks, and then checks them no more), then
// all at once into the empty card table: SQLite then copies them in order
// and fills each page, where rows inserted one by one leave about an eighth
// of every page empty. Its cache holds the largest set whole (about 3.4 MB
// at 26,973 cards), so that its pages never go to a temporary file; the load
// lets its own copy of the cards go once they are in. The table stays until
// the connection closes, which lets it go at no cost: dropped inside the
// load's transaction, each of its pages would first be copied to a statement
// journal on disk (3.5 MB at 26,973 cards).
inline constexpr const char* kMakeLoadTable =
    "PRAGMA temp.cache_size = -4096; DROP TABLE IF EXISTS temp.card_load; CREATE TEMP TABLE "
    "card_load (card_key BLOB PRIMARY KEY, seq INTEGER NOT NULL, record BLOB NOT NULL, CHECK "
    "(card_key = substr(record, 1, 4))) WITHOUT ROWID";
// Followed by the rows, "(?, ?, ?)" each: the key, the place in the input
// and the record.
inline constexpr const char* kInsertLoad =
    "INSERT INTO temp.card_load (card_key, seq, record) VALUES ";
inline constexpr const char* kMoveLoad = "INSERT INTO main.card SELECT * FROM temp.card_load";
inline constexpr const char* kIntegrityCheck = "PRAGMA integrity_check";

// The history of price updates. The time is SQLite's, UTC, to the second.
// The row is `seq`, which the cards' prices of the update were written
// under before it.
inline constexpr const char* kInsertHistory =
    "INSERT INTO price_history "
    "(seq, at, edition, value_before, value_after, cost_before, cost_after) "
    "VALUES (?6, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?1, ?2, ?3, ?4, ?5)";
// The same row kept under the day ?7 ("2026-06-01"): now when that is
// today, else its start, or the time of the last row when that is later, so
// that the history stays in the order of its times.
inline constexpr const char* kInsertHistoryOnDate =
    "INSERT INTO price_history "
    "(seq, at, edition, value_before, value_after, cost_before, cost_after) "
    "VALUES (?6, CASE WHEN ?7 = date('now') THEN strftime('%Y-%m-%dT%H:%M:%SZ', 'now') ELSE "
    "max(?7 || 'T00:00:00Z', coalesce((SELECT max(at) FROM price_history), '')) END, "
    "?1, ?2, ?3, ?4, ?5)";
inline constexpr const char* kNextHistorySeq =
    "SELECT coalesce(max(seq), 0) + 1 FROM price_history";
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
// The prices of a card after a price update, and before it, with the
// update's row of history: a changed card as it is changed, then every card
// of the file, whose prices the update left as they were unless it is there
// already.
// Followed by the rows, "(?, ?, ?, ?, ?, ?)" each, in the order of the columns.
inline constexpr const char* kInsertCardPrices =
    "INSERT INTO card_price (card_key, update_seq, buy_before, buy_after, sell_before, "
    "sell_after) VALUES ";
inline constexpr const char* kInsertUnchangedCardPrice =
    "INSERT OR IGNORE INTO card_price (card_key, update_seq, buy_before, buy_after, "
    "sell_before, sell_after) VALUES (?1, ?2, ?3, ?3, ?4, ?4)";
// One card's prices in a row of history of a command that set them wholesale.
inline constexpr const char* kInsertCardPrice =
    "INSERT INTO card_price (card_key, update_seq, buy_before, buy_after, sell_before, "
    "sell_after) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
// The cards that the update ?1 changed, by key, with their prices before and
// after it. Of version 3 too, whose card table keeps a record in its parts.
inline constexpr const char* kUpdateChanges =
    "SELECT card_key, buy_before, buy_after, sell_before, sell_after FROM card_price "
    "WHERE update_seq = ?1 AND (buy_before IS NOT buy_after OR sell_before IS NOT sell_after) "
    "ORDER BY card_key";
// Whether the file keeps any card's prices of the update ?1.
inline constexpr const char* kUpdateHasPrices =
    "SELECT EXISTS (SELECT 1 FROM card_price WHERE update_seq = ?1)";
// One card's prices in each update, oldest first, with the update's time and
// edition. The last column says whether the row is as the update wrote it:
// its update is in the history with a time of the history's form, and every
// price is a whole number of hundredths from 0 to 9999.99.
inline constexpr const char* kCardPrices =
    "SELECT p.update_seq, h.at, h.edition, p.buy_before, p.buy_after, p.sell_before, "
    "p.sell_after, h.seq IS NOT NULL AND typeof(h.at) = 'text' AND typeof(h.edition) = 'text' "
    "AND h.at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z' "
    "AND typeof(p.buy_before) = 'integer' AND p.buy_before BETWEEN 0 AND 999999 "
    "AND typeof(p.buy_after) = 'integer' AND p.buy_after BETWEEN 0 AND 999999 "
    "AND typeof(p.sell_before) = 'integer' AND p.sell_before BETWEEN 0 AND 999999 "
    "AND typeof(p.sell_after) = 'integer' AND p.sell_after BETWEEN 0 AND 999999 "
    "FROM card_price p LEFT JOIN price_history h ON h.seq = p.update_seq "
    "WHERE p.card_key = ?1 ORDER BY p.update_seq";
}  // namespace card_sql
