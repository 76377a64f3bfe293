#pragma once

#include <memory>
#include <optional>
#include <string>

#include "catalogue/card_file.h"
#include "shell/form.h"
#include "shell/program.h"

// Program AA: looks up a card by number and suffix, shows it, and takes new
// copies held and wanted, which it writes back on "Y". Card number 000 leaves.
class Lookup final : public Program {
 public:
  Lookup(Screen& screen, CardFiles& card_files);
  Next run(const std::vector<std::string>& parameters) override;

  static Form make_form();
  // The key part of the form is its items up to "First Name "; the update
  // part the items from there to the end.
  static constexpr std::size_t kFirstNameText = 7;

 private:
  void fill_form();
  void new_cycle();
  bool codes_valid() const;
  std::optional<Next> show_card(bool& shown);
  std::optional<Next> update_card();

  Screen& screen_;
  std::unique_ptr<CardFile> card_file_;  // this visit's own
  Form card_form_;
  CardRecord card_;   // the working card
  CardRecord shown_;  // the card as it was read and shown
  std::string update_answer_ = " ";
};
