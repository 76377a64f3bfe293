#pragma once

#include <string>

// Why the file `path` cannot be the printer of the reports, or "" when it
// can: its folder is missing, it cannot be opened (or made) for appending, or
// a report appended to it would damage a card file: it is the card file
// 1948B, a file that SQLite would take for its journal, log or shared memory,
// one of its backups in 1948B.backups, or any SQLite database. A pipe is not
// opened, as its reader may start later. Looks without opening the card file.
std::string printer_file_problem(const std::string& path);
