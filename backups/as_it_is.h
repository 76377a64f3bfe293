#pragma once

#include <filesystem>
#include <string>

#include "catalogue/file_status.h"
#include "store/sound_mark.h"

// A card file taken byte for byte: kept aside as it is, when no backup can be
// made of it, or found to hold what another file holds already.

// Keeps the card file as it is, byte for byte, beside it as
// "NAME.damaged-YYYYMMDDTHHMMSSZ" (`aside`), made under another name and
// renamed once it is whole and synced: for a card file whose records are
// damaged, of which no backup can be made. `mark` is the card file as the
// copy found it (`known`), so that a write that follows goes only while it
// is still so (BatchStore::write_only_as_backed_up). A write by another
// program while the bytes were read, or a failure, keeps nothing: `failure`
// says why.
FileStatus keep_aside_as_it_is(const std::filesystem::path& cardfile, std::filesystem::path& aside,
                               SoundMark& mark, std::string& failure);

// True when the card file `cardfile` holds what `backup` holds, page for
// page: the same bytes, but the three numbers of the header that only count
// the writes (the change counter, the schema cookie and the number the
// counter was valid for), and no journal or log beside it that its next open
// would play back.
bool holds_the_same(const std::filesystem::path& backup, const std::filesystem::path& cardfile);
