#include "tools/dry_run_changes.h"

#include "tools/amount_text.h"
#include "tools/messages.h"

void print_changes(const CardChanges& c, std::ostream& out) {
  out << "cards " << (c.removed + c.changed + c.unchanged) << " -> " << c.after.cards << ": "
      << c.added << " added, " << c.removed << " removed, " << c.changed << " changed, "
      << c.unchanged << " unchanged\n";
  out << "copies held " << c.before.copies_held << " -> " << c.after.copies_held
      << ", copies wanted " << c.before.copies_wanted << " -> " << c.after.copies_wanted << "\n";
  out << value_and_cost_change(c.before, c.after) << "\n";
  if (c.damaged) {
    const DamagedRecord& d = *c.damaged;
    out << record_problem({d.seq, d.bytes, d.type, d.fault, d.key, d.key_type})
        << "; the figures before count no damaged record\n";
  }
}
