#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "catalogue/card_record.h"
#include "store/batch_store.h"

// Opening the card file for a command, and a pass over its cards, with the
// messages of their failures; `what` is the message_start() of the command.

// Opens `cardfile` into `store`; false when it cannot, which it has said on
// `err`: "...: cannot open: not a card file".
bool open_card_file(BatchStore& store, const std::string& cardfile, StoreMode mode,
                    const std::string& what, std::ostream& err);

// Gives each card of `store`, in `order`, to `visit`, which returns false to
// stop. A damaged record ends the pass: it is named on `err` as the record
// that left the output incomplete, as is a failed read. The exit status: 0 when
// the pass went through (or `visit` stopped it), else 1. `outcome` ends the
// message of a stop: what the command's output is then.
int pass_over_cards(BatchStore& store, RecordOrder order, const std::string& what,
                    std::ostream& err, const std::function<bool(const CardRecord&)>& visit,
                    std::string_view outcome = "the output is incomplete");
