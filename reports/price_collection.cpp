#include "catalogue/collection_totals.h"
#include "reports/reports.h"

namespace {

// Values and the total are those of the collection's totals: exact hundredths,
// no digit is ever dropped.
class PriceCollection final : public Report {
 public:
  KeyOfReference key() const override { return KeyOfReference::card_key; }
  std::string_view title() const override { return "COLLECTION IS PRICED OUT AT "; }

  bool detail_line(const CardRecord& card, PrintLine& line) override {
    const CardFigures figures(card);
    totals_.add(card, figures);  // a card that gets no line adds nothing
    if (figures.held == 0) return false;
    line.put_card_columns(card)
        .put_count(44, card.inventory())
        .put_price(49, card.sell_price())
        .put_amount_ending_at(69, figures.value());
    return true;
  }

  bool total_line(PrintLine& line) const override {
    line.put_amount_ending_at(69, totals_.value);
    return true;
  }

 private:
  CollectionTotals totals_;
};

}  // namespace

std::unique_ptr<Report> make_price_collection() { return std::make_unique<PriceCollection>(); }
