// Version 3, read as it is and upgraded by the first write: version 2
// (card_file_v2.cpp), whose statements, rows and upgrade it shares, with the
// prices each price update gave each card.

#include <array>

#include "store/card_database.h"
#include "store/card_file_version.h"
#include "store/card_schema.h"

namespace {

constexpr std::array<SchemaObject, 4> kSchemaVersion3{{
    kPartsCardTable, kPartsLastNameIndex,
    kSchema[2],  // the card prices
    kSchema[3],  // the price history
}};

FileStatus holds_schema(const Database& db) { return verify_schema(db, kSchemaVersion3); }

int upgrade(const Database& db) { return upgrade_from_parts(db, false); }

}  // namespace

const CardFileVersion& card_file_v3() {
  static const CardFileVersion version = [] {
    CardFileVersion v3 = card_file_v2();
    v3.number = 3;
    v3.keeps_card_prices = true;
    v3.holds_schema = holds_schema;
    v3.upgrade = upgrade;
    return v3;
  }();
  return version;
}
