// The chart of a card file drawn with cairo, where chart_layout places its
// parts, as a PDF, a PNG or an SVG.

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printout/cairo_library.h"
#include "printout/chart.h"

namespace {

// Turns a Chart into the bytes of a one-page PDF, PNG or SVG. draw_chart loads cairo, makes a
// surface and a context, and hands a Page to draw_page, which takes its positions from
// chart_layout and draws the history above the completion part. Page keeps a list of the texts it
// has drawn, from which add_svg_text builds a searchable layer once the SVG is whole. Coordinates
// are points with y growing downwards. cairo's source colour is shared state: box, line and dot
// change it, so the code sets a colour again before text that follows them.
enum class Align { left, centre, right };

// A text as it is drawn, for the SVG's own copy of it.
struct PlacedText {
  std::string text;
  double x;
  double y;  // its baseline
  double size;
  bool bold;
};

// cairo hands over the file in pieces, in order, so each is appended. The closure is the caller's
// string, which must outlive the surface, since finishing or destroying that can still write.
cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void set_colour(cairo_t* cr, const Colour& c) {
  cairo().set_source_rgb(cr, c.red, c.green, c.blue);
}

// What draws on the page: the context, and each text as it was drawn.
class Page {
 public:
  explicit Page(cairo_t* cr) : cr_(cr) {}
  cairo_t* cr() const { return cr_; }
  const std::vector<PlacedText>& texts() const { return texts_; }

  // Draws `text` with its baseline at `y`, made smaller when it would be
  // wider than `fit` (when that is not 0). Its width.
  double text(const std::string& text, double x, double y, double size, bool bold = false,
              Align align = Align::left, double fit = 0) {
    cairo().select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                             bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo().set_font_size(cr_, size);
    cairo_text_extents_t extents{};
    cairo().text_extents(cr_, text.c_str(), &extents);
    double width = extents.x_advance;
    // The advance grows about in proportion to the font size, so one scaling is enough: 50 wide at
    // size 7 with a fit of 40 becomes size 5.6 and width 40. A fit of 0 or less sets no limit.
    if (fit > 0 && width > fit) {
      size *= fit / width;
      width = fit;
      cairo().set_font_size(cr_, size);
    }
    // Alignment comes after the shrinking, as it needs the final width.
    if (align == Align::centre) x -= width / 2;
    if (align == Align::right) x -= width;
    cairo().move_to(cr_, x, y);
    cairo().show_text(cr_, text.c_str());
    // What is kept is the left edge and the final size, so the SVG copy needs neither alignment
    // nor fitting of its own.
    texts_.push_back({text, x, y, size, bold});
    return width;
  }
  void box(const ChartBox& b, const Colour& c) {
    set_colour(cr_, c);
    cairo().rectangle(cr_, b.x, b.y, b.width, b.height);
    cairo().fill(cr_);
  }
  void line(const std::vector<ChartSpot>& spots, const Colour& c, double width) {
    set_colour(cr_, c);
    cairo().set_line_width(cr_, width);
    // show_text leaves a current point behind the last glyph; without a new path the first line_to
    // would draw a stroke from there. On an empty path it merely moves, so a single spot draws no
    // line.
    cairo().new_path(cr_);
    for (const ChartSpot& s : spots) cairo().line_to(cr_, s.x, s.y);
    cairo().stroke(cr_);
  }
  void dot(const ChartSpot& s, const Colour& c) {
    set_colour(cr_, c);
    // As in line(), a leftover current point would be joined to the start of the arc and filled
    // with it.
    cairo().new_path(cr_);
    cairo().arc(cr_, s.x, s.y, 3, 0, 6.2832);
    cairo().fill(cr_);
  }

 private:
  // Borrowed, not owned: the context must outlive the Page.
  cairo_t* cr_;
  std::vector<PlacedText> texts_;
};

constexpr Colour kInk{0, 0, 0};
constexpr Colour kRule{0.6, 0.6, 0.6};

// A swatch of `c` and its words, from `x`; where the next one may begin.
double legend(Page& page, double x, double y, const Colour& c, const std::string& words) {
  page.box({x, y - 7, 10, 8}, c);
  set_colour(page.cr(), kInk);
  // The words begin 14 from `x`, past the swatch of 10 and a gap of 4, and another 14 follows
  // them: from 100, words 60 wide give 188.
  return x + 14 + page.text(words, x + 14, y, 9) + 14;
}

// The scale, the two lines with their figures at the points, and each
// point's edition and date under them.
void draw_history(Page& page, const Chart& chart, const ChartLayout& at) {
  const ChartBox& plot = at.plot;
  double x = legend(page, plot.x, at.title.y + at.title.height + 16, kValueColour,
                    "value at selling prices");
  legend(page, x, at.title.y + at.title.height + 16, kCostColour, "cost to complete");
  page.line({{plot.x, plot.y}, {plot.x + plot.width, plot.y}}, kRule, 0.5);
  page.line({{plot.x, plot.y + plot.height}, {plot.x + plot.width, plot.y + plot.height}}, kInk, 1);
  set_colour(page.cr(), kRule);
  page.text(chart.scale_top_text, plot.x, plot.y - 3, 7);
  // The lines go down before the dots, so that the dots lie on top of them.
  page.line(at.value_spots, kValueColour, 1.5);
  page.line(at.cost_spots, kCostColour, 1.5);
  // Two points less than the slot, so that the labels of neighbouring points do not touch.
  const double fit = at.slot_width - 2;
  for (std::size_t i = 0; i < chart.points.size(); ++i) {
    const ChartPoint& point = chart.points[i];
    // The layout must hold a value spot, a cost spot and a slot for each point, in the order of
    // the points; nothing here checks the sizes.
    const ChartSpot& value = at.value_spots[i];
    const ChartSpot& cost = at.cost_spots[i];
    page.dot(value, kValueColour);
    page.dot(cost, kCostColour);
    // The higher point's figure above it, the lower one's below.
    const bool value_higher = value.y <= cost.y;
    set_colour(page.cr(), kValueColour);
    // A smaller y is higher on the page: with value at 100 and cost at 140 the baselines are 94
    // and 152. When both are equal the value's figure goes above, so the two do not overlap.
    page.text(point.value_text, value.x, value.y + (value_higher ? -6 : 12), 7, false,
              Align::centre, fit);
    set_colour(page.cr(), kCostColour);
    page.text(point.cost_text, cost.x, cost.y + (value_higher ? 12 : -6), 7, false, Align::centre,
              fit);
    set_colour(page.cr(), kInk);
    const double middle = at.slot_left[i] + at.slot_width / 2;
    const double bottom = plot.y + plot.height;
    page.text(point.edition, middle, bottom + 12, 7, i + 1 == chart.points.size(), Align::centre,
              fit);
    page.text(point.date, middle, bottom + 22, 7, false, Align::centre, fit);
  }
  // The note stands below the rows of editions and dates, which are at 12 and 22 under the plot.
  if (!chart.history_note.empty()) {
    page.text(chart.history_note, plot.x + plot.width / 2, plot.y + plot.height + 38, 9, false,
              Align::centre);
  }
}

const Colour& colour_of(CardMark mark) {
  switch (mark) {
    case CardMark::held:
      return kHeldColour;
    case CardMark::wanted:
      return kWantedColour;
    case CardMark::not_held:
      break;
  }
  // Reached by not_held, and by a value outside the enum too, so a colour is returned in either
  // case.
  return kNotHeldColour;
}

// The heading with the per cent held, the legend of the marks, and a cell
// for each card or a bar for each hundred numbers.
void draw_completion(Page& page, const Chart& chart, const ChartLayout& at) {
  const ChartBox& head = at.completion;
  set_colour(page.cr(), kInk);
  page.text("Completion: " + chart.completion, head.x, head.y + 12, 12, true);
  double x = legend(page, head.x, head.y + 28, kHeldColour, "held");
  x = legend(page, x, head.y + 28, kWantedColour, "wanted (held fewer than wanted)");
  legend(page, x, head.y + 28, kNotHeldColour, "not held");
  // The layout decides between cells and bars: a loop over an empty list draws nothing. Each cell
  // placed must have its card at the same index in the chart.
  for (std::size_t i = 0; i < at.cells.size(); ++i) {
    const ChartBox& cell = at.cells[i];
    page.box(cell, colour_of(chart.cells[i].mark));
    set_colour(page.cr(), kInk);
    // The number takes 40% of the cell's height but at most size 9: a cell 15 high gives 6, one 30
    // high gives 9.
    page.text(chart.cells[i].number, cell.x + cell.width / 2, cell.y + cell.height * 0.62,
              std::min(9.0, cell.height * 0.4), false, Align::centre, cell.width - 2);
  }
  for (std::size_t i = 0; i < at.bars.size(); ++i) {
    const ChartBar& bar = chart.bars[i];
    const ChartBox& whole = at.bars[i];
    const double cards = static_cast<double>(bar.held + bar.wanted + bar.not_held);
    double left = whole.x;
    for (const auto& [count, mark] : {std::pair{bar.held, CardMark::held},
                                      {bar.wanted, CardMark::wanted},
                                      {bar.not_held, CardMark::not_held}}) {
      // A bar without cards would divide 0 by 0, so its parts get no width. Otherwise, in a bar
      // 300 wide, 90 held, 6 wanted and 4 not held take 270, 18 and 12, side by side.
      const double width = cards == 0 ? 0 : whole.width * static_cast<double>(count) / cards;
      page.box({left, whole.y, width, whole.height}, colour_of(mark));
      left += width;
    }
    set_colour(page.cr(), kInk);
    const double baseline = whole.y + whole.height * 0.5 + 3.5;
    page.text(bar.label, whole.x - 6, baseline, 9, false, Align::right);
    page.text(bar.text, whole.x + whole.width + 6, baseline, 9);
  }
}

void draw_page(Page& page, const Chart& chart, const PaperSize& paper) {
  const ChartLayout at = chart_layout(chart, paper);
  // A new image surface is all zero, which is black in RGB24, so the paper is painted white before
  // anything else.
  cairo().set_source_rgb(page.cr(), 1, 1, 1);
  cairo().paint(page.cr());
  set_colour(page.cr(), kInk);
  page.text(chart.title, at.title.x + at.title.width / 2, at.title.y + 20, 20, true, Align::centre);
  draw_history(page, chart, at);
  draw_completion(page, chart, at);
}

std::string xml_escaped(std::string_view text) {
  std::string escaped;
  // Each character is replaced in one pass and the result is not scanned again, so the ampersand
  // of an entity just written is not escaped twice: "a<b" becomes "a&lt;b".
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// cairo draws an SVG's text as shapes of glyphs, which no search finds: the
// same texts go on the page as SVG text too, where they are drawn, unseen.
void add_svg_text(const std::vector<PlacedText>& texts, std::string& svg) {
  // The last closing tag is the root's, so the layer lands inside the document and after all that
  // cairo drew. Without that tag the SVG is left as it is.
  const std::size_t end = svg.rfind("</svg>");
  if (end == std::string::npos) return;
  std::string layer = "<g fill-opacity=\"0\" font-family=\"sans-serif\">\n";
  for (const PlacedText& t : texts) {
    layer += "<text x=\"" + std::to_string(t.x) + "\" y=\"" + std::to_string(t.y) +
             "\" font-size=\"" + std::to_string(t.size) + "\"" +
             (t.bold ? " font-weight=\"bold\"" : "") + ">" + xml_escaped(t.text) + "</text>\n";
  }
  svg.insert(end, layer + "</g>\n");
}

// The surface of the kind, which writes into `bytes` (a PNG only when asked).
cairo_surface_t* make_surface(ChartKind kind, const PaperSize& paper, const std::string& title,
                              std::string& bytes) {
  switch (kind) {
    case ChartKind::pdf: {
      cairo_surface_t* pdf =
          cairo().pdf_surface_create_for_stream(append_to, &bytes, paper.width, paper.height);
      // When creation fails cairo returns a surface in an error state, not null, so these calls do
      // no harm and failure() reports the reason later.
      cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, title.c_str());
      cairo().pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "vurn-cardfile");
      return pdf;
    }
    case ChartKind::svg:
      return cairo().svg_surface_create_for_stream(append_to, &bytes, paper.width, paper.height);
    case ChartKind::png:
      break;
  }
  // Whole pixels, any fraction cut off: 612 by 792 points gives 1224 by 1584.
  return cairo().image_surface_create(CAIRO_FORMAT_RGB24,
                                      static_cast<int>(paper.width * kPngPixelsPerPoint),
                                      static_cast<int>(paper.height * kPngPixelsPerPoint));
}

// cairo's first failure on the surface or its context, or "".
std::string failure(cairo_surface_t* surface, cairo_t* cr) {
  // A context keeps its first error, so it is asked before the surface. Pass null once the context
  // is gone.
  if (cr != nullptr && cairo().status(cr) != CAIRO_STATUS_SUCCESS) {
    return cairo().status_to_string(cairo().status(cr));
  }
  const cairo_status_t s = cairo().surface_status(surface);
  return s == CAIRO_STATUS_SUCCESS ? "" : cairo().status_to_string(s);
}

}  // namespace

bool draw_chart(const Chart& chart, const PaperSize& paper, ChartKind kind, std::string& bytes,
                std::string& error) {
  bytes.clear();
  // This must come before any use of cairo(), whose function pointers are null until the library
  // is loaded.
  if (!load_cairo(error)) return false;
  const std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy> surface(
      make_surface(kind, paper, chart.title, bytes));
  std::vector<PlacedText> texts;
  {
    const std::unique_ptr<cairo_t, CairoContextDestroy> cr(cairo().create(surface.get()));
    // The drawing stays in points for every kind; for a PNG the point (10, 20) falls on pixel (20,
    // 40).
    if (kind == ChartKind::png) cairo().scale(cr.get(), kPngPixelsPerPoint, kPngPixelsPerPoint);
    Page page(cr.get());
    draw_page(page, chart, paper);
    if (kind != ChartKind::png) cairo().show_page(cr.get());
    // Errors stay in the context, so one check after the whole page covers every drawing call.
    error = failure(surface.get(), cr.get());
    if (!error.empty()) return false;
    // Copied out, as the Page ends with this block and the texts are needed after the surface is
    // finished.
    texts = page.texts();
  }
  if (kind == ChartKind::png) {
    const cairo_status_t s = cairo().surface_write_to_png_stream(surface.get(), append_to, &bytes);
    if (s != CAIRO_STATUS_SUCCESS) error = cairo().status_to_string(s);
  }
  // Finishing writes out what cairo still holds of a PDF or SVG, closing tag included, so the last
  // check and the text layer have to come after it.
  cairo().surface_finish(surface.get());
  // An error from writing the PNG is kept rather than replaced.
  if (error.empty()) error = failure(surface.get(), nullptr);
  if (!error.empty()) return false;
  if (kind == ChartKind::svg) add_svg_text(texts, bytes);
  return true;
}
