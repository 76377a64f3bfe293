/*
 * Serves the card file operations from record strings in memory. Each card file made refers to the
 * one FakeCardFiles object, which must outlive it, so a change made through one of them, or by a
 * test, is seen by the others at their next call. Opening, reading and rewriting first look for a
 * status set by fail(). A start fixes the list of places to visit, and read_next walks that list
 * but takes the bytes as they are at that moment.
 */
#include "testing/fake_card_file.h"

#include <algorithm>
#include <string_view>

namespace {

using Operation = FakeCardFiles::Operation;

class FakeCardFile final : public CardFile {
 public:
  explicit FakeCardFile(FakeCardFiles& files) : files_(files) {}
  ~FakeCardFile() override {
    // A card file dropped while open still lowers open_now.
    if (open_) close();
  }

  FileStatus open_io(std::string_view /*name*/) override {
    // Looked at before open_, and before the counters move, so an open made to fail is not counted
    // in opens or open_now.
    if (auto fault = fault_of(Operation::open)) return *fault;
    if (open_) return FileStatus::already_open();
    open_ = true;
    ++files_.opens;
    ++files_.open_now;
    if (files_.exists) return FileStatus::ok();
    // Kept in the shared object, so only one open answers created(); a later one, from whichever
    // card file, finds the file there.
    files_.exists = true;
    files_.records.clear();
    return FileStatus::created();
  }

  FileStatus read_key(CardRecord& area) override {
    if (auto fault = fault_of(Operation::read_key)) return *fault;
    if (!open_) return FileStatus::not_open();
    const std::string* record = find(area.card_key());
    if (record == nullptr) return FileStatus::invalid_key();
    return take(*record, area);
  }

  FileStatus rewrite(const CardRecord& area) override { return put_counts(nullptr, area); }

  FileStatus rewrite_shown(const CardRecord& shown, const CardRecord& area) override {
    return put_counts(&shown, area);
  }

  FileStatus start_after(KeyOfReference key, const CardRecord& area) override;
  FileStatus read_next(CardRecord& area) override;

  FileStatus close() override {
    if (!open_) return FileStatus::not_open();
    open_ = false;
    --files_.open_now;
    // The pass does not outlive the close: after a new open, read_next answers no_start until the
    // next start.
    pass_.clear();
    started_ = false;
    return FileStatus::ok();
  }

  bool is_open() const override { return open_; }

 private:
  static constexpr FieldSpan kCounts[] = {card_layout::inventory, card_layout::required};

  // The counts of `area` into its card as the file holds it; with `shown`,
  // only while the file still holds the counts shown ("21" when not).
  FileStatus put_counts(const CardRecord* shown, const CardRecord& area) {
    if (auto fault = fault_of(Operation::rewrite)) return *fault;
    if (!open_) return FileStatus::not_open();
    std::string* record = find(area.card_key());
    if (record == nullptr) return FileStatus::invalid_key();
    // A sound record has its full length, so the substr and replace below stay inside it.
    if (!sound(*record)) return FileStatus::damaged_record();
    // Both counts are compared before either is written, so a "21" leaves the record untouched.
    // With 001 and 000 shown and 002 and 000 in the file, the first comparison already ends it.
    for (const FieldSpan span : kCounts) {
      if (shown != nullptr && record->substr(span.offset, span.width) != shown->field(span)) {
        return FileStatus::changed_since_read();
      }
    }
    for (const FieldSpan span : kCounts) {
      record->replace(span.offset, span.width, area.field(span));
    }
    return FileStatus::ok();
  }
  std::optional<FileStatus> fault_of(Operation operation) const {
    // The order of the Operation values is the index into faults, so the array needs a place for
    // each value.
    return files_.faults[static_cast<std::size_t>(operation)];
  }
  static bool sound(const std::string& record) {
    return record_fault(record, true) == RecordFault::none;
  }
  static std::string_view key_in(const std::string& record, KeyOfReference order) {
    const FieldSpan span =
        order == KeyOfReference::card_key ? card_layout::card_key : card_layout::last_name;
    // A record that ends before the field gives an empty key, where an offset past the end would
    // make substr throw. The view points into the record and lasts only while that string is
    // unchanged.
    return std::string_view(record).substr(std::min(span.offset, record.size()), span.width);
  }
  std::string* find(std::string_view key) {
    for (std::string& record : files_.records) {
      if (key_in(record, KeyOfReference::card_key) == key) return &record;
    }
    return nullptr;
  }
  // A sound record whole; of any other only its card key, as stored.
  static FileStatus take(const std::string& record, CardRecord& area) {
    if (sound(record)) {
      area = CardRecord::from_bytes(record);
      return FileStatus::ok();
    }
    area.set(card_layout::card_key, key_in(record, KeyOfReference::card_key));
    return FileStatus::damaged_record();
  }

  FakeCardFiles& files_;
  bool open_ = false;
  bool started_ = false;
  KeyOfReference order_ = KeyOfReference::card_key;
  std::vector<std::size_t> pass_;  // the records still to read, by their place
  std::size_t next_ = 0;
};

// The records after the start in the order of its key, equal keys in write
// order; the bytes compare as unsigned, as the card file's do. The start looks
// at the first record already, so an unsound one is answered here.
FileStatus FakeCardFile::start_after(KeyOfReference key, const CardRecord& area) {
  if (auto fault = fault_of(Operation::start)) return *fault;
  if (!open_) return FileStatus::not_open();
  order_ = key;
  const std::string_view start =
      area.field(key == KeyOfReference::card_key ? card_layout::card_key : card_layout::last_name);
  pass_.clear();
  for (std::size_t i = 0; i < files_.records.size(); ++i) {
    // Strictly greater, so a start at a last name passes over every card of that name. An empty
    // key is never greater and stays out of the pass.
    if (key_in(files_.records[i], key) > start) pass_.push_back(i);
  }
  // The places were added in ascending order and the sort is stable, so equal keys stay in write
  // order: Elliott, Evans, Elliott at places 0, 1, 2 are visited as 0, 2, 1.
  std::stable_sort(pass_.begin(), pass_.end(), [&](std::size_t a, std::size_t b) {
    return key_in(files_.records[a], key) < key_in(files_.records[b], key);
  });
  next_ = 0;
  // Set even when nothing follows the start, so that a read after that invalid_key answers
  // end_of_file and not no_start.
  started_ = true;
  if (pass_.empty()) return FileStatus::invalid_key();
  return sound(files_.records[pass_.front()]) ? FileStatus::ok() : FileStatus::damaged_record();
}

FileStatus FakeCardFile::read_next(CardRecord& area) {
  if (auto fault = fault_of(Operation::read_next)) return *fault;
  if (!open_) return FileStatus::not_open();
  if (!started_) return FileStatus::no_start();
  if (next_ >= pass_.size()) return FileStatus::end_of_file();
  // A pass does not go past an unsound record: every read answers it again.
  const std::string& record = files_.records.at(pass_[next_]);
  const FileStatus status = take(record, area);
  if (status.is_failure()) return status;
  ++next_;
  // next_ already stands on the following record here. Only a pass by last name tells of an equal
  // key ahead: for Elliott, Elliott, Evans the reads give same_key_follows, ok, ok.
  if (order_ != KeyOfReference::last_name || next_ >= pass_.size()) return status;
  const std::string& after = files_.records.at(pass_[next_]);
  return key_in(after, order_) == key_in(record, order_) ? FileStatus::same_key_follows()
                                                         : FileStatus::ok();
}

}  // namespace

FakeCardFiles::FakeCardFiles(const std::vector<CardRecord>& cards) {
  // The bytes are copied, so rewrites leave the caller's cards alone; exists stays true, so the
  // first open does not clear them.
  for (const CardRecord& card : cards) records.emplace_back(card.bytes());
}

std::unique_ptr<CardFile> FakeCardFiles::make() { return std::make_unique<FakeCardFile>(*this); }

std::vector<CardRecord> FakeCardFiles::cards() const {
  std::vector<CardRecord> all;
  for (const std::string& record : records) all.push_back(CardRecord::from_bytes(record));
  return all;
}
