/*
 * Vets the day given as --date for a price update. date_of passes the text to date_fault, which
 * checks its form, the calendar and today's date in UTC, then holds it against the last row of the
 * card file's price history. The first check that fails ends in a usage error.
 */
#include "tools/edition_date.h"

#include <chrono>
#include <vector>

#include "store/batch_store.h"
#include "tools/edition.h"
#include "tools/messages.h"

std::string date_fault(std::string_view date, std::string_view today) {
  const auto digits = [&](std::size_t from, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (date[i] < '0' || date[i] > '9') return -1;
      value = value * 10 + static_cast<unsigned>(date[i] - '0');
    }
    return static_cast<int>(value);
  };
  // The length is tested first, so the indexing here and in `digits` stays inside the text.
  // Another form leaves all three parts at -1.
  const bool form = date.size() == 10 && date[4] == '-' && date[7] == '-';
  const int year = form ? digits(0, 4) : -1;
  const int month = form ? digits(5, 2) : -1;
  const int day = form ? digits(8, 2) : -1;
  if (year < 0 || month < 0 || day < 0) return "is not a date such as 2026-06-01";
  const std::chrono::year_month_day ymd{std::chrono::year(year),
                                        std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(static_cast<unsigned>(day))};
  // ok() turns down 2026-02-30 but accepts year 0, which is therefore refused separately.
  if (!ymd.ok() || year == 0) return "is not a day of the calendar";
  // Dates of one form compare as their characters do.
  if (date > today) return "is later than today (" + std::string(today) + ", UTC)";
  return "";
}

int date_of(const Invocation& given, const std::string& cardfile, std::string& date,
            std::ostream& err) {
  date.clear();
  if (!given.has("date")) return 0;
  const std::string wanted = given.value("date");
  const std::string today = utc_time_now().substr(0, 10);
  if (const std::string fault = date_fault(wanted, today); !fault.empty()) {
    return usage_error(err, "prices: the date '" + wanted + "' " + fault, "prices");
  }
  // The history keeps its rows in the order of their days. A file that does
  // not open is left to the command, which says why.
  BatchStore store;
  std::vector<PriceHistoryRow> rows;
  // The order matters: the history is read only from an opened store, and back() needs a row.
  if (!store.open(cardfile, StoreMode::read_only).is_failure() &&
      !store.price_history(rows).is_failure() && !rows.empty()) {
    const std::string last = rows.back().at.substr(0, 10);
    // The last row's own day passes: after 2026-06-01, only 2026-05-31 and earlier are refused.
    if (wanted < last) {
      return usage_error(err,
                         "prices: the date " + wanted +
                             " is earlier than that of the last row of "
                             "the price history (" +
                             last + ", " + rows.back().edition + ")",
                         "prices");
    }
  }
  // Today's date comes back as "", just as when no --date is given.
  date = wanted == today ? "" : wanted;
  return 0;
}
