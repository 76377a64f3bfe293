#include "catalogue/collection_totals.h"
#include "reports/reports.h"
#include "shell/number_layout.h"
#include "shell/number_pattern.h"

namespace {

// Costs and the total are those of the collection's totals: exact hundredths,
// no digit is ever dropped.
class ShoppingList final : public Report {
 public:
  KeyOfReference key() const override { return KeyOfReference::card_key; }
  std::string_view title() const override { return "SHOPPING LIST               "; }

  std::optional<std::string> detail_line(const CardRecord& card) override {
    totals_.add(card);  // a card that gets no line adds nothing
    const std::uint64_t needed = copies_needed(card);
    if (needed == 0) return std::nullopt;
    return PrintLine()
        .put_card_columns(card)
        .put(44, format_count(to_digits(needed, 3)))
        .put(49, format_price(card.buy_price()))
        .put_ending_at(69, format_amount(card_cost_to_complete(card)))
        .text();
  }

  std::optional<std::string> total_line() const override {
    return PrintLine().put_ending_at(69, format_amount(totals_.cost_to_complete)).text();
  }

 private:
  CollectionTotals totals_;
};

}  // namespace

std::unique_ptr<Report> make_shopping_list() { return std::make_unique<ShoppingList>(); }
