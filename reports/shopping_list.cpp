#include <cstdint>

#include "catalogue/collection_totals.h"
#include "reports/reports.h"

namespace {

// A card's cost and the total are in exact hundredths, as the collection's
// totals count them (CardFigures): no digit is ever dropped.
class ShoppingList final : public Report {
 public:
  KeyOfReference key() const override { return KeyOfReference::card_key; }
  std::string_view title() const override { return "SHOPPING LIST               "; }

  bool detail_line(const CardRecord& card, PrintLine& line) override {
    const CardFigures figures(card);
    const std::uint64_t needed = figures.needed();
    if (needed == 0) return false;  // a card without a line adds nothing
    total_ += figures.cost_to_complete();
    line.put_priced_card(card, needed, card.buy_price(), figures.cost_to_complete());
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

std::unique_ptr<Report> make_shopping_list() { return std::make_unique<ShoppingList>(); }
