#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
  set_held(folder, "003", "001");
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

// Without a price update the now point stands alone, and the page says so.
TEST_F(ChartTest, AFileWithoutHistoryDrawsNowAloneAndSaysSo) {
  load_three();
  const auto [value, cost] = summary_figures();
  ASSERT_EQ(tool({"chart", path("1948B"), path("chart.pdf")}), 0) << err;
  const std::string text = command_output("pdftotext " + path("chart.pdf") + " -");
  for (const std::string& words :
       {std::string("No price update is recorded yet: only now is shown."), std::string("now"),
        value, cost, std::string("Completion: 2 of 3 cards held (66.7%)")}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
  }
}

// What OUT is comes from its ending or --format, which must agree; '-' needs
// --format. A usage error reads nothing and writes nothing.
TEST_F(ChartTest, AnOutputOfNoKnownKindIsAUsageError) {
  load_three();
  const std::string usage_end = "Try 'vurn-cardfile chart --help' for more information.\n";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{path("chart.txt")}, "chart: OUT ends in .pdf, .png or .svg"},
      {{path("chart")}, "chart: OUT ends in .pdf, .png or .svg"},
      {{path("chart.PNG.gif")}, "chart: OUT ends in .pdf, .png or .svg"},
      {{"--format", "png", path("chart.pdf")},
       "chart: OUT ends in .pdf, .png or .svg, as --format says"},
      {{"--format", "gif", path("chart.gif")}, "chart: --format is pdf, png or svg, not 'gif'"},
      {{"-"}, "chart: OUT '-' needs --format"},
      {{"--paper", "a44", path("chart.pdf")}, "chart: unknown paper 'a44'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"chart"};
    args.insert(args.end(), c.args.begin(), c.args.end() - 1);
    args.insert(args.end(), {path("1948B"), c.args.back()});
    EXPECT_EQ(tool(args), 2) << c.message;
    EXPECT_EQ(err, "vurn-cardfile: " + c.message + "\n" + usage_end);
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(tool({"chart", path("1948B")}), 2);
  EXPECT_EQ(err, "vurn-cardfile: chart takes CARDFILE and OUT\n" + usage_end);
  EXPECT_EQ(entries(), 1u);  // the card file alone
}

// '-' with its kind writes the chart to standard output and nothing else.
TEST_F(ChartTest, StandardOutputTakesTheChartOfTheKindGiven) {
  load_three();
  ASSERT_EQ(tool({"chart", "--format", "png", path("1948B"), "-"}), 0) << err;
  EXPECT_TRUE(out.starts_with("\x89PNG\r\n")) << out.substr(0, 8);
  ASSERT_EQ(tool({"chart", "--format=svg", path("1948B"), "-"}), 0) << err;
  EXPECT_TRUE(out.starts_with("<?xml")) << out.substr(0, 8);
  EXPECT_NE(out.find("</svg>"), std::string::npos);
  EXPECT_EQ(entries(), 1u);
}

// A chart that cannot be read or written whole leaves no file, neither at
// OUT nor beside it; a file at OUT is replaced only by a chart of its kind.
TEST_F(ChartTest, AChartAppearsOnlyWholeAndReplacesOnlyOneOfItsKind) {
  load_three();
  const auto status_and_err = [&](const std::vector<std::string>& args) {
    const int status = tool(args);
    return std::to_string(status) + " " + err;
  };
  const std::string what = "vurn-cardfile: chart " + path("1948B") + ": ";
  {
    const FileSizeLimit limit(1000);
    EXPECT_EQ(status_and_err({"chart", path("1948B"), path("chart.png")}),
              "1 " + what + path("chart.png") + ": File too large; nothing written\n");
  }
  EXPECT_EQ(
      status_and_err({"chart", path("1948B"), path("no/such/chart.svg")}),
      "1 " + what + path("no/such/chart.svg") + ": No such file or directory; nothing written\n");
  EXPECT_EQ(status_and_err({"chart", path("none"), path("chart.pdf")}).substr(0, 2), "1 ");
  folder.write("notes.pdf", "my notes");
  EXPECT_EQ(status_and_err({"chart", path("1948B"), path("notes.pdf")}),
            "1 " + what + path("notes.pdf") + ": exists and is not a PDF; nothing written\n");
  EXPECT_EQ(folder.read("notes.pdf"), "my notes");
  std::filesystem::create_directory(folder / "folder.svg");
  EXPECT_EQ(status_and_err({"chart", path("1948B"), path("folder.svg")}),
            "1 " + what + path("folder.svg") + ": not a regular file; nothing written\n");
  EXPECT_EQ(entries(), 3u);  // the card file, the notes and the folder

  // A damaged record stops the chart before anything is written.
  ASSERT_EQ(tool({"chart", path("1948B"), path("chart.png")}), 0) << err;
  const std::string before = folder.read("chart.png");
  run_sql(folder / "1948B", "UPDATE card SET record = substr(record, 1, 60) WHERE seq = 2");
  EXPECT_EQ(tool({"chart", path("1948B"), path("chart.png")}), 1);
  EXPECT_EQ(err,
            what + "record 2, card \"002 \": 60 bytes where a record has 100; nothing written\n");
  EXPECT_EQ(folder.read("chart.png"), before);
  EXPECT_EQ(entries(), 4u);
}

// The page is of the paper that --paper names, down to one too small for the
// cells, which then go without them.
TEST_F(ChartTest, ThePageIsOfThePaperNamed) {
  load_three();
  for (const auto& [paper, size] :
       {std::pair{"letter", "612 x 792 pts (letter)"}, std::pair{"a4", "595 x 842 pts (A4)"},
        std::pair{"b10", "88 x 125 pts"}}) {
    ASSERT_EQ(tool({"chart", "--paper", paper, path("1948B"), path("chart.pdf")}), 0) << err;
    const std::string info = command_output("pdfinfo " + path("chart.pdf"));
    EXPECT_NE(info.find("Page size:       " + std::string(size)), std::string::npos) << info;
  }
}
