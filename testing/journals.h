#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A rollback journal made by hand, as SQLite writes one that is ready to be
// rolled back: its header (with the record count, the file's size in pages
// when it was begun and the page size), one record for each page as it was
// before, and, when `super_journal` is given, the name of a super-journal at
// its end. Each record's checksum is right, so SQLite would play it back.
std::string hand_made_journal(const std::vector<std::pair<std::uint32_t, std::string>>& pages,
                              std::uint32_t original_pages, std::uint32_t page_size,
                              const std::string& super_journal = {});

// Page `number` (from 1) of the database bytes `file`, of `page_size` bytes.
std::string page_of(const std::string& file, std::uint32_t number, std::uint32_t page_size = 4096);
