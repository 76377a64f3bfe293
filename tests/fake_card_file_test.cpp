// The fake card file that the lookup and report tests run on answers as the
// card file on disk does: one script of operations on both, every status and
// every record area compared.
#include "testing/fake_card_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/program_store.h"
#include "testing/card_fixtures.h"
#include "testing/raw_sql.h"
#include "testing/test_folder.h"

namespace {

// Card 012A must stay first: the damage in the test below goes to seq 1 and to records[0], and the
// script then reads 012A to meet it. The cards are out of number order, and two share the last
// name Sain, so passes by either key have an order to prove.
std::vector<CardRecord> script_cards() {
  return {make_card({.number = "012", .suffix = "A", .last = "Sain", .inventory = "004"}),
          make_card({.number = "003", .first = "Ralph", .last = "Kiner"}),
          make_card({.number = "012", .last = "Sain"}),
          make_card({.number = "020", .first = "Nobody", .last = ""}),
          make_card({.number = "100", .last = "Blackwell"})};
}

// A key is four characters, the three digits and the suffix, so a card without a suffix needs the
// trailing blank, as in "012 ".
CardRecord keyed(std::string_view key, std::string_view last_name = "") {
  CardRecord area;
  area.set(card_layout::card_key, key);
  area.set(card_layout::last_name, last_name);
  return area;
}

// Every status and the area after it, one line each.
std::vector<std::string> run_script(CardFiles& files, const std::function<void()>& damage) {
  std::vector<std::string> said;
  const std::unique_ptr<CardFile> file = files.make();
  CardRecord area;
  // The status argument is evaluated before the body runs, so the line holds the area as the
  // operation left it, also when the operation failed.
  auto note = [&](const char* what, FileStatus status) {
    said.push_back(std::string(what) + " " + status.text() + " " + std::string(area.bytes()));
  };
  // Seven reads against five cards: each pass runs on beyond the last card, so repeated reads at
  // the end are compared too.
  auto pass = [&](KeyOfReference key, const CardRecord& start) {
    area = start;
    note("start", file->start_after(key, area));
    for (int i = 0; i < 7; ++i) note("next", file->read_next(area));
  };
  note("read before open", file->read_key(area));
  note("open", file->open_io("1948B"));
  note("open again", file->open_io("1948B"));
  for (const char* key : {"012A", "012 ", "099 "}) {
    area = keyed(key);
    note("read", file->read_key(area));
  }
  // The area differs from the stored card in its names as well as its counts; the read of 003 that
  // follows shows which fields the rewrite stored.
  area = make_card({.number = "003", .first = "Ignored", .inventory = "050", .required = "060"});
  note("rewrite", file->rewrite(area));
  area = keyed("003 ");
  note("read", file->read_key(area));
  area = keyed("099 ");
  note("rewrite missing", file->rewrite(area));
  // Zero bytes sort below every digit, so this pass begins before the first card.
  pass(KeyOfReference::card_key, keyed(std::string(4, '\0')));
  pass(KeyOfReference::card_key, keyed("012 "));
  pass(KeyOfReference::last_name, keyed("", std::string(20, '\0')));
  pass(KeyOfReference::last_name, keyed("", "Kiner"));
  pass(KeyOfReference::card_key, keyed("100 "));
  damage();
  area = keyed("012A");
  note("read damaged", file->read_key(area));
  // The rewrite gets a temporary record, so the line noted shows the area still as the damaged
  // read left it.
  note("rewrite damaged", file->rewrite(make_card({.number = "012", .suffix = "A"})));
  pass(KeyOfReference::card_key, keyed(std::string(4, '\0')));
  pass(KeyOfReference::card_key, keyed("003 "));
  note("close", file->close());
  note("close again", file->close());
  note("next after close", file->read_next(area));
  return said;
}

}  // namespace

TEST(FakeCardFile, AnswersAsTheCardFileOnDisk) {
  TestFolder folder;
  load_cards(folder, script_cards());
  ProgramCardFiles on_disk({folder.path(), 100});
  const std::vector<std::string> real = run_script(on_disk, [&] {
    // SQL's substr counts from 1: bytes 1 to 55 stay, ABC takes 56 to 58, and the rest resumes at
    // 59. That is offset 55, length 3 in the fake's replace.
    run_sql(folder / "1948B",
            "UPDATE card SET record = CAST(substr(record, 1, 55) || 'ABC' || "
            "substr(record, 59) AS BLOB) WHERE seq = 1");
  });
  FakeCardFiles fake(script_cards());
  const std::vector<std::string> faked =
      run_script(fake, [&] { fake.records[0].replace(55, 3, "ABC"); });
  // Equal lengths must hold before the loop, which indexes both lists by the size of one.
  ASSERT_EQ(faked.size(), real.size());
  for (std::size_t i = 0; i < real.size(); ++i) EXPECT_EQ(faked[i], real[i]) << "step " << i;
  EXPECT_EQ(fake.cards(), dump_cards_of(folder / "1948B"));
}

TEST(FakeCardFile, AMissingCardFileIsCreatedEmptyAsOnDisk) {
  TestFolder folder;
  ProgramCardFiles on_disk({folder.path(), 100});
  FakeCardFiles fake;
  fake.exists = false;
  // The casts give both pointers one type, without which the braced list has no common element
  // type.
  for (CardFiles* files : {static_cast<CardFiles*>(&on_disk), static_cast<CardFiles*>(&fake)}) {
    const std::unique_ptr<CardFile> file = files->make();
    EXPECT_EQ(file->open_io("1948B"), FileStatus::created());
    CardRecord area = keyed(std::string(4, '\0'));
    EXPECT_EQ(file->start_after(KeyOfReference::card_key, area), FileStatus::invalid_key());
    EXPECT_EQ(file->read_key(area), FileStatus::invalid_key());
    EXPECT_EQ(file->close(), FileStatus::ok());
  }
  EXPECT_TRUE(fake.exists);
}
