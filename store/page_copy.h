#pragma once

#include <filesystem>
#include <string>

#include "catalogue/file_status.h"
#include "store/card_database.h"
#include "store/sound_mark.h"

// The pages of one card file copied into another with SQLite's online
// backup, for the backups (backups/card_backup.h).

// Copies every page of `from` into `to` in one step, as one transaction on
// `to`. Both connections wait for locks within their busy timeouts. When
// `backed_up` is known, only while `to` is exactly as it found it: its mark is
// read under the lock that the copy takes on `to` before it writes a page, so
// that no other program's change can fall between the look and the copy. A
// change since is refused, and `to` is left as it is. `error` gets SQLite's
// words on a failure.
FileStatus copy_pages(const Database& from, const Database& to, std::string& error,
                      const SoundMark& backed_up = SoundMark{});

// Copies every page of the open card file `from` into the empty file `path`
// (every page, the header with the card file's marks among them, so the file
// gets no schema of its own), under the lock of one read transaction, in
// which `mark` is read too: empty when it cannot be.
FileStatus copy_into_new_file(const Database& from, const std::filesystem::path& path,
                              SoundMark& mark, std::string& error);
