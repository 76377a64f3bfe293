// Where the parts of a card file's chart fall on its page: the title at the
// top, the lines of value and cost under it, the cards held below them.

#include <algorithm>
#include <cmath>

#include "printout/chart.h"

namespace {

constexpr double kMargin = 36;
constexpr double kTitleHeight = 28;
constexpr double kLargestCell = 44;
// Each bar's row: its label on the left, its text on the right.
constexpr double kBarLabelWidth = 60;
constexpr double kBarTextWidth = 150;
constexpr double kLargestBarRow = 26;

// The columns of cells that make the largest square cells in `area`.
std::size_t best_columns(std::size_t cells, const ChartBox& area) {
  std::size_t best = 1;
  double best_size = 0;
  for (std::size_t columns = 1; columns <= cells; ++columns) {
    const std::size_t rows = (cells + columns - 1) / columns;
    const double size = std::min(area.width / static_cast<double>(columns),
                                 area.height / static_cast<double>(rows));
    if (size > best_size) {
      best_size = size;
      best = columns;
    }
  }
  return best;
}

void place_cells(std::size_t count, const ChartBox& area, ChartLayout& layout) {
  if (count == 0) return;
  std::size_t columns = best_columns(count, area);
  const std::size_t rows = (count + columns - 1) / columns;
  const double size = std::min({kLargestCell, area.width / static_cast<double>(columns),
                                area.height / static_cast<double>(rows)});
  if (!(size > 0)) return;  // a paper too small for them
  // Cells of the largest size fill the rows from the left.
  columns = std::clamp<std::size_t>(static_cast<std::size_t>(area.width / size), 1, count);
  const double gap = size / 10;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = i / columns;
    layout.cells.push_back({area.x + static_cast<double>(i % columns) * size,
                            area.y + static_cast<double>(row) * size, size - gap, size - gap});
  }
}

void place_bars(std::size_t count, const ChartBox& area, ChartLayout& layout) {
  const double row =
      count == 0 ? 0 : std::min(kLargestBarRow, area.height / static_cast<double>(count));
  if (!(row > 0)) return;
  for (std::size_t i = 0; i < count; ++i) {
    layout.bars.push_back({area.x + kBarLabelWidth, area.y + static_cast<double>(i) * row,
                           area.width - kBarLabelWidth - kBarTextWidth, row * 0.7});
  }
}

}  // namespace

ChartLayout chart_layout(const Chart& chart, const PaperSize& paper) {
  ChartLayout layout;
  const double width = paper.width - 2 * kMargin;
  const double height = paper.height - 2 * kMargin;
  layout.title = {kMargin, kMargin, width, kTitleHeight};
  // Room above the plot for the legend and the figures of its highest
  // points, and below it for the editions, their dates and the note.
  layout.plot = {kMargin + 8, kMargin + 76, width - 16, std::round(height * 0.34)};
  const ChartBox& plot = layout.plot;
  const std::size_t points = std::max<std::size_t>(chart.points.size(), 1);
  layout.slot_width = plot.width / static_cast<double>(points);
  const auto height_of = [&](std::uint64_t amount) {
    if (chart.scale_top == 0) return plot.y + plot.height;
    const double share = static_cast<double>(std::min(amount, chart.scale_top)) /
                         static_cast<double>(chart.scale_top);
    return plot.y + plot.height * (1 - share);
  };
  for (std::size_t i = 0; i < chart.points.size(); ++i) {
    const double left = plot.x + static_cast<double>(i) * layout.slot_width;
    const double middle = left + layout.slot_width / 2;
    layout.slot_left.push_back(left);
    layout.value_spots.push_back({middle, height_of(chart.points[i].value)});
    layout.cost_spots.push_back({middle, height_of(chart.points[i].cost)});
  }
  const double below_plot = plot.y + plot.height + 52;
  layout.completion = {kMargin, below_plot, width, 34};
  const double cells_top = below_plot + layout.completion.height + 8;
  const ChartBox area{kMargin, cells_top, width, paper.height - kMargin - cells_top};
  place_cells(chart.cells.size(), area, layout);
  place_bars(chart.bars.size(), area, layout);
  return layout;
}
