#pragma once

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
