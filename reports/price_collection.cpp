#include "catalogue/collection_totals.h"
#include "reports/reports.h"
#include "shell/number_layout.h"

namespace {

// Values and the total are those of the collection's totals: exact hundredths,
// no digit is ever dropped.
class PriceCollection final : public Report {
 public:
  KeyOfReference key() const override { return KeyOfReference::card_key; }
  std::string_view title() const override { return "COLLECTION IS PRICED OUT AT "; }

  std::optional<std::string> detail_line(const CardRecord& card) override {
    totals_.add(card);  // a card that gets no line adds nothing
    if (card.inventory() == "000") return std::nullopt;
    return PrintLine()
        .put_card_columns(card)
        .put(44, format_count(card.inventory()))
        .put(49, format_price(card.sell_price()))
        .put_ending_at(69, format_amount(card_value(card)))
        .text();
  }

  std::optional<std::string> total_line() const override {
    return PrintLine().put_ending_at(69, format_amount(totals_.value)).text();
  }

 private:
  CollectionTotals totals_;
};

}  // namespace

std::unique_ptr<Report> make_price_collection() { return std::make_unique<PriceCollection>(); }
