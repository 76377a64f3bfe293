#include "catalogue/collection_totals.h"
#include "reports/reports.h"

namespace {

// Costs and the total are those of the collection's totals: exact hundredths,
// no digit is ever dropped.
class ShoppingList final : public Report {
 public:
  KeyOfReference key() const override { return KeyOfReference::card_key; }
  std::string_view title() const override { return "SHOPPING LIST               "; }

  bool detail_line(const CardRecord& card, PrintLine& line) override {
    const CardFigures figures(card);
    totals_.add(card, figures);  // a card that gets no line adds nothing
    const std::uint64_t needed = figures.needed();
    if (needed == 0) return false;
    line.put_card_columns(card)
        .put_count(44, needed)
        .put_price(49, card.buy_price())
        .put_amount_ending_at(69, figures.cost_to_complete());
    return true;
  }

  bool total_line(PrintLine& line) const override {
    line.put_amount_ending_at(69, totals_.cost_to_complete);
    return true;
  }

 private:
  CollectionTotals totals_;
};

}  // namespace

std::unique_ptr<Report> make_shopping_list() { return std::make_unique<ShoppingList>(); }
