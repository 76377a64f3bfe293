#pragma once

#include <string>

#include "catalogue/card_file.h"
#include "store/card_database.h"
#include "store/damage_check.h"
#include "store/key_lookup.h"
#include "store/program_store.h"

// The card file of the programs on a SQLite file. No operation reads more
// than one record ahead. Between operations no lock is held, but for a pass
// under way: it holds SQLite's read lock from its first read_next to its end
// (none between the start and that first read). A rewrite is one write
// transaction. A card file of an older version is read as it is; the first
// rewrite upgrades it in the same transaction as its write (an update that is
// not kept leaves the old version), and a pass under way then ends
// (read_next says no start).
class ProgramCardFile final : public CardFile {
 public:
  // `sound` is shared by the card files of one process (ProgramCardFiles).
  explicit ProgramCardFile(CardFileOptions options,
                           std::shared_ptr<SoundMark> sound = std::make_shared<SoundMark>())
      : options_(std::move(options)), damage_check_(std::move(sound)) {}
  ProgramCardFile(const ProgramCardFile&) = delete;
  ProgramCardFile& operator=(const ProgramCardFile&) = delete;

  FileStatus open_io(std::string_view name) override;
  FileStatus read_key(CardRecord& area) override;
  FileStatus rewrite(const CardRecord& area) override { return update(area, nullptr); }
  FileStatus rewrite_shown(const CardRecord& shown, const CardRecord& area) override {
    return update(area, &shown);
  }
  FileStatus start_after(KeyOfReference key, const CardRecord& area) override;
  FileStatus read_next(CardRecord& area) override;
  FileStatus close() override;
  // The write guard's whole check of a current file begins now, in a thread
  // of its own (DamageCheck::check_ahead).
  void expect_rewrite() override;
  bool is_open() const override { return static_cast<bool>(db_); }

 private:
  // The statements for the version of the open file; SQLite's result.
  int prepare_statements();
  // The statements go, before the schema changes.
  void release_statements();
  // The rewrites: the counts of `area` go into the record, over those of
  // `shown` only when it is given.
  FileStatus update(const CardRecord& area, const CardRecord* shown);
  // The first write into a file of an older version, inside its transaction.
  FileStatus upgrade_and_rewrite(const CardRecord& area, const CardRecord* shown);
  // True when another program has since changed the file's version (an
  // upgrade, or a restore of an older backup): the statements are then those
  // of the version it has now.
  bool follow_upgrade();
  FileStatus step_ahead();
  // The passes go on with the bounded statements from where a record too
  // long to read stopped them; false when they cannot.
  bool bound_passes();
  FileStatus take_record(const Statement& st, CardRecord& area);
  FileStatus take_kept(const Statement& st, std::string_view record, bool as_bytes,
                       CardRecord& area);
  FileStatus take_bytes(std::string_view record, bool as_bytes, CardRecord& area);
  FileStatus take_parts(const RowParts& row, CardRecord& area);
  bool after_start(std::string_view key, bool held_as_bytes) const;
  // The write guard's check, then write_counts.
  FileStatus rewrite_counts(const CardRecord& area, const CardRecord* shown);
  // The record as the file holds it now, with the counts of `area` put in;
  // "21" when `shown` is given and the file's counts are not its counts.
  FileStatus write_counts(const CardRecord& area, const CardRecord* shown);
  // The status of a failed SQLite result; a damaged file is remembered.
  FileStatus failed(int result_code);

  CardFileOptions options_;
  DamageCheck damage_check_;
  Database db_;  // declared before the statements, which go first
  KeyLookup read_key_;
  Statement rewrite_;
  Statement by_card_key_;
  Statement by_last_name_;
  Statement* cursor_ = nullptr;  // the statement that the last start opened
  KeyOfReference order_ = KeyOfReference::card_key;
  std::string start_;                       // the key the pass started after, in its order
  bool from_lowest_ = false;                // the start is all zero bytes
  const CardFileVersion* reads_ = nullptr;  // the reader of the open file's version
  bool bounded_passes_ = false;             // a pass met a record too long to read
  std::size_t stepped_ = 0;                 // rows the cursor has given since its start
  bool measured_ = false;                   // holds_record_too_long has been asked
  bool search_by_pass_ = false;             // the file holds a record too long to read
  bool have_ahead_ = false;
  bool restart_ = false;  // the next read runs the cursor from its start
  CardRecord ahead_;
  FileStatus pending_ = FileStatus::ok();  // a failure met while reading ahead
  // Once SQLite has said the file is damaged, every operation gives this
  // failure and nothing more is read or written, until the file is closed.
  FileStatus damaged_ = FileStatus::ok();
};
