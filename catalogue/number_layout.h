#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The number layouts of printed lines, written where they are printed: the
// count's 3 characters at `out`, the price's 7, the amount's (at most
// kMostAmountWidth) with their number returned.
inline constexpr std::size_t kCountWidth = 3;
inline constexpr std::size_t kPriceWidth = 7;
inline constexpr std::size_t kMostAmountWidth = 26;  // 2^64 - 1 hundredths

// A count of exactly 3 digits by ZZ9: "007" prints as "  7".
void lay_out_count(std::string_view digits, char* out);
// A price of exactly 6 digits, in hundredths, by ZZZZ.99: "001250" prints as
// "  12.50".
void lay_out_price(std::string_view digits, char* out);
// An amount in hundredths by ZZ,ZZZ.99 (9 characters) while it fits there; a
// larger amount is printed in full by the same rules, a comma between every
// three integer digits, so it is never cut.
std::size_t lay_out_amount(std::uint64_t hundredths, char* out);
// The same layout written leftwards from `end` (the place after its last
// character); its width.
std::size_t lay_out_amount_ending_at(std::uint64_t hundredths, char* end);
