/*
 * Runs the card form in two halves: the key is taken, the card read and drawn, then the counts and
 * the answer are taken and written back. One loop serves card after card on a file opened once.
 * The two helpers for showing and updating return a value only when the program must end; an empty
 * one lets the loop go on. The working card fills the form and receives the typed counts, while a
 * second copy stays as read, for the rewrite to compare with.
 */
#include "catalogue/lookup.h"

#include <optional>

#include "catalogue/file_error.h"
#include "catalogue/team.h"
#include "shell/number_pattern.h"

namespace {

// Items of the card form that carry fields.
enum Item : std::size_t {
  // These are positions in the list of make_form, counted from 0 with the fixed texts included, so
  // an item inserted there shifts every number after it.
  kCardNumber = 4,
  kAlphaSuffix = 6,
  kFirstName = 8,
  kLastName = 10,
  kSpecialCode1 = 12,
  kSpecialCode2 = 13,
  kBuyPrice = 15,
  kSellPrice = 17,
  kInventory = 19,
  kRequired = 21,
  kUpdateAnswer = 23,
};

constexpr std::string_view kPrice = "ZZZZ.99";
constexpr std::string_view kCount = "ZZ9";

// Codes are compared at their full width of four, so "RC" must carry its two trailing spaces.
bool blank_or_rookie(std::string_view code) { return code == "    " || code == "RC  "; }

}  // namespace

Form Lookup::make_form() {
  return Form({
      text_item(1, 26, "Vurn's Collection Software"),
      text_item(2, 28, "Based on Quorvel Guide"),
      text_item(3, 33, "for Baseball"),
      text_item(5, 1, "Card No "),
      update_item(5, 9, 3, FieldFormat::digits),
      text_item(5, 13, "Alpha Suffix "),
      folding_to_upper(update_item(5, 26, 1, FieldFormat::characters)),
      text_item(6, 1, "First Name "),
      output_item(6, 12, 11),
      text_item(6, 24, "Last Name "),
      output_item(6, 33, 20),
      text_item(7, 1, "Special Codes "),
      output_item(7, 15, 4),
      output_item(7, 20, 4),
      text_item(8, 1, "Buy "),
      output_pattern_item(8, 5, kPrice),
      text_item(8, 15, "Sell "),
      output_pattern_item(8, 20, kPrice),
      text_item(10, 1, "Inventory "),
      update_pattern_item(10, 11, kCount),
      text_item(10, 15, "Required "),
      update_pattern_item(10, 24, kCount),
      text_item(20, 1, "Enter Y to update "),
      update_item(20, 20, 1, FieldFormat::characters),
  });
}

Lookup::Lookup(Screen& screen, CardFiles& card_files)
    : screen_(screen), card_file_(card_files.make()), card_form_(make_form()) {}

// The update answer is not reset here, so a "Y" carries over to the next card's form.
void Lookup::new_cycle() {
  card_ = CardRecord();
  card_.set_card_number("000");
  card_.set_buy_price("000000");
  card_.set_sell_price("000000");
  card_.set_inventory("000");
  card_.set_required("000");
}

void Lookup::fill_form() {
  card_form_.set(kCardNumber, card_.card_number());
  card_form_.set(kAlphaSuffix, card_.alpha_suffix());
  card_form_.set(kFirstName, card_.first_name());
  card_form_.set(kLastName, card_.last_name());
  card_form_.set(kSpecialCode1, card_.special_code_1());
  card_form_.set(kSpecialCode2, card_.special_code_2());
  card_form_.set(kBuyPrice, edit_number(card_.buy_price(), kPrice));
  card_form_.set(kSellPrice, edit_number(card_.sell_price(), kPrice));
  card_form_.set(kInventory, edit_number(card_.inventory(), kCount));
  card_form_.set(kRequired, edit_number(card_.required(), kCount));
  card_form_.set(kUpdateAnswer, update_answer_);
}

bool Lookup::codes_valid() const {
  return blank_or_rookie(card_.special_code_1()) && blank_or_rookie(card_.special_code_2());
}

Next Lookup::run(const std::vector<std::string>& parameters) {
  if (team_code_of(parameters) != kBowmanTeam) {
    if (Entry e = screen_.message_and_pause("INVALID TEAM"); !e.ok()) return Next::stopped(e);
    return Next::switch_to_program("A");
  }
  if (FileStatus s = card_file_->open_io(kBowmanCardFile); s.is_failure()) {
    return file_error(screen_, *card_file_, s);
  }
  // The first update's check of the whole file runs while the user types.
  card_file_->expect_rewrite();
  for (;;) {
    new_cycle();
    fill_form();
    screen_.show_form(card_form_);
    if (Entry e = screen_.accept_form_range(card_form_, 0, kFirstNameText); !e.ok()) {
      return Next::stopped(e);
    }
    card_.set_card_number(card_form_.content(kCardNumber));
    card_.set_alpha_suffix(card_form_.content(kAlphaSuffix));
    // Tested before any read and without the suffix, so "000Z" leaves too.
    if (card_.card_number() == "000") {
      card_file_->close();
      return Next::switch_to_program("A");
    }

    bool shown = false;
    if (std::optional<Next> next = show_card(shown); next) return *next;
    if (!shown) continue;
    if (std::optional<Next> next = update_card(); next) return *next;
  }
}

// Reads the card of the working card's key and shows it as the file holds it;
// `shown` false when it is not there ("NOT FOUND" said). A value when the
// program ends here.
std::optional<Next> Lookup::show_card(bool& shown) {
  shown = false;
  // The read goes into a separate record, so the working card and the shown one change only once a
  // card has been found.
  CardRecord area;
  area.set(card_layout::card_key, card_.card_key());
  const FileStatus found = card_file_->read_key(area);
  if (found.is_invalid_key()) {
    if (Entry e = screen_.message_and_pause("NOT FOUND"); !e.ok()) return Next::stopped(e);
    return std::nullopt;
  }
  if (found.is_failure()) return file_error(screen_, *card_file_, found);
  card_ = area;
  shown_ = area;
  fill_form();
  screen_.show_form(card_form_);
  shown = true;
  return std::nullopt;
}

// The update part of the form for the card shown, until it is written or let
// go. A value when the program ends here.
std::optional<Next> Lookup::update_card() {
  for (;;) {
    if (Entry e = screen_.accept_form_range(card_form_, kFirstNameText, card_form_.size());
        !e.ok()) {
      return Next::stopped(e);
    }
    // The edited field is turned back into three digits, so "5" is stored as "005" and a blank
    // entry as "000".
    card_.set_inventory(to_digits(read_back_number(card_form_.content(kInventory)), 3));
    card_.set_required(to_digits(read_back_number(card_form_.content(kRequired)), 3));
    update_answer_ = card_form_.content(kUpdateAnswer);
    if (update_answer_ != "Y") return std::nullopt;
    // The codes cannot be typed on this form, so a card with another code, such as "SP", is
    // refused at each "Y" until another answer lets it go. The form is not drawn again, and the
    // counts typed stay in it.
    if (!codes_valid()) {
      if (Entry e = screen_.message_and_pause("INVALID SPECIAL CODE"); !e.ok()) {
        return Next::stopped(e);
      }
      continue;
    }
    const FileStatus written = card_file_->rewrite_shown(shown_, card_);
    // This must come before the invalid-key test: "21" is of class 2 as well and would otherwise
    // be announced as a record not added.
    if (written == FileStatus::changed_since_read()) {
      // Another program changed the counts since they were shown: the user
      // decides again on the card as it is now.
      if (Entry e = screen_.message_and_pause("CHANGED, SHOWN AGAIN"); !e.ok()) {
        return Next::stopped(e);
      }
      bool shown = false;
      // When the card has gone meanwhile, `next` is empty and so is the result, which sends run on
      // to a new cycle instead of ending the program.
      if (std::optional<Next> next = show_card(shown); next || !shown) return next;
      continue;
    }
    if (written.is_invalid_key()) {
      screen_.show_text_at(kMessageLine, kMessageColumn, "RECORD NOT ADDED");
      // The line typed here only ends the pause; its text is not used.
      std::string pause_answer(1, ' ');
      if (Entry e = screen_.console_line_in(pause_answer); !e.ok()) return Next::stopped(e);
    } else if (written.is_failure()) {
      return file_error(screen_, *card_file_, written);
    }
    // Reached after a good rewrite and after a record not found alike; both go on to a new cycle.
    return std::nullopt;
  }
}
