// The PNG of a card file's chart read back with cairo: the cells and the
// lines where the chart's layout places them, in their colours.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "printout/chart.h"
#include "testing/card_fixtures.h"
#include "testing/tool_fixture.h"

namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// A PNG's pixels, read with cairo.
class Picture {
 public:
  explicit Picture(const std::string& path)
      : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_.get()); }
  int height() const { return cairo_image_surface_get_height(surface_.get()); }
  // Whether the pixel at a spot of the page, in points, is of the colour.
  bool is(const ChartSpot& at, const Colour& colour) const {
    const auto x = static_cast<int>(at.x * kPngPixelsPerPoint);
    const auto y = static_cast<int>(at.y * kPngPixelsPerPoint);
    const unsigned char* row =
        cairo_image_surface_get_data(surface_.get()) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
    const auto near = [](std::uint32_t channel, double wanted) {
      return std::abs(static_cast<double>(channel & 0xFF) - wanted * 255) <= 30;
    };
    return near(pixel >> 16, colour.red) && near(pixel >> 8, colour.green) &&
           near(pixel, colour.blue);
  }

 private:
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface_;
};

constexpr Colour kWhite{1, 1, 1};

}  // namespace

TEST(ChartPicture, TheCellsAndTheLinesAreWhereTheLayoutPutsThem) {
  TestFolder folder;
  // Every third card held as wanted, every fifth of the others held fewer
  // than wanted, the rest not held; each at 1.00 to buy and 2.00 to sell.
  const auto mark_of = [](int n) {
    if (n % 3 == 0) return CardMark::held;
    return n % 5 == 0 ? CardMark::wanted : CardMark::not_held;
  };
  load_cards(folder, numbered_cards(48, [&](int n, CardSpec& card) {
               card.inventory = mark_of(n) == CardMark::not_held ? "000" : "001";
               card.required = mark_of(n) == CardMark::wanted ? "002" : "001";
             }));
  folder.write("one.csv", "card_number,alpha_suffix,buy_price,sell_price\n3,,1,20\n");
  folder.write("two.csv", "card_number,alpha_suffix,buy_price,sell_price\n1,,11,2\n");
  ToolRun tool;
  const std::string card_file = (folder / "1948B").string();
  ASSERT_EQ(tool({"prices", card_file, (folder / "one.csv").string()}), 0) << tool.err;
  ASSERT_EQ(tool({"prices", card_file, (folder / "two.csv").string()}), 0) << tool.err;
  ASSERT_EQ(tool({"chart", "--paper", "letter", card_file, (folder / "chart.png").string()}), 0)
      << tool.err;

  // The value: 22 cards held at 2.00, then card 3 at 20.00; the cost to
  // complete: 32 copies wanted at 1.00, then card 1's at 11.00. The scale
  // goes up to 70.00.
  Chart chart;
  for (const std::uint64_t cost : {3200U, 4200U, 4200U}) {
    ChartPoint point;
    point.value = 6200;
    point.cost = cost;
    chart.points.push_back(point);
  }
  chart.scale_top = 7000;
  for (int n = 1; n <= 48; ++n) chart.cells.push_back({std::to_string(n), mark_of(n)});
  const PaperSize letter{"letter", 612, 792};
  const ChartLayout at = chart_layout(chart, letter);

  const Picture picture((folder / "chart.png").string());
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width(), 612 * kPngPixelsPerPoint);
  EXPECT_EQ(picture.height(), 792 * kPngPixelsPerPoint);
  for (std::size_t i = 0; i < at.cells.size(); ++i) {
    const ChartBox& cell = at.cells[i];
    const Colour& colour = chart.cells[i].mark == CardMark::held     ? kHeldColour
                           : chart.cells[i].mark == CardMark::wanted ? kWantedColour
                                                                     : kNotHeldColour;
    EXPECT_TRUE(picture.is({cell.x + 2, cell.y + 2}, colour)) << "cell of card " << i + 1;
    EXPECT_TRUE(picture.is({cell.x + cell.width + 1, cell.y + 2}, kWhite))
        << "after card " << i + 1;
  }
  for (std::size_t i = 0; i < chart.points.size(); ++i) {
    EXPECT_TRUE(picture.is(at.value_spots[i], kValueColour)) << "value at point " << i;
    EXPECT_TRUE(picture.is(at.cost_spots[i], kCostColour)) << "cost at point " << i;
    if (i == 0) continue;
    const auto between = [](const ChartSpot& a, const ChartSpot& b) {
      return ChartSpot{(a.x + b.x) / 2, (a.y + b.y) / 2};
    };
    EXPECT_TRUE(picture.is(between(at.value_spots[i - 1], at.value_spots[i]), kValueColour))
        << "value line before point " << i;
    EXPECT_TRUE(picture.is(between(at.cost_spots[i - 1], at.cost_spots[i]), kCostColour))
        << "cost line before point " << i;
  }
  // Nothing left of the first point, and no line of cost above its points.
  EXPECT_TRUE(picture.is({at.plot.x + 2, at.value_spots[0].y}, kWhite));
  EXPECT_TRUE(picture.is({at.cost_spots[1].x, at.cost_spots[1].y - 20}, kWhite));
}
