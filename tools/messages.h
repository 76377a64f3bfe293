#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/file_status.h"
#include "store/batch_store.h"
#include "store/card_check.h"

// The words that every command's messages share.

inline constexpr const char* kTool = "vurn-cardfile";

// The opening of every message of a command on a file: "vurn-cardfile dump 1948B: ".
std::string message_start(std::string_view command, std::string_view file);

// A failed open in words: as describe() says, or that the file is of
// `version`, newer than this program reads.
std::string describe_version(FileStatus status, int version);
// A failed open of `store` in words, as describe_version() says.
std::string describe_open(FileStatus status, const BatchStore& store);

// A usage error: `what` after the tool's name on one line, then where to read
// more ("Try 'vurn-cardfile load --help' ..." for a command); the status 2.
int usage_error(std::ostream& err, const std::string& what, std::string_view command = {});

// A card file named where a command's input goes (INPUT, GUIDE.csv), as
// when its two operands are swapped: says so on `err` after `what`, with
// the order to give them in when `cardfile` is no card file itself, and is
// true. `input_is` is what the input should be ("the cards to load"),
// `nothing` the end of the message ("nothing loaded").
bool card_file_as_input(std::string_view command, const std::string& cardfile,
                        const std::string& input, std::string_view input_is,
                        std::string_view nothing, std::ostream& err);

// "1 card", "2 cards": a count and its noun.
std::string count_of(std::uint64_t n, const char* one, const char* many);
// What a check counted: "2 cards, 3 copies held, 1 copy wanted".
std::string counts_text(const CardFileCheck& check);

// A name that SQLite takes as a card file's companion ("1948B-journal", a
// "-wal", a "-shm"): what that is, "the journal of 1948B"; "" for any other
// name. A new file under such a name would be played into that card file, or
// deleted, by its next open.
std::string companion_of(const std::string& name);
