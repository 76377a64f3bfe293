#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "store/program_card_file.h"
#include "testing/card_fixtures.h"
#include "testing/command_output.h"
#include "testing/file_size_limit.h"
#include "testing/tool_fixture.h"

namespace {

struct ChartTest : ToolFixture {
  // Three cards: 001 held as wanted, 002 held fewer than wanted, 003 not held.
  void load_three() {
    load_cards(
        folder,
        {make_card({.number = "001",
                    .buy = "001000",
                    .sell = "002000",
                    .inventory = "002",
                    .required = "002"}),
         make_card({.number = "002",
                    .buy = "000300",
                    .sell = "000500",
                    .inventory = "001",
                    .required = "003"}),
         make_card({.number = "003", .buy = "004000", .sell = "009000", .required = "001"})});
  }
  // summary's value and cost to complete: "value:         1,250.00 at ...",
  // "still wanted:  2 cards, 86.00 to complete ...".
  std::pair<std::string, std::string> summary_figures() {
    EXPECT_EQ(tool({"summary", path("1948B")}), 0) << err;
    const auto word_after = [&](const std::string& label) {
      const std::size_t at = out.find_first_not_of(' ', out.find(label) + label.size());
      return out.substr(at, out.find(' ', at) - at);
    };
    return {word_after("value:"), word_after("cards, ")};
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(
        std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()));
  }
};

}  // namespace

// Each edition with its date and its figures, and now with summary's, as
// text that a search finds in the PDF and in the SVG.
TEST_F(ChartTest, TextHoldsTheEditionsTheirDatesAndFiguresAndNowAsSummary) {
  load_three();
  folder.write("spring.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,15,40\n");
  folder.write("later.csv", "card_number,alpha_suffix,buy_price,sell_price\n2,,4,6\n");
  ASSERT_EQ(tool({"prices", "--edition", "Spring 1950", path("1948B"), path("spring.csv")}), 0)
      << err;
  ASSERT_EQ(tool({"prices", "--edition", "Guide & <1951>", path("1948B"), path("later.csv")}), 0)
      << err;
  // A copy of card 003 held since the last update: now is not that update.
  {
    ProgramCardFile program(CardFileOptions{folder.path(), 200});
    ASSERT_EQ(program.open_io("1948B"), FileStatus::ok());
    CardRecord card;
    card.set_card_number("003");
    ASSERT_EQ(program.read_key(card), FileStatus::ok());
    card.set_inventory("001");
    ASSERT_EQ(program.rewrite(card), FileStatus::ok());
  }
  ASSERT_EQ(tool({"history", "--csv", path("1948B")}), 0) << err;
  const std::string date = out.substr(out.find("\r\n") + 2, 10);
  const auto [value, cost] = summary_figures();
  EXPECT_EQ(value, "176.00");
  EXPECT_EQ(cost, "8.00");
  ASSERT_EQ(tool({"chart", path("1948B"), path("chart.pdf")}), 0) << err;
  EXPECT_EQ(out, "wrote the chart of " + path("1948B") + " to " + path("chart.pdf") + "\n");
  ASSERT_EQ(tool({"chart", path("1948B"), path("chart.svg")}), 0) << err;
  const std::string pdf_text = command_output("pdftotext " + path("chart.pdf") + " -");
  const std::string svg = folder.read("chart.svg");
  // After the updates the value is 85.00, then 86.00, and the cost to
  // complete 46.00, then 48.00; now is summary's.
  const std::vector<std::string> in_pdf = {
      "1948 BOWMAN", "Spring 1950", "Guide & <1951>",
      "now",         "85.00",       "46.00",
      "86.00",       "48.00",       value,
      cost,          date,          "Completion: 3 of 3 cards held (100.0%)"};
  for (const std::string& text : in_pdf) {
    EXPECT_NE(pdf_text.find(text), std::string::npos) << text << "\n" << pdf_text;
  }
  const std::vector<std::string> in_svg = {">Spring 1950<",  ">Guide &amp; &lt;1951&gt;<",
                                           ">now<",          ">" + value + "<",
                                           ">" + cost + "<", ">85.00<",
                                           ">" + date + "<"};
  for (const std::string& text : in_svg) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
}
