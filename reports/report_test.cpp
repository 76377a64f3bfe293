/*
 * Checks the report programs byte for byte: a composed PrintLine first, then whole runs of
 * ReportProgram over fake card files and a fake screen, with a printer that keeps what it is sent.
 * The helpers page() and line() build the expected stream in the printer's own framing, and
 * same_stream() shows where two streams part. The fixture's run() queues the keys before the
 * program starts, because the run reads them as soon as it asks. Streams and screen events add up
 * within one test, so a test that runs a second report clears the stream or uses fresh fakes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/reports.h"
#include "shell/keys.h"
#include "testing/card_fixtures.h"
#include "testing/fake_card_file.h"
#include "testing/fake_screen.h"
#include "testing/memory_printers.h"

namespace {

// For a text that is all spaces or empty, find_last_not_of gives npos, and npos + 1 wraps to 0, so
// the whole text is erased and nothing is left.
std::string strip(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
// The bytes of a page heading and of a line printed one (or n) lines down.
std::string page(const std::string& title) {
  // The set name is filled up to 26 columns, as the run does it, so the title begins in column 27.
  // A title's own trailing space goes in strip(), since the printer never receives it.
  std::string heading = "1948 BOWMAN               ";
  heading += title;
  std::string bytes(1, '\f');
  bytes += strip(heading);
  bytes += '\r';
  return bytes;
}
// The line feeds come before the text and the carriage return after it, so a line moves the paper
// down before it prints. A total or the incomplete line takes an advance of 2, which leaves one
// blank line above it.
std::string line(const std::string& text, int advance = 1) {
  std::string bytes(static_cast<std::size_t>(advance), '\n');
  bytes += strip(text);
  bytes += '\r';
  return bytes;
}

// The first byte where two printer streams differ, with some context.
::testing::AssertionResult same_stream(const std::string& got, const std::string& want) {
  // When one stream is the beginning of the other, the search stops at the shorter one's size, and
  // that size is the position reported.
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // The test against 40 keeps the unsigned subtraction from wrapping near the start. A difference
  // at byte 100 shows bytes 60 to 139 of both streams; the start never passes the end of either,
  // so substr() does not throw.
  const std::size_t from = at < 40 ? 0 : at - 40;
  auto show = [](std::string s) {
    // Form feed, carriage return and line feed are shown as ^, < and |, since the raw bytes would
    // break up the message on a terminal.
    for (char& c : s) c = c == '\f' ? '^' : c == '\r' ? '<' : c == '\n' ? '|' : c;
    return s;
  };
  return ::testing::AssertionFailure()
         << "streams differ at byte " << at << " (sizes " << got.size() << ", " << want.size()
         << ")\n got: ..." << show(got.substr(from, 80)) << "\nwant: ..."
         << show(want.substr(from, 80));
}

// Googletest makes a new fixture for each test, so nothing carries over between tests. Several
// run() calls inside one test share these three members.
struct ReportTest : ::testing::Test {
  FakeCardFiles card_files;
  FakeScreen screen;
  MemoryPrinters printers;

  // Builds a new program for each call, with its own card file object and line counter, under the
  // name AB whatever the report is. The name matters only for the title of the printout.
  Next run(std::unique_ptr<Report> report, std::string_view keys = "",
           const std::string& team = "01") {
    screen.type(keys);
    ReportProgram program("AB", screen, card_files, printers, std::move(report));
    return program.run({team});
  }
  // A finished report, an empty card file, a refused team and a damaged record all come back to
  // the menu, so this alone does not tell them apart. The tests compare the stream or the screen's
  // events as well.
  void expect_back_to_menu(const Next& next) {
    EXPECT_FALSE(next.ends_run);
    EXPECT_EQ(next.program_name, "A");
  }
};

// Cards 001 to `count`, each named by its number, every other one a rookie card.
std::vector<CardRecord> report_cards(int count) {
  // One copy held and two required make each card count in both reports: the collection price
  // lists it with a count of 1, and the shopping list wants 2 - 1 = 1.
  return numbered_cards(count, [](int n, CardSpec& card) {
    card.last = "Name" + std::to_string(n);
    card.code1 = n % 2 ? "RC" : "";
    card.inventory = "001";
    card.required = "002";
  });
}

}  // namespace

// The printer's bytes of a composed line: what is cut at the last column, what
// a later text puts over an earlier one, and the trailing spaces never sent.
TEST(PrintLineTest, SendsWhatWasPutWithoutTrailingSpaces) {
  // A text put in column 78 has three columns left, 78 to 80, so ABC stays and DE is cut.
  const std::string spaces77(77, ' ');
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*compose)(PrintLine& line);
    std::string sent;  // after one line feed
  } cases[] = {
      {"nothing", [](PrintLine&) {}, "\r"},
      {"cut at the last column", [](PrintLine& l) { l.put(78, "ABCDE"); }, spaces77 + "ABC\r"},
      {"column 0 puts nothing", [](PrintLine& l) { l.put(0, "ABC"); }, "\r"},
      {"spaces over a text", [](PrintLine& l) { l.put(10, "XYZ").put(10, "   "); }, "\r"},
      {"a shorter text over a longer", [](PrintLine& l) { l.put(1, "ABCDEF").put(1, "AB    "); },
       "AB\r"},
      {"a priced card",
       [](PrintLine& l) {
         // 5 copies at 12.50 are 6250 hundredths. The expected text adds up to column 69: 3 + 40
         // reach column 43, the count ends in 46, the price in 55, and 5 spaces and 9 columns of
         // amount reach 69.
         l.put_priced_card(make_card({.number = "007", .first = "", .last = ""}), 5, "001250",
                           6250);
       },
       "  7" + std::string(40, ' ') + "  5" + "  " + "  12.50" + "     " + "    62.50\r"},
      {"a priced card worth the most a card can be",
       [](PrintLine& l) {
         // 999 times 999999 hundredths is 998999001, laid out as 9,989,990.01. Its 12 characters
         // fill columns 58 to 69, which still leaves two spaces after the price.
         l.put_priced_card(make_card({.number = "999", .suffix = "Z", .first = "", .last = ""}),
                           999, "999999", 998999001);
       },
       "999Z" + std::string(39, ' ') + "999" + "  " + "9999.99" + "  " + "9,989,990.01\r"},
      {"a listed card with its second code only",
       [](PrintLine& l) {
         // The second code alone must carry the line's end out to its columns: 3 + 47 puts RC in
         // column 51, with the blank first code kept as spaces before it.
         l.put_listed_card(make_card({.number = "007", .first = "", .last = "", .code2 = "RC"}));
       },
       "  7" + std::string(47, ' ') + "RC\r"},
      {"a listed card without codes",
       [](PrintLine& l) {
         // With both codes blank the end stays at the last name's last column, and trimming goes
         // back from there over the empty names to the number.
         l.put_listed_card(make_card({.number = "007", .first = "", .last = ""}));
       },
       "  7\r"},
      {"an amount ending at its column", [](PrintLine& l) { l.put_amount_ending_at(9, 5); },
       "      .05\r"},
      {"an amount wider than its column is cut on the left",
       [](PrintLine& l) { l.put_amount_ending_at(5, 123456789012); }, "90.12\r"},
      {"a card without names",
       [](PrintLine& l) {
         // The end is set to the last name's last column even when the names are blank, so this
         // checks that the spaces are trimmed off again.
         l.put_card_columns(make_card({.number = "007", .first = "", .last = ""}));
       },
       "  7\r"},
      {"a card without names, with a suffix",
       [](PrintLine& l) {
         l.put_card_columns(make_card({.number = "100", .suffix = "A", .first = "", .last = ""}));
       },
       "100A\r"},
      {"a card with a first name only",
       [](PrintLine& l) { l.put_card_columns(make_card({.first = "Bob", .last = ""})); },
       "  1   Bob\r"},
      {"every column", [](PrintLine& l) { l.put(1, std::string(80, 'x')); },
       std::string(80, 'x') + "\r"},
  };
  // Each line is framed twice. Framing writes a carriage return among the columns, so the second
  // check, after clear(), shows that neither that byte nor the old text is left to be sent.
  for (const Case& c : cases) {
    PrintLine line;
    c.compose(line);
    EXPECT_EQ(line.framed('\n', 1), "\n" + c.sent) << c.what;
    line.clear();
    EXPECT_EQ(line.framed('\f', 1), "\f\r") << c.what << ", cleared";
  }
  // The longest line there is: two line feeds, 80 columns and the carriage return take up all 83
  // bytes of the line's array.
  PrintLine total;
  total.put(1, std::string(80, 'x'));
  EXPECT_EQ(total.framed('\n', 2), "\n\n" + std::string(80, 'x') + "\r");
}

// The card with no copies is left out, while the one held at price zero is listed as .00. The
// amounts are 3 x 12.50 = 37.50 and 11 x 9999.99 = 109,999.89, so the total is 110,037.39, ending
// in column 69 like the amounts above it.
TEST_F(ReportTest, CollectionPriceListsCardsHeldWithExactValues) {
  card_files = FakeCardFiles({make_card({.number = "001", .sell = "000500", .inventory = "000"}),
                              make_card({.number = "002",
                                         .first = "Ewell",
                                         .last = "Blackwell",
                                         .sell = "000000",
                                         .inventory = "001"}),
                              make_card({.number = "012",
                                         .first = "Johnny",
                                         .last = "Sain",
                                         .sell = "001250",
                                         .inventory = "003"}),
                              make_card({.number = "012",
                                         .suffix = "A",
                                         .first = "Johnny",
                                         .last = "Sain",
                                         .sell = "999999",
                                         .inventory = "011"})});
  expect_back_to_menu(run(make_price_collection()));
  EXPECT_TRUE(same_stream(
      printers.printed,
      page("COLLECTION IS PRICED OUT AT ") +
          line("  2   Ewell       Blackwell                  1      .00           .00") +
          line(" 12   Johnny      Sain                       3    12.50         37.50") +
          line(" 12A  Johnny      Sain                      11  9999.99    109,999.89") +
          line(std::string(59, ' ') + "110,037.39", 2)));
  EXPECT_TRUE(screen.events().empty());  // a report shows nothing while it prints
}

// The count is what is required less what is held: 5 - 2 = 3 at 1.25 gives 3.75. Card 002 has just
// enough and card 003 has more than required, so neither is listed; a difference below zero must
// not come out as a large unsigned count. The total is 3.75 + 10.00 + 9,989,990.01.
TEST_F(ReportTest, ShoppingListListsCardsWantedWithExactCosts) {
  card_files = FakeCardFiles(
      {make_card({.number = "001", .buy = "000125", .inventory = "002", .required = "005"}),
       make_card({.number = "002", .inventory = "002", .required = "002"}),
       make_card({.number = "003", .inventory = "004", .required = "000"}),
       make_card({.number = "004", .buy = "001000", .inventory = "009", .required = "010"}),
       make_card({.number = "005", .buy = "999999", .inventory = "000", .required = "999"})});
  expect_back_to_menu(run(make_shopping_list()));
  EXPECT_TRUE(same_stream(
      printers.printed,
      page("SHOPPING LIST") +
          line("  1   Bob         Elliott                    3     1.25          3.75") +
          line("  4   Bob         Elliott                    1    10.00         10.00") +
          line("  5   Bob         Elliott                  999  9999.99  9,989,990.01") +
          line(std::string(57, ' ') + "9,990,003.76", 2)));
}

// The records are given out of order, so the order printed comes from the key. By number, 012 with
// a blank suffix precedes 012A. By last name, the card without one comes first: the run starts
// after a key of zero bytes, which sorts below spaces, so a blank name is not passed over. The two
// equal names come out as 012A, then 100.
TEST_F(ReportTest, ListingsByNumberAndByLastName) {
  card_files = FakeCardFiles({make_card({.number = "012",
                                         .suffix = "A",
                                         .first = "Johnny",
                                         .last = "Sain",
                                         .code1 = "RC",
                                         .code2 = "SP"}),
                              make_card({.number = "100", .first = "Bob", .last = "Sain"}),
                              make_card({.number = "012", .first = "Nobody", .last = ""}),
                              make_card({.number = "007", .first = "Pete", .last = "Reiser"})});
  expect_back_to_menu(run(make_card_listing(Listing::by_card_number)));
  const std::string l007 = line("  7   Pete        Reiser");
  const std::string l012 = line(" 12   Nobody");
  const std::string l012a = line(" 12A  Johnny      Sain                       RC   SP");
  const std::string l100 = line("100   Bob         Sain");
  EXPECT_TRUE(
      same_stream(printers.printed, page(" ALL BY CARD NUMBER ") + l007 + l012 + l012a + l100));

  // The printer adds to what it already holds, so the first listing has to go before the second is
  // compared.
  printers.printed.clear();
  expect_back_to_menu(run(make_card_listing(Listing::by_last_name)));
  EXPECT_TRUE(
      same_stream(printers.printed, page(" ALL BY LAST NAME ") + l012 + l007 + l012a + l100));
}

// A card is listed once if either code matches, even when both do, as on card 001. Case counts,
// and so does a leading space. An empty answer matches a blank code, which here only card 002 has.
TEST_F(ReportTest, ListingBySpecialCodeComparesAllFourCharacters) {
  card_files = FakeCardFiles({make_card({.number = "001", .code1 = "RC", .code2 = "RC"}),
                              make_card({.number = "002", .code2 = "RC"}),
                              make_card({.number = "003", .code1 = "SP", .code2 = "x"}),
                              make_card({.number = "004", .code1 = "rc", .code2 = "SP"})});
  struct Case {
    const char* typed;
    std::vector<std::string> cards;
    // Zero stands for no key, so the cases that leave it out press nothing before typing.
    int key_first = 0;  // a key pressed before typing, if any
  } cases[] = {
      {"RC\n", {"  1", "  2"}},
      {"\n", {"  2"}},
      {" RC\n", {}},
      {"rc\n", {"  4"}},
      {"x\n", {"  3"}},
      {"SP\n", {"  3", "  4"}},
      {"RC\n", {"  1", "  2"}, key::right},  // the code typed stays left-aligned
  };
  for (const Case& c : cases) {
    FakeScreen fresh;
    MemoryPrinters out;
    if (c.key_first != 0) fresh.press(c.key_first);
    fresh.type(c.typed);
    ReportProgram program("AF", fresh, card_files, out,
                          make_card_listing(Listing::by_special_code));
    expect_back_to_menu(program.run({"01"}));
    EXPECT_EQ(fresh.events(),
              (std::vector<std::string>{"text 21,40 ENTER SPECIAL CODE", "field 21,60"}));
    // The heading is used for its length, so that the scan begins behind it. A detail line starts
    // with one line feed, and the three characters after that are the card number.
    std::string want = page(" ALL BY SPECIAL CODE ");
    std::size_t lines = 0;
    for (std::size_t at = want.size(); (at = out.printed.find('\n', at)) != std::string::npos;
         ++at) {
      EXPECT_LT(lines, c.cards.size()) << c.typed;
      // The check above records a surplus line but lets the test go on, so this guard keeps the
      // index inside the list. Too few lines show up in the count after the loop.
      if (lines < c.cards.size()) {
        EXPECT_EQ(out.printed.substr(at + 1, 3), c.cards[lines]) << c.typed;
      }
      ++lines;
    }
    EXPECT_EQ(lines, c.cards.size()) << c.typed;
  }
}

// The line counter starts at 1 with a heading and the next heading follows as soon as it passes
// 56. So 55 cards fill one page, 56 already bring a second page with no detail lines on it, and 57
// put one line there.
TEST_F(ReportTest, PagesHoldAtMostFiftySixDetailLines) {
  for (int count : {55, 56, 57}) {
    FakeCardFiles cards_files(report_cards(count));
    for (bool with_total : {false, true}) {
      MemoryPrinters out;
      FakeScreen quiet;
      ReportProgram program(
          with_total ? "AB" : "AD", quiet, cards_files, out,
          with_total ? make_price_collection() : make_card_listing(Listing::by_card_number));
      expect_back_to_menu(program.run({"01"}));
      const std::string heading =
          page(with_total ? "COLLECTION IS PRICED OUT AT " : " ALL BY CARD NUMBER ");
      std::vector<std::size_t> pages;
      for (std::size_t at = 0; (at = out.printed.find('\f', at)) != std::string::npos; ++at) {
        pages.push_back(at);
        EXPECT_EQ(out.printed.substr(at, heading.size()), heading);
      }
      ASSERT_EQ(pages.size(), count < 56 ? 1u : 2u) << count;
      // 56 lines, each behind one line feed, then the next heading at once.
      if (count >= 56) {
        const std::string first = out.printed.substr(0, pages[1]);
        EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 56);
      }
      const std::string last = out.printed.substr(pages.back());
      const long expected_lines = count == 57 ? 1 : count == 56 ? 0 : count;
      // Carriage returns are counted because a heading, a detail line and a total each end in
      // exactly one, whereas a total has two line feeds and a heading has none.
      EXPECT_EQ(std::count(last.begin(), last.end(), '\r'),
                1 + expected_lines + (with_total ? 1 : 0));
      if (with_total) {
        // The cards come to 2.00 each, so 55 of them give 110.00. Six characters ending in column
        // 69 leave 63 spaces before them.
        EXPECT_TRUE(
            last.ends_with("\n\n" + std::string(63, ' ') + std::to_string(2 * count) + ".00\r") ||
            last.ends_with("\n\n" + std::string(64, ' ') + std::to_string(2 * count) + ".00\r"))
            << count;
      }
    }
  }
}

// A total is printed even when no card was listed, as .00 in columns 67 to 69. The listing has no
// total, so its heading stands alone.
TEST_F(ReportTest, NoCardSelectedPrintsTheHeadingAndAZeroTotal) {
  card_files = FakeCardFiles({make_card({.inventory = "000", .required = "000"})});
  expect_back_to_menu(run(make_price_collection()));
  EXPECT_TRUE(same_stream(printers.printed, page("COLLECTION IS PRICED OUT AT ") +
                                                line(std::string(66, ' ') + ".00", 2)));
  printers.printed.clear();
  expect_back_to_menu(run(make_card_listing(Listing::by_special_code), "ZZZZ\n"));
  EXPECT_TRUE(same_stream(printers.printed, page(" ALL BY SPECIAL CODE ")));
}

// The empty file is found before the report asks its question, so the listing by special code
// shows no prompt either. The typed line answers the console. The printer is open by then, but its
// stream is dropped without a close and nothing is sent.
TEST_F(ReportTest, EmptyCardFilePrintsNothingAndSaysBadFile) {
  card_files.exists = false;
  for (Listing listing :
       {Listing::by_card_number, Listing::by_last_name, Listing::by_special_code}) {
    FakeScreen fresh;
    fresh.type("x\n");
    ReportProgram program("AD", fresh, card_files, printers, make_card_listing(listing));
    expect_back_to_menu(program.run({"01"}));  // the card file is created empty
    EXPECT_EQ(fresh.events(), (std::vector<std::string>{"console BAD FILE", "console in"}));
  }
  EXPECT_EQ(printers.printed, "");
  EXPECT_TRUE(card_files.exists);
  // The run must close the card file on this early way out too.
  EXPECT_EQ(card_files.open_now, 0);
}

// The team is checked before the card file is opened; opening would have created the missing file.
// The newline answers the pause after the message.
TEST_F(ReportTest, OtherTeamsAreRefusedWithNothingOpened) {
  card_files.exists = false;
  expect_back_to_menu(run(make_shopping_list(), "\n", "  "));
  EXPECT_EQ(screen.events(), (std::vector<std::string>{"text 21,40 INVALID TEAM", "field 21,60"}));
  EXPECT_EQ(card_files.opens, 0);
  EXPECT_EQ(printers.printed, "");
}

// Both runs read the same cards and must print the same bytes, the second after the first, with no
// count or total carried over.
TEST_F(ReportTest, SecondRunStartsAfresh) {
  card_files = FakeCardFiles(report_cards(3));
  expect_back_to_menu(run(make_shopping_list()));
  const std::string once = printers.printed;
  expect_back_to_menu(run(make_shopping_list()));
  EXPECT_EQ(printers.printed, once + once);
}

TEST_F(ReportTest, PrinterThatFailsEndsTheRun) {
  card_files = FakeCardFiles(report_cards(3));
  printers.fail_open = true;
  Next next = run(make_price_collection());
  EXPECT_TRUE(next.ends_run);
  EXPECT_EQ(next.exit_status, 1);
  EXPECT_EQ(next.error, "vurn: cannot print: LPT1.PRN: Permission denied");
  printers.fail_open = false;
  // Here the printer opens but refuses the bytes. Whether that comes back from a send or from the
  // close, the run ends the same way, with exit status 1 and the printer's reason.
  printers.fail_send = true;
  next = run(make_card_listing(Listing::by_last_name));
  EXPECT_EQ(next.exit_status, 1);
  EXPECT_NE(next.error.find("LPT1.PRN"), std::string::npos);
}

// The pages printed before a damaged record stay, and the last line says that
// the printout is incomplete, naming the card as stored; no total follows.
TEST_F(ReportTest, DamagedRecordEndsTheListingWithFileErrorAndSaysItIsIncomplete) {
  const std::string l001 = line("  1   Bob         Name1                      RC");
  const std::string l003 = line("  3   Bob         Name3                      RC");
  const struct {
    const char* what;
    // Changes the stored record itself, after the cards are made, so that reading it fails with
    // status 93.
    void (*damage)(std::string& record);  // of card 002
    std::string printed;
  } cases[] = {
      {"letters in the inventory", [](std::string& r) { r.replace(55, 3, "ABC"); },
       l001 + line("REPORT INCOMPLETE: FILE ERROR 93 AT CARD \"002 \"", 2)},
      // A key byte that is not printable, sorted after card 003.
      {"a key byte that is not printable",
       [](std::string& r) {
         // The literal is split because a hex escape takes in all the hex digits that follow, and
         // \xE92 would be one escape. The key is then 0, the byte E9, 2 and a blank suffix. E9
         // sorts above the digits, so cards 001 and 003 are printed before the damage is met.
         r.replace(0, 4,
                   "0\xE9"
                   "2 ");
       },
       l001 + l003 + line("REPORT INCOMPLETE: FILE ERROR 93 AT CARD \"0\\xE92 \"", 2)},
  };
  for (const auto& c : cases) {
    FakeCardFiles files(report_cards(3));
    c.damage(files.records[1]);
    FakeScreen on_screen;
    MemoryPrinters printed;
    // Answers the pause after the file error message.
    on_screen.type("\n");
    ReportProgram program("AD", on_screen, files, printed,
                          make_card_listing(Listing::by_card_number));
    expect_back_to_menu(program.run({"01"}));
    EXPECT_EQ(on_screen.events(),
              (std::vector<std::string>{"text 21,40 FILE ERROR 93", "field 21,60"}));
    EXPECT_TRUE(same_stream(printed.printed, page(" ALL BY CARD NUMBER ") + c.printed)) << c.what;
  }
  // A report with a total prints no total after the damage.
  card_files = FakeCardFiles(report_cards(3));
  card_files.records[1].replace(55, 3, "ABC");
  expect_back_to_menu(run(make_price_collection(), "\n"));
  // Takes what follows the last line feed. A total would have come after this line, so finding the
  // incomplete line here shows that none was printed.
  EXPECT_EQ(printers.printed.substr(printers.printed.rfind('\n') + 1),
            "REPORT INCOMPLETE: FILE ERROR 93 AT CARD \"002 \"\r");
}

// The report holds the card file only while it reads it: every piece of the
// stream reaches the printer once the card file is closed.
TEST_F(ReportTest, ThePrinterGetsTheStreamOnlyOnceTheCardFileIsClosed) {
  struct WatchingPrinters final : Printers {
    explicit WatchingPrinters(const FakeCardFiles& watched) : files(watched) {}
    struct Device final : PrinterDevice {
      explicit Device(WatchingPrinters& owner) : owner_(owner) {}
      bool send(std::string_view bytes, std::string& /*error*/) override {
        // Looks at the card files at the moment bytes arrive, which the finished stream could not
        // tell afterwards.
        if (owner_.files.open_now != 0) ++owner_.sent_while_open;
        owner_.printed += bytes;
        return true;
      }
      bool close(std::string& /*error*/) override { return true; }
      WatchingPrinters& owner_;
    };
    std::unique_ptr<PrinterDevice> open(std::string_view /*device*/, std::string_view t,
                                        std::string& /*error*/) override {
      title = t;
      return std::make_unique<Device>(*this);
    }
    const FakeCardFiles& files;
    std::string printed;
    std::string title;
    int sent_while_open = 0;
  };
  constexpr int kCards = 999;  // some pieces of the stream, not one
  card_files = FakeCardFiles(report_cards(kCards));
  WatchingPrinters watching(card_files);
  ReportProgram program("AD", screen, card_files, watching,
                        make_card_listing(Listing::by_card_number));
  expect_back_to_menu(program.run({"01"}));
  // The counts below belong to this check: it would also hold if nothing had been sent at all.
  EXPECT_EQ(watching.sent_while_open, 0);
  EXPECT_EQ(watching.title, "vurn AD: ALL BY CARD NUMBER");
  EXPECT_EQ(std::count(watching.printed.begin(), watching.printed.end(), '\n'), kCards);
  // A new heading follows each full 56 lines: 999 / 56 is 17, and with the first page that makes
  // 18.
  EXPECT_EQ(std::count(watching.printed.begin(), watching.printed.end(), '\f'),
            1 + kCards / ReportProgram::kLinesPerPage);
  EXPECT_EQ(watching.printed.substr(watching.printed.rfind('\n')),
            line("999   Bob         Name999" + std::string(20, ' ') + "RC"));

  // Run for its title alone: the space at its end is dropped, as the one before ALL BY CARD NUMBER
  // was above.
  run(make_price_collection());
  EXPECT_EQ(printers.title, "vurn AB: COLLECTION IS PRICED OUT AT");
}
