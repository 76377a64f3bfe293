#include <cstdint>

#include "catalogue/collection_totals.h"
#include "reports/reports.h"

namespace {

// A card's value and the total are in exact hundredths, as the collection's
// totals count them (CardFigures): no digit is ever dropped.
class PriceCollection final : public Report {
 public:
  KeyOfReference key() const override { return KeyOfReference::card_key; }
  std::string_view title() const override { return "COLLECTION IS PRICED OUT AT "; }

  bool detail_line(const CardRecord& card, PrintLine& line) override {
    const CardFigures figures(card);
    if (figures.held == 0) return false;  // a card without a line adds nothing
    total_ += figures.value();
    line.put_priced_card(card, figures.held, card.sell_price(), figures.value());
    return true;
  }

  bool total_line(PrintLine& line) const override {
    line.put_amount_ending_at(PrintLine::kAmountColumn, total_);
    return true;
  }

 private:
  std::uint64_t total_ = 0;
};

}  // namespace

std::unique_ptr<Report> make_price_collection() { return std::make_unique<PriceCollection>(); }
