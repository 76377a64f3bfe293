/*
 * Draws a card file as a one-page chart in PDF, PNG or SVG. chart_command settles the kind, the
 * paper and whether OUT may be replaced before it opens the card file. One pass over the cards
 * then gathers the totals and a mark for each card, and the recorded price updates become points,
 * with the totals as the last point, "now". The page is drawn in memory and only then sent to
 * standard output or put in place through a pending file, so a failure on the way leaves no
 * partial file at OUT. The helpers write their own messages to `err`; their callers just pass the
 * status on.
 */
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

#include "backups/pending_file.h"
#include "catalogue/collection_totals.h"
#include "catalogue/team.h"
#include "printout/chart.h"
#include "printout/pdf_file.h"
#include "tools/amount_text.h"
#include "tools/card_pass.h"
#include "tools/checked_output.h"
#include "tools/commands.h"
#include "tools/edition.h"
#include "tools/messages.h"
#include "tools/page_setup.h"

// A const at namespace scope is local to its source file unless declared extern. The text repeats
// limits that the code below keeps, such as 400 cards and bars of a hundred numbers, so change
// both together.
extern const char kChartUsage[] =
    "Usage: vurn-cardfile chart [--paper NAME] [--format KIND] CARDFILE OUT\n"
    "Draws one page of CARDFILE, titled with its set: the value of the collection\n"
    "at selling prices and its cost to complete after each price update, named\n"
    "and dated under it, and now, as two lines with their figures at the points;\n"
    "and the set's completion, each card a cell marked held, wanted (held fewer\n"
    "than wanted) or not held, with the per cent of the cards held, or, for a\n"
    "file of more than 400 cards, a bar for each hundred card numbers. The\n"
    "figures of now are those of summary. OUT ends in .pdf, .png or .svg, which\n"
    "says what it is; the text of a PDF or an SVG can be searched. OUT '-' is\n"
    "standard output, and needs --format. OUT appears only when it is whole; one\n"
    "that exists is replaced only when it is of its kind.\n"
    "\n"
    "  --format KIND  pdf, png or svg: what OUT is; for a named OUT, as it ends\n"
    "  --paper NAME   the paper of the page (a4, letter, legal, a5 or another\n"
    "                 that libpaper knows); without it, the system's: PAPERSIZE,\n"
    "                 or the file that PAPERCONF names, or /etc/papersize.\n";

namespace {

// A file of more cards than this shows a bar for each hundred numbers.
constexpr std::size_t kMostCells = 400;

// What an OUT can be: `name` is both its ending and its --format word, `described` goes into
// messages, and `is_kind` tells whether an existing file may be replaced by it.
struct Kind {
  std::string_view name;
  ChartKind kind;
  std::string_view described;
  bool (*is_kind)(const std::filesystem::path&);
};

// Looks for `head` anywhere in the first `within` bytes. With 4 bytes for a PNG that means the
// very start; with 512 for an SVG an XML declaration may come first. A file that cannot be opened
// yields no bytes and so false.
bool begins_with(const std::filesystem::path& path, std::string_view head, std::size_t within) {
  std::ifstream file(path, std::ios::binary);
  std::string start(within, '\0');
  file.read(start.data(), static_cast<std::streamsize>(within));
  start.resize(static_cast<std::size_t>(file.gcount()));
  return start.find(head) != std::string::npos;
}
bool is_png(const std::filesystem::path& path) { return begins_with(path, "\x89PNG", 4); }
bool is_svg(const std::filesystem::path& path) { return begins_with(path, "<svg", 512); }

constexpr Kind kKinds[] = {{"pdf", ChartKind::pdf, "a PDF", is_pdf},
                           {"png", ChartKind::png, "a PNG", is_png},
                           {"svg", ChartKind::svg, "an SVG", is_svg}};

// The match is exact, so "PNG" in capitals is not known. The result points into kKinds, so two
// results can be compared as pointers.
const Kind* kind_named(std::string_view name) {
  for (const Kind& kind : kKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

// What OUT is, from --format and how OUT ends; null, said as a usage error
// with `status` set, when they do not say or do not agree.
const Kind* kind_of(const Invocation& given, const std::string& output, std::ostream& err,
                    int& status) {
  const Kind* format = nullptr;
  if (given.has("format") && (format = kind_named(given.value("format"))) == nullptr) {
    status = usage_error(
        err, "chart: --format is pdf, png or svg, not '" + given.value("format") + "'", "chart");
    return nullptr;
  }
  if (output == "-") {
    if (format == nullptr) status = usage_error(err, "chart: OUT '-' needs --format", "chart");
    return format;
  }
  // The last dot counts: "chart.PNG.gif" ends in "gif". A dot in a folder's name, as in
  // "a.b/chart", gives "b/chart", which matches no kind.
  const std::size_t dot = output.rfind('.');
  const Kind* ending = dot == std::string::npos ? nullptr : kind_named(output.substr(dot + 1));
  // A named OUT needs a known ending even when --format is given; --format can only confirm it.
  if (ending == nullptr || (format != nullptr && format != ending)) {
    status = usage_error(err,
                         "chart: OUT ends in .pdf, .png or .svg" +
                             std::string(format == nullptr ? "" : ", as --format says"),
                         "chart");
    return nullptr;
  }
  return ending;
}

// The date in UTC, as ten characters and the closing null.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char date[11] = {};
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  return date;
}

// The top of the scale: the largest amount rounded up to its first digit.
std::uint64_t scale_top(const std::vector<ChartPoint>& points) {
  std::uint64_t largest = 0;
  for (const ChartPoint& p : points) largest = std::max({largest, p.value, p.cost});
  // With every amount at zero the top is still 100, so the scale never has a height of zero.
  if (largest == 0) return 100;
  std::uint64_t step = 1;
  while (largest / step >= 10) step *= 10;
  // For 17600 the step is 10000, and (17600 + 9999) / 10000 * 10000 gives 20000. An amount that is
  // already round, such as 20000, stays as it is.
  return (largest + step - 1) / step * step;
}

// The history's points and now's; false, said, when a row is damaged.
bool read_points(BatchStore& store, const std::string& what, const CollectionTotals& now,
                 Chart& chart, std::ostream& err) {
  std::vector<PriceHistoryRow> rows;
  if (store.price_history(rows).is_failure()) {
    err << what << "cannot read the price history: " << store.error_message() << "\n";
    return false;
  }
  // Points keep the order in which the store gives the rows. On a damaged row the chart is left
  // half filled, and the caller must give it up.
  for (const PriceHistoryRow& row : rows) {
    if (!row.sound || !edition_fault(row.edition).empty()) {
      err << what << "price history row " << row.seq << " is damaged; nothing written\n";
      return false;
    }
    chart.points.push_back({row.edition, row.at.substr(0, 10), row.value_after, row.cost_after,
                            amount_text(row.value_after), amount_text(row.cost_after)});
  }
  if (rows.empty()) chart.history_note = "No price update is recorded yet: only now is shown.";
  chart.points.push_back({"now", today(), now.value, now.cost_to_complete, amount_text(now.value),
                          amount_text(now.cost_to_complete)});
  // Taken after "now" is added, since the present value or cost may be the largest of all.
  chart.scale_top = scale_top(chart.points);
  chart.scale_top_text = amount_text(chart.scale_top);
  return true;
}

// A card with no copy is not_held even when copies are wanted. One copy held of three wanted is
// `wanted`; two of two is `held`.
CardMark mark_of(const CardFigures& figures) {
  if (figures.held == 0) return CardMark::not_held;
  return figures.needed() > 0 ? CardMark::wanted : CardMark::held;
}

// A cell's label: the card's number without its zeros in front, and its suffix.
std::string number_of(std::string_view card_key) {
  // "007A" becomes "7A", and "007 " becomes "7".
  std::string number = std::to_string(digits_value(card_key.substr(0, 3)));
  if (card_key.size() > 3 && card_key[3] != ' ') number += card_key[3];
  return number;
}

// The cards of each hundred numbers (1-99, 100-199, ...) as a bar.
void make_bars(const std::vector<ChartCell>& cells, const std::vector<std::uint64_t>& hundreds,
               Chart& chart) {
  ChartBar bars[10];
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // `hundreds` runs parallel to `cells`: entry i belongs to cell i. The index is held at 9, the
    // last bar.
    ChartBar& bar = bars[std::min<std::uint64_t>(hundreds[i], 9)];
    // The conditional picks the counter itself, not a copy, so the increment reaches the bar.
    ++(cells[i].mark == CardMark::held     ? bar.held
       : cells[i].mark == CardMark::wanted ? bar.wanted
                                           : bar.not_held);
  }
  for (std::size_t h = 0; h < 10; ++h) {
    ChartBar& bar = bars[h];
    const std::uint64_t cards = bar.held + bar.wanted + bar.not_held;
    if (cards == 0) continue;
    // The first label starts at 1, not 0: "1-99", then "100-199" and so on. Hundreds without cards
    // have been skipped.
    bar.label = std::to_string(h == 0 ? 1 : h * 100) + "-" + std::to_string(h * 100 + 99);
    // Wanted cards count as held here, because at least one copy of each is there.
    bar.text = count_of(cards, "card", "cards") + ", " +
               percent_text(bar.held + bar.wanted, cards) + "% held";
    chart.bars.push_back(bar);
  }
}

// The chart of the open card file; the exit status of the reads.
int make_chart(BatchStore& store, const std::string& what, Chart& chart, std::ostream& err) {
  CollectionTotals totals;
  std::vector<ChartCell> cells;
  std::vector<std::uint64_t> hundreds;  // of each cell
  const int status = pass_over_cards(
      store, RecordOrder::card_key, what, err,
      [&](const CardRecord& card) {
        const CardFigures figures(card);
        totals.add(card, figures);
        // Both lists get one entry per card, which make_bars relies on.
        cells.push_back({number_of(card.card_key()), mark_of(figures)});
        hundreds.push_back(digits_value(card.card_key().substr(0, 3)) / 100);
        return true;
      },
      "nothing written");
  if (status != 0) return status;
  // Comes after the pass, because the "now" point needs the finished totals.
  if (!read_points(store, what, totals, chart, err)) return 1;
  chart.title = kBowmanSetName;
  chart.completion = std::to_string(totals.cards_held) + " of " +
                     count_of(totals.cards, "card", "cards") + " held (" +
                     percent_text(totals.cards_held, totals.cards) + "%)";
  // A file of exactly 400 cards still gets cells.
  if (cells.size() > kMostCells) {
    make_bars(cells, hundreds, chart);
  } else {
    chart.cells = std::move(cells);
  }
  return 0;
}

// Writes `bytes` into the new file at `path`, every write and the close checked.
bool write_file(const std::filesystem::path& path, const std::string& bytes, std::string& error) {
  // There is no O_CREAT: the file must already exist, as PendingFile's create() leaves it, and a
  // missing one is an error.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  CheckedOutput file(fd);
  std::ostream(&file).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Bytes may still be in the buffer after the write, so only finish() tells whether they all
  // arrived; an empty text means success.
  error = file.finish();
  return error.empty();
}

}  // namespace

int chart_command(const Invocation& given, std::ostream& out, std::ostream& err) {
  const std::string& cardfile = given.operands[0];
  const std::string& output = given.operands[1];
  const std::string what = message_start("chart", cardfile);
  int status = 0;
  const Kind* kind = kind_of(given, output, err, status);
  if (kind == nullptr) return status;
  PaperSize paper;
  if ((status = choose_paper(given, "chart", paper, err)) != 0) return status;
  if (!cairo_loads("chart", err)) return 1;
  // Asked before the card file is read, so a refusal costs no work. Standard output has nothing to
  // replace.
  if (output != "-" && !may_replace(output, kind->is_kind, kind->described, what, err)) return 1;
  BatchStore store;
  if (!open_card_file(store, cardfile, StoreMode::read_only, what, err)) return 1;
  Chart chart;
  if ((status = make_chart(store, what, chart, err)) != 0) return status;
  // The chart holds all it needs by now, so the card file need not stay open while the page is
  // drawn.
  store.close();
  std::string bytes;
  std::string error;
  if (!draw_chart(chart, paper, kind->kind, bytes, error)) {
    err << what << "cannot draw the chart: " << error << "; nothing written\n";
    return 1;
  }
  // No "wrote the chart" line here, as it would end up inside the chart's own bytes. A failed
  // write is noticed by the tool's check of `out`.
  if (output == "-") {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return 0;
  }
  PendingFile pending;
  // The steps run in this order and stop at the first that fails, whose reason is then in `error`.
  // OUT is touched only by the last, once all bytes are written.
  if (!pending.create(output, error) || !write_file(pending.path(), bytes, error) ||
      !pending.put_in_place(true, error)) {
    err << what << output << ": " << error << "; nothing written\n";
    return 1;
  }
  out << "wrote the chart of " << cardfile << " to " << output << "\n";
  return 0;
}
