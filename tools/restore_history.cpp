#include "tools/restore_history.h"

#include <filesystem>

#include "tools/edition.h"
#include "tools/messages.h"

void count_before_restore(const std::string& cardfile, WholesaleBefore& before) {
  before = WholesaleBefore();
  BatchStore reader;
  if (reader.open(cardfile, StoreMode::read_only).is_failure()) return;
  if (count_prices(reader, before.totals, before.prices).is_failure()) before = WholesaleBefore();
}

int record_restore(const std::string& backup_name, const std::string& cardfile,
                   const WholesaleBefore& before, const std::string& what, std::ostream& err) {
  const std::string edition = row_edition(history_prefix(HistoryKind::restore),
                                          std::filesystem::path(backup_name).filename().string());
  BatchStore store;
  FileStatus recorded = store.open(cardfile, StoreMode::existing);
  // A backup of an older version is put back as it is: only a change of the
  // cards upgrades a file, so that one keeps no row.
  if (!recorded.is_failure() && store.version() != BatchStore::current_version()) return 0;
  if (!recorded.is_failure())
    recorded = store.record_wholesale(edition, before.totals, before.prices);
  if (!recorded.is_failure()) return 0;
  err << what << "the backup is restored, but its row of the price history cannot be written: "
      << (store.error_message().empty() ? describe(recorded) : store.error_message()) << "\n";
  return 1;
}
