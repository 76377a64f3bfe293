#pragma once

#include <filesystem>

// Writes a card file holding every card number from 001 to 999, each without a
// suffix and with every letter A to Z: 26,973 cards, the most the key allows.
// With `cards` set, only the first that many. Returns false on failure.
bool write_big_set(const std::filesystem::path& card_file, int cards = 26973);
