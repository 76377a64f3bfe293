#include "reports/reports.h"
#include "shell/number_layout.h"
#include "shell/number_pattern.h"

namespace {

// Costs and the total are exact hundredths: no digit is ever dropped.
class ShoppingList final : public Report {
 public:
  KeyOfReference key() const override { return KeyOfReference::card_key; }
  std::string_view title() const override { return "SHOPPING LIST               "; }

  std::optional<std::string> detail_line(const CardRecord& card) override {
    if (!(card.required() > card.inventory())) return std::nullopt;
    const std::uint64_t needed = digits_value(card.required()) - digits_value(card.inventory());
    const std::uint64_t card_cost = digits_value(card.buy_price()) * needed;
    shopping_total_ += card_cost;
    return PrintLine()
        .put_card_columns(card)
        .put(44, format_count(to_digits(needed, 3)))
        .put(49, format_price(card.buy_price()))
        .put_ending_at(69, format_amount(card_cost))
        .text();
  }

  std::optional<std::string> total_line() const override {
    return PrintLine().put_ending_at(69, format_amount(shopping_total_)).text();
  }

 private:
  std::uint64_t shopping_total_ = 0;
};

}  // namespace

std::unique_ptr<Report> make_shopping_list() { return std::make_unique<ShoppingList>(); }
