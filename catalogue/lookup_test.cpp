#include "catalogue/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/keys.h"
#include "testing/card_fixtures.h"
#include "testing/fake_card_file.h"
#include "testing/fake_screen.h"

namespace {

struct LookupTest : ::testing::Test {
  FakeCardFiles card_files{{make_card({.number = "003",
                                       .first = "Ralph",
                                       .last = "Kiner",
                                       .code1 = "RC",
                                       .buy = "001250",
                                       .sell = "999999",
                                       .inventory = "042",
                                       .required = "007",
                                       .spare = "spare bytes stay"}),
                            make_card({.number = "012", .buy = "000000", .sell = "000000"}),
                            make_card({.number = "012", .suffix = "A", .code1 = "SP"}),
                            make_card({.number = "020", .code2 = "RC"})}};
  FakeScreen screen;

  Next run(std::string_view keys, const std::string& team = "01") {
    screen.type(keys);
    Lookup lookup(screen, card_files);
    return lookup.run({team});
  }
  CardRecord card(std::size_t index) const { return card_files.cards().at(index); }
  bool saw(const std::string& event) const {
    const auto& e = screen.events();
    return std::find(e.begin(), e.end(), event) != e.end();
  }
  long count(const std::string& event) const {
    return std::count(screen.events().begin(), screen.events().end(), event);
  }
};

void expect_back_to_menu(const Next& next) {
  EXPECT_FALSE(next.ends_run);
  EXPECT_EQ(next.program_name, "A");
  EXPECT_TRUE(next.parameters.empty());
}

}  // namespace

TEST_F(LookupTest, CardNumberZeroLeavesWhateverTheSuffix) {
  expect_back_to_menu(run("\n"));
  expect_back_to_menu(run("000Z\n"));
  EXPECT_EQ(screen.forms_shown(), 2);
  EXPECT_FALSE(saw("text 21,40 NOT FOUND"));
}

TEST_F(LookupTest, NotFoundForAMissingNumberOrASuffixThatDoesNotMatch) {
  for (const char* keys : {"099\n", "012B\n", "020A\n"}) {
    FakeScreen fresh;
    fresh.type(keys);
    fresh.type("\n\n");  // the pause, then leave
    Lookup lookup(fresh, card_files);
    expect_back_to_menu(lookup.run({"01"}));
    ASSERT_EQ(fresh.events().size(), 6u) << keys;
    EXPECT_EQ(fresh.events()[2], "text 21,40 NOT FOUND") << keys;
    EXPECT_EQ(fresh.events()[3], "field 21,60");
    EXPECT_EQ(fresh.events()[4], "form");  // a new cycle with an empty form
  }
}

TEST_F(LookupTest, ShowsTheCardFoundWithPricesAndCountsEdited) {
  run("003\n\n\n");
  EXPECT_EQ(screen.text_at(5, 9, 3), "000");  // the next cycle's empty form
  FakeScreen shown;
  shown.type("003\n");
  Lookup lookup(shown, card_files);
  (void)lookup.run({"01"});  // stops at the update part: the script ends
  EXPECT_EQ(shown.line(5).substr(0, 26), "Card No 003 Alpha Suffix  ");
  EXPECT_EQ(shown.text_at(6, 12, 11), "Ralph      ");
  EXPECT_EQ(shown.text_at(6, 33, 20), "Kiner               ");
  EXPECT_EQ(shown.line(7).substr(0, 23), "Special Codes RC       ");
  EXPECT_EQ(shown.line(8).substr(0, 26), "Buy   12.50   Sell 9999.99");
  EXPECT_EQ(shown.line(10).substr(0, 26), "Inventory  42 Required   7");
  EXPECT_EQ(shown.line(20).substr(0, 20), "Enter Y to update   ");

  FakeScreen zero;
  zero.type("012 \n");
  Lookup again(zero, card_files);
  (void)again.run({"01"});
  EXPECT_EQ(zero.line(8).substr(0, 26), "Buy     .00   Sell     .00");
  EXPECT_EQ(zero.line(10).substr(0, 26), "Inventory   0 Required   0");
}

TEST_F(LookupTest, UpdateWithYRewritesOnlyTheCounts) {
  const CardRecord before = card(0);
  expect_back_to_menu(run("003\n5\t1 5Y\n\n"));  // a full field moves on
  CardRecord expected = before;
  expected.set_inventory("005");
  expected.set_required("015");
  EXPECT_EQ(card(0), expected);
  // The next form is empty but for the answer, which carries over.
  EXPECT_EQ(screen.text_at(5, 9, 3), "000");
  EXPECT_EQ(screen.text_at(6, 12, 11), std::string(11, ' '));
  EXPECT_EQ(screen.text_at(8, 1, 26), "Buy     .00   Sell     .00");
  EXPECT_EQ(screen.text_at(20, 20, 1), "Y");
}

// Held, Tab, wanted, Tab, Y, Enter writes what was typed whatever the widths
// of the counts, also when the answer "Y" carries over from the card before.
TEST_F(LookupTest, CountsTabCountsTabYWritesWhatWasTyped) {
  const struct {
    const char* held;
    const char* wanted;
    const char* stored_held;
    const char* stored_wanted;
  } cases[] = {{"5", "100", "005", "100"}, {"100", "5", "100", "005"},   {"1", "2", "001", "002"},
               {"12", "34", "012", "034"}, {"123", "456", "123", "456"}, {"7", "89", "007", "089"}};
  for (const auto& c : cases) {
    FakeScreen fresh;
    fresh.type(std::string("003\n") + c.held + "\t" + c.wanted + "\tY\n\n");
    Lookup lookup(fresh, card_files);
    expect_back_to_menu(lookup.run({"01"}));
    EXPECT_EQ(card(0).inventory(), c.stored_held) << c.held << " " << c.wanted;
    EXPECT_EQ(card(0).required(), c.stored_wanted) << c.held << " " << c.wanted;
  }
}

// A full card number moves on to the suffix; the Tab after it does not move
// again, so the suffix typed next is the suffix, not a refused digit. The
// suffix field takes a small letter as its capital.
TEST_F(LookupTest, CardNumberTabSuffixFindsTheSuffixedCardInEitherCase) {
  const CardRecord plain = card(1);
  for (const char* key : {"012\tA", "012a", "012\ta", "12\tA"}) {
    FakeScreen fresh;
    fresh.type(std::string(key) + "\n5\t\tY\n\n\t\tN\n\n");
    Lookup lookup(fresh, card_files);
    expect_back_to_menu(lookup.run({"01"}));
    const auto& events = fresh.events();
    // 012A has the code "SP", so its "Y" is refused; 012 would have been written.
    EXPECT_EQ(std::count(events.begin(), events.end(), "text 21,40 INVALID SPECIAL CODE"), 1)
        << key;
    EXPECT_EQ(std::count(events.begin(), events.end(), "bell"), 0) << key;
    EXPECT_EQ(card(1), plain) << key;
  }
}

// Another program changes the card while it is on the screen: new prices and
// a new first name (a price update, a load that replaces the set), or damage.
// The rewrite puts the counts into the card as it stands then, and writes
// nothing into a record that has become unsound.
TEST_F(LookupTest, RewriteKeepsWhatAnotherProgramChangedMeanwhile) {
  CardRecord expected = card(0);
  expected.set(card_layout::first_name, "Ralphie");
  expected.set_buy_price("002000");
  expected.set_sell_price("888888");
  expected.set_inventory("005");
  struct Case {
    const char* name;
    void (*change)(std::string& record);
    bool written;
  } const kCases[] = {
      {"prices and a name changed",
       [](std::string& r) { r.replace(4, 11, "Ralphie    ").replace(43, 12, "002000888888"); },
       true},
      {"letters put in the sell price", [](std::string& r) { r[49] = 'x'; }, false},
  };
  for (const Case& c : kCases) {
    const std::vector<std::string> loaded = card_files.records;
    std::vector<std::string> after_change;
    FakeScreen fresh;
    fresh.on_event = [&](const std::string& e) {
      if (e != "accept 7..24" || !after_change.empty()) return;
      c.change(card_files.records[0]);
      after_change = card_files.records;
    };
    fresh.type("003\n5\t\tY\n\n");
    Lookup lookup(fresh, card_files);
    expect_back_to_menu(lookup.run({"01"}));
    const auto& events = fresh.events();
    const bool file_error =
        std::find(events.begin(), events.end(), "text 21,40 FILE ERROR 93") != events.end();
    EXPECT_EQ(file_error, !c.written) << c.name;
    if (c.written) {
      EXPECT_EQ(card(0), expected) << c.name;
    } else {
      EXPECT_EQ(card_files.records, after_change) << c.name;
    }
    card_files.records = loaded;
  }
}

// Another program changes the copies held or wanted while the card is on the
// screen: the "Y" writes nothing over them, the card comes back as the file
// holds it, the cursor in Inventory, and the next "Y" is written.
TEST_F(LookupTest, ConfirmWritesOnlyOverTheCountsShown) {
  struct Case {
    const char* name;
    FieldSpan changed;  // the count another program changes
    const char* count;
    const char* counts_shown_again;  // line 10, columns 11 to 26
  } const kCases[] = {
      {"copies held", card_layout::inventory, "009", "  9 Required   7"},
      {"copies wanted", card_layout::required, "001", " 42 Required   1"},
  };
  const std::vector<std::string> loaded = card_files.records;
  for (const Case& c : kCases) {
    card_files.records = loaded;
    std::vector<std::string> counts_at_entry;
    FakeScreen fresh;
    fresh.on_event = [&](const std::string& e) {
      if (e != "accept 7..24") return;
      if (counts_at_entry.empty()) {
        card_files.records[0].replace(c.changed.offset, c.changed.width, c.count);
      }
      counts_at_entry.push_back(fresh.text_at(10, 11, 16));
    };
    fresh.type("003\n5\t\tY\n");
    fresh.type("\n");  // the pause after the message
    fresh.type("6\t3\tY\n\n");
    Lookup lookup(fresh, card_files);
    expect_back_to_menu(lookup.run({"01"}));
    const auto& events = fresh.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "text 21,40 CHANGED, SHOWN AGAIN"), 1)
        << c.name;
    ASSERT_EQ(counts_at_entry.size(), 2U) << c.name;
    EXPECT_EQ(counts_at_entry[1], c.counts_shown_again) << c.name;
    EXPECT_EQ(card(0).inventory(), "006") << c.name;
    EXPECT_EQ(card(0).required(), "003") << c.name;
  }
}

TEST_F(LookupTest, BlankCountEntryIsStoredAsZeros) {
  screen.type("003\n");
  screen.press(key::other);  // a key that means nothing here
  screen.type(" \t \tY\n\n");
  Lookup lookup(screen, card_files);
  expect_back_to_menu(lookup.run({"01"}));
  EXPECT_EQ(card(0).inventory(), "000");
  EXPECT_EQ(card(0).required(), "000");
}

TEST_F(LookupTest, AnyAnswerButCapitalYWritesNothing) {
  const CardRecord before = card(0);
  for (const char* answer : {"y", "N", " "}) {
    FakeScreen fresh;
    fresh.type(std::string("003\n9\t9\t") + answer + "\n\n");
    Lookup lookup(fresh, card_files);
    expect_back_to_menu(lookup.run({"01"}));
    EXPECT_EQ(card(0), before) << "[" << answer << "]";
  }
}

TEST_F(LookupTest, OnlyBlankAndRookieCodesMayBeUpdated) {
  expect_back_to_menu(run("020\n3\t\tY\n\n"));  // "RC" as the second code
  EXPECT_EQ(card(3).inventory(), "003");

  const CardRecord before = card(2);
  FakeScreen coded;
  coded.type("012A\n4\t\tY\n");  // "SP": refused
  coded.type("\n");              // the pause
  coded.type("\t\tY\n");         // the same values, "Y" again: refused again
  coded.type("\n");
  coded.type("\t\tN\n\n");  // something else: a new cycle, then leave
  Lookup lookup(coded, card_files);
  expect_back_to_menu(lookup.run({"01"}));
  EXPECT_EQ(
      std::count(coded.events().begin(), coded.events().end(), "text 21,40 INVALID SPECIAL CODE"),
      2);
  EXPECT_EQ(coded.forms_shown(), 3);  // the update part came back without the form
  EXPECT_EQ(card(2), before);
}

TEST_F(LookupTest, RefusesOtherTeamsWithoutOpeningTheCardFile) {
  card_files.exists = false;
  for (const char* team : {"02", "  ", "00"}) {
    FakeScreen fresh;
    fresh.type("\n");
    Lookup lookup(fresh, card_files);
    expect_back_to_menu(lookup.run({team}));
    EXPECT_EQ(fresh.events(), (std::vector<std::string>{"text 21,40 INVALID TEAM", "field 21,60"}));
  }
  EXPECT_EQ(card_files.opens, 0);
  EXPECT_FALSE(card_files.exists);
}

TEST_F(LookupTest, FailedRewriteShowsFileErrorAndLeavesTheCard) {
  const CardRecord before = card(0);
  card_files.fail(FakeCardFiles::Operation::rewrite, FileStatus::locked());
  const Next next = run("003\n8\t\tY\n\n");
  expect_back_to_menu(next);
  EXPECT_TRUE(saw("text 21,40 FILE ERROR 91"));
  EXPECT_EQ(count("form"), 2);  // no new cycle as if it had been written
  EXPECT_EQ(card(0), before);
  EXPECT_EQ(card_files.open_now, 0);
}

TEST_F(LookupTest, CardRemovedBeforeTheRewriteIsNotAdded) {
  screen.on_event = [&](const std::string& e) {
    if (e == "accept 7..24") card_files.records.erase(card_files.records.begin());
  };
  const Next next = run("003\n8\t\tY\nok\n\n");
  expect_back_to_menu(next);
  EXPECT_TRUE(saw("text 21,40 RECORD NOT ADDED"));
  EXPECT_TRUE(saw("console in"));
  EXPECT_EQ(card_files.records.size(), 3u);
}

TEST_F(LookupTest, CardFileThatIsNotOneGetsFileError) {
  card_files.fail(FakeCardFiles::Operation::open, FileStatus::not_a_card_file());
  const Next next = run("\n");
  expect_back_to_menu(next);
  EXPECT_EQ(screen.events()[0], "text 21,40 FILE ERROR 39");
}
