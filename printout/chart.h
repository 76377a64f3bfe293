#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printout/paper_size.h"

// The chart of a card file: one page that shows the collection's value and
// its cost to complete over the price updates, and which cards are held. The
// command gives every figure as the text it is printed as, beside the amount
// it is drawn at; the page only places them.

// The totals after one price update, or now. Amounts are hundredths.
struct ChartPoint {
  std::string edition;  // "now" for the present
  std::string date;     // YYYY-MM-DD
  std::uint64_t value = 0;
  std::uint64_t cost = 0;
  std::string value_text;
  std::string cost_text;
};

// How a card stands: copies held and none wanted above them, copies held
// fewer than wanted, or no copy held.
enum class CardMark { held, wanted, not_held };

// A card of the file as a cell, labelled with its number ("36", "12A").
struct ChartCell {
  std::string number;
  CardMark mark = CardMark::not_held;
};

// The cards of a hundred numbers as one bar: how many stand each way.
struct ChartBar {
  std::string label;  // "100-199"
  std::uint64_t held = 0;
  std::uint64_t wanted = 0;
  std::uint64_t not_held = 0;
  std::string text;  // "2,700 cards, 90.0% held"
};

struct Chart {
  std::string title;               // the set: "1948 BOWMAN"
  std::vector<ChartPoint> points;  // oldest first; the last is now
  std::string history_note;        // said on the page when not empty
  std::uint64_t scale_top = 0;     // the amount at the top of the scale
  std::string scale_top_text;
  std::string completion;        // "31 of 48 cards held (64.6%)"
  std::vector<ChartCell> cells;  // a cell for each card, or
  std::vector<ChartBar> bars;    // a bar for each hundred numbers
};

// A rectangle on the page, in points from its top left corner.
struct ChartBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct ChartSpot {
  double x = 0;
  double y = 0;
};

// Where the parts of the chart fall on a page of `paper`.
struct ChartLayout {
  ChartBox title;
  ChartBox plot;  // the lines of value and cost, amount 0 at its bottom
  std::vector<ChartSpot> value_spots;
  std::vector<ChartSpot> cost_spots;
  std::vector<double> slot_left;  // where each point's labels begin, and their width
  double slot_width = 0;
  ChartBox completion;  // the heading of the cards held
  std::vector<ChartBox> cells;
  std::vector<ChartBox> bars;  // each bar whole; its parts are shares of its width
};
ChartLayout chart_layout(const Chart& chart, const PaperSize& paper);

// The colours of the page, red, green and blue from 0 to 1.
struct Colour {
  double red;
  double green;
  double blue;
};
inline constexpr Colour kValueColour{0.10, 0.30, 0.75};
inline constexpr Colour kCostColour{0.80, 0.25, 0.10};
inline constexpr Colour kHeldColour{0.20, 0.62, 0.25};
inline constexpr Colour kWantedColour{0.95, 0.70, 0.15};
inline constexpr Colour kNotHeldColour{0.85, 0.85, 0.85};

// A PNG has this many pixels to a point of the page (144 a inch).
inline constexpr double kPngPixelsPerPoint = 2;

enum class ChartKind { pdf, png, svg };

// Draws the chart as one page of `paper` with cairo (cairo_library.h) into
// `bytes`, the whole file of its kind; the text of a PDF and of an SVG is
// text that can be searched. False, with cairo's reason in `error`, when
// cairo cannot be loaded or fails.
bool draw_chart(const Chart& chart, const PaperSize& paper, ChartKind kind, std::string& bytes,
                std::string& error);
