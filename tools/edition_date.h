#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tools/invocation.h"

// The day a price update is kept under in the history, given as --date.

// What is wrong with `date` as the day of an update made on `today` (both
// "2026-06-01"), or "" when nothing is: it is a real day of the calendar in
// that form, and not later than today.
std::string date_fault(std::string_view date, std::string_view today);

// The --date of `given`, into `date` ("" when none is given): 0, or the
// status of the usage error that said why it will not do, also when it is
// earlier than the last row of the history of `cardfile`.
int date_of(const Invocation& given, const std::string& cardfile, std::string& date,
            std::ostream& err);
