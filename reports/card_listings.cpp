/*
 * One report class serves three card listings: the Listing given at construction picks the key,
 * the title and whether cards are filtered. When listing by special code, ask() must come before
 * detail_line(), since it stores the code compared there.
 */
#include "reports/reports.h"

namespace {

class CardListing final : public Report {
 public:
  explicit CardListing(Listing listing) : listing_(listing) {}

  KeyOfReference key() const override {
    // The special-code listing also goes by card key, because its code only filters cards.
    return listing_ == Listing::by_last_name ? KeyOfReference::last_name : KeyOfReference::card_key;
  }

  std::string_view title() const override {
    switch (listing_) {
      case Listing::by_card_number:
        return " ALL BY CARD NUMBER ";
      case Listing::by_last_name:
        return " ALL BY LAST NAME ";
      case Listing::by_special_code:
        break;
    }
    return " ALL BY SPECIAL CODE ";
  }

  // The special code is taken as typed: no check, no folding of case.
  Entry ask(Screen& screen) override {
    if (listing_ != Listing::by_special_code) return Entry::taken();
    screen.show_text_at(kMessageLine, kMessageColumn, "ENTER SPECIAL CODE");
    return screen.accept_field_at(kMessageLine, kAnswerColumn, special_code_);
  }

  bool detail_line(const CardRecord& card, PrintLine& line) override {
    // A match in either of the card's two codes is enough; a card with neither returns false and
    // leaves the line untouched.
    if (listing_ == Listing::by_special_code && card.special_code_1() != special_code_ &&
        card.special_code_2() != special_code_) {
      return false;
    }
    line.put_listed_card(card);
    return true;
  }

 private:
  Listing listing_;
  std::string special_code_ = "    ";
};

}  // namespace

std::unique_ptr<Report> make_card_listing(Listing listing) {
  return std::make_unique<CardListing>(listing);
}
