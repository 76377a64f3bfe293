#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The number layouts of printed lines.

// A 3-digit count by ZZ9: "007" prints as "  7".
std::string format_count(std::string_view digits);
// A 6-digit price in hundredths by ZZZZ.99: "001250" prints as "  12.50".
std::string format_price(std::string_view digits);
// An amount in hundredths by ZZ,ZZZ.99 (9 characters) while it fits there; a
// larger amount is printed in full by the same rules, a comma between every
// three integer digits, so it is never cut.
std::string format_amount(std::uint64_t hundredths);

// The same layouts written where they are printed, for a report's lines: the
// count's 3 characters at `out`, the price's 7, the amount's (at most
// kMostAmountWidth) with their number returned.
inline constexpr std::size_t kCountWidth = 3;
inline constexpr std::size_t kPriceWidth = 7;
inline constexpr std::size_t kMostAmountWidth = 26;  // 2^64 - 1 hundredths
void lay_out_count(std::string_view digits, char* out);
void lay_out_price(std::string_view digits, char* out);
std::size_t lay_out_amount(std::uint64_t hundredths, char* out);
