#include "store/card_check.h"
#include "tools/card_csv.h"
#include "tools/card_pass.h"
#include "tools/commands.h"
#include "tools/messages.h"

extern const char kDumpUsage[] =
    "Usage: vurn-cardfile dump [--csv] [--skip-damaged] CARDFILE\n"
    "Writes every card of CARDFILE in write order on standard output, as fixed\n"
    "100-character records or, with --csv, as CSV with a header line. Loading a\n"
    "dump gives back the same records. A damaged record stops the dump: it is\n"
    "named on standard error, and the exit status is 1. With --skip-damaged the\n"
    "dump goes on past it and writes every sound card; each damaged record is\n"
    "named on standard error (its place in the write order, its card as stored\n"
    "and what is wrong), and the exit status is 1 when one was skipped.\n";

namespace {

// Every sound card in write order, each damaged record named on `err` and
// left out. A read that fails (a damaged page) still ends the dump.
int dump_sound_cards(BatchStore& store, const std::string& what, std::ostream& err,
                     const std::function<bool(const CardRecord&)>& write) {
  std::uint64_t written = 0;
  std::uint64_t skipped = 0;
  bool stopped = false;  // by output that failed, which the tool names
  const FileStatus read = store.for_each(RecordOrder::write, [&](const StoredRecord& record) {
    if (record.fault != RecordFault::none) {
      ++skipped;
      // The record as it is, for mending: at most a record's length of it,
      // when it could be read at all.
      const std::string_view stored = record.bytes.substr(0, CardRecord::kSize);
      err << what << "skipped " << record_problem(record);
      if (record.whole) {
        err << "; it holds " << shown_text(stored) << (stored.size() < record.size ? "..." : "");
      } else if (record.fault == RecordFault::wrong_length) {
        err << "; it is too long to be read";
      } else {
        err << "; what it holds is not read";
      }
      err << "\n";
      return true;
    }
    ++written;
    stopped = !write(CardRecord::from_bytes(record.bytes));
    return !stopped;
  });
  if (read.is_failure()) {
    err << what << "cannot read: " << store.error_message() << "; the output is incomplete\n";
    return 1;
  }
  if (stopped) return 1;
  if (skipped == 0) return 0;
  err << what << "skipped " << count_of(skipped, "damaged record", "damaged records")
      << "; wrote the other " << count_of(written, "card", "cards") << "\n";
  return 1;
}

}  // namespace

int dump_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string what = message_start("dump", cardfile);
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  const bool csv = given.has("csv");
  if (csv) out << kCsvHeader << ",spare\r\n";
  const auto write = [&](const CardRecord& card) {
    if (csv) {
      out << card_to_csv(card) << "\r\n";
    } else {
      out << card.bytes() << "\n";
    }
    return static_cast<bool>(out);  // output that fails ends the pass
  };
  if (given.has("skip-damaged")) return dump_sound_cards(store, what, err, write);
  return pass_over_cards(store, RecordOrder::write, what, err, write);
}
