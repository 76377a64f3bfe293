#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The records of the largest card set that the key allows, in card-number
// order: every card number from 001 to 999, each without a suffix and with
// every letter A to Z, 26,973 cards. With `cards` set, only the first that many.
std::vector<std::string> big_set_records(int cards = 26973);

// The orders in which a collector may load the set.
enum class LoadOrder { card_number, shuffled, last_name };
std::vector<std::string> in_load_order(std::vector<std::string> records, LoadOrder order);

// Writes the records, one a line, into `input`.
bool write_records(const std::filesystem::path& input, const std::vector<std::string>& records);

// Loads the records, in their order, into a new card file through the tool.
bool load_card_file(const std::filesystem::path& card_file,
                    const std::vector<std::string>& records);

// Writes a card file of the largest set in card-number order (or its first
// `cards`). Returns false on failure.
bool write_big_set(const std::filesystem::path& card_file, int cards = 26973);
