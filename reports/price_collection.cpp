#include "reports/reports.h"
#include "shell/number_layout.h"

namespace {

// Values and the total are exact hundredths: no digit is ever dropped.
class PriceCollection final : public Report {
 public:
  KeyOfReference key() const override { return KeyOfReference::card_key; }
  std::string_view title() const override { return "COLLECTION IS PRICED OUT AT "; }

  std::optional<std::string> detail_line(const CardRecord& card) override {
    if (card.inventory() == "000") return std::nullopt;
    const std::uint64_t card_value =
        digits_value(card.sell_price()) * digits_value(card.inventory());
    collection_total_ += card_value;
    return PrintLine()
        .put_card_columns(card)
        .put(44, format_count(card.inventory()))
        .put(49, format_price(card.sell_price()))
        .put_ending_at(69, format_amount(card_value))
        .text();
  }

  std::optional<std::string> total_line() const override {
    return PrintLine().put_ending_at(69, format_amount(collection_total_)).text();
  }

 private:
  std::uint64_t collection_total_ = 0;
};

}  // namespace

std::unique_ptr<Report> make_price_collection() { return std::make_unique<PriceCollection>(); }
