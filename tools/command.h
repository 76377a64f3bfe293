#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/file_status.h"
#include "store/batch_store.h"
#include "store/card_check.h"  // record_problem: a damaged record as every command names it

// What a command of vurn-cardfile was given: its options, in the order given,
// with their arguments ("" for an option that takes none), and its operands.
struct Invocation {
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The argument of the option given last under that name, or "".
  std::string value(std::string_view name) const;
};

// A command's work: writes only to `out` and `err`, returns the exit status.
using Run = int (*)(const Invocation&, std::ostream&, std::ostream&);

inline constexpr const char* kTool = "vurn-cardfile";

// The opening of every message of a command on a file: "vurn-cardfile dump 1948B: ".
std::string message_start(std::string_view command, std::string_view file);

// A failed open in words: "not a card file".
std::string describe(FileStatus status);
// A failed open in words: as describe() says, or that the file is of
// `version`, newer than this program reads.
std::string describe_version(FileStatus status, int version);
// A failed open of `store` in words, as describe_version() says.
std::string describe_open(FileStatus status, const BatchStore& store);

// How a pass that writes the cards ended: 0, or 1 with the message that the
// output is incomplete, when it stopped at the damaged record named in
// `damaged` or could not read on (`read`).
int pass_status(const std::string& what, const std::string& damaged, FileStatus read,
                const BatchStore& store, std::ostream& err);

// An amount in hundredths as the reports print it, without the spaces that
// align it in their column, and with the 0 before the point of an amount
// under one that the reports leave out: "12,345.67", "0.50", "0.00".
std::string amount_text(std::uint64_t hundredths);
// An amount in hundredths as CSV gives prices: "12345.67".
std::string csv_amount(std::uint64_t hundredths);
// The change from one amount to another, signed, in that layout or as CSV:
// "+1,200.00", "-0.50", "+0.00"; as CSV "1200.00", "-0.50", "0.00".
std::string change_text(std::uint64_t before, std::uint64_t after, bool csv);

// The part of the whole in per cent, to one decimal, rounded half up: 1 of 16
// is "6.3", 1 of 3 "33.3". Of nothing it is "0.0".
std::string percent_text(std::uint64_t part, std::uint64_t whole);

// An edition of the price guide fits on a line: 1 to 80 characters of UTF-8,
// none a control character. What is wrong with it, or "" when nothing is.
std::string edition_fault(std::string_view edition);
// The characters of a text in UTF-8 that edition_fault accepts.
std::size_t character_count(std::string_view text);

// The commands on a collection's figures and its price history.
int summary(const Invocation& given, std::ostream& out, std::ostream& err);
int wants(const Invocation& given, std::ostream& out, std::ostream& err);
int trades(const Invocation& given, std::ostream& out, std::ostream& err);
int missing(const Invocation& given, std::ostream& out, std::ostream& err);
int history(const Invocation& given, std::ostream& out, std::ostream& err);
