#pragma once

#include <ostream>

#include "tools/invocation.h"

// The commands of vurn-cardfile: each one's work and usage text, defined
// together in the command's own file (load_command.cpp, ...), and named by a
// row of the table in cardfile_tool.cpp. Each usage begins with the line
// "Usage: vurn-cardfile NAME ...", which the tool's usage lists.

extern const char kLoadUsage[];
int load_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kDumpUsage[];
int dump_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kCheckUsage[];
int check_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kPricesUsage[];
int prices_command(const Invocation& given, std::ostream& out, std::ostream& err);
// prices --undo, in a file of its own (prices_undo.cpp).
int prices_undo_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kSummaryUsage[];
int summary_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kWantsUsage[];
int wants_command(const Invocation& given, std::ostream& out, std::ostream& err);
extern const char kTradesUsage[];
int trades_command(const Invocation& given, std::ostream& out, std::ostream& err);
extern const char kMissingUsage[];
int missing_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kHistoryUsage[];
int history_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kBackupUsage[];
int backup_command(const Invocation& given, std::ostream& out, std::ostream& err);
extern const char kRestoreUsage[];
int restore_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kPdfUsage[];
int pdf_command(const Invocation& given, std::ostream& out, std::ostream& err);

extern const char kChartUsage[];
int chart_command(const Invocation& given, std::ostream& out, std::ostream& err);
