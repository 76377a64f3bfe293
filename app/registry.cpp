#include "app/registry.h"

#include <array>

#include "catalogue/lookup.h"
#include "reports/reports.h"
#include "shell/menu.h"

namespace {

using Maker = std::unique_ptr<Program> (*)(Devices&);

template <Listing listing>
std::unique_ptr<Program> make_listing(Devices& d) {
  constexpr std::string_view kNames[] = {"AD", "AE", "AF"};
  return std::make_unique<ReportProgram>(kNames[static_cast<int>(listing)], d.screen, d.card_files,
                                         d.printers, make_card_listing(listing));
}

struct Registered {
  std::string_view name;
  Maker make;
};

const std::array<Registered, 7> kPrograms{{
    {"A", [](Devices& d) -> std::unique_ptr<Program> { return std::make_unique<Menu>(d.screen); }},
    {"AA",
     [](Devices& d) -> std::unique_ptr<Program> {
       return std::make_unique<Lookup>(d.screen, d.card_files);
     }},
    {"AB",
     [](Devices& d) -> std::unique_ptr<Program> {
       return std::make_unique<ReportProgram>("AB", d.screen, d.card_files, d.printers,
                                              make_price_collection());
     }},
    {"AC",
     [](Devices& d) -> std::unique_ptr<Program> {
       return std::make_unique<ReportProgram>("AC", d.screen, d.card_files, d.printers,
                                              make_shopping_list());
     }},
    {"AD", make_listing<Listing::by_card_number>},
    {"AE", make_listing<Listing::by_last_name>},
    {"AF", make_listing<Listing::by_special_code>},
}};

}  // namespace

ProgramFactory program_registry(Devices& devices) {
  return [&devices](std::string_view name) -> std::unique_ptr<Program> {
    for (const Registered& r : kPrograms) {
      if (r.name == name) return r.make(devices);
    }
    return nullptr;
  };
}
