/*
 * Builds the system's programs by name. A constant table pairs each name with a function that
 * makes the program from the shared devices, and the factory handed out searches that table on
 * each call. A hit gives a newly made object, so no program is kept here between calls.
 * Compile-time checks compare the table with the menu's options in both directions.
 */
#include "app/registry.h"

#include <algorithm>
#include <array>

#include "catalogue/lookup.h"
#include "reports/reports.h"
#include "shell/menu.h"

namespace {

using Maker = std::unique_ptr<Program> (*)(Devices&);

template <Listing listing>
std::unique_ptr<Program> make_listing(Devices& d) {
  // Indexed by the enumerator's number, so these names must keep the order in which Listing
  // declares its values, and that number must stay within 0 to 2.
  constexpr std::string_view kNames[] = {"AD", "AE", "AF"};
  return std::make_unique<ReportProgram>(kNames[static_cast<int>(listing)], d.screen, d.card_files,
                                         d.printers, make_card_listing(listing));
}

struct Registered {
  std::string_view name;
  Maker make;
};

constexpr std::array<Registered, 7> kPrograms{{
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

// The menu's program that this system does not supply: choosing it ends the run.
constexpr std::string_view kNotSupplied = "ADDDAN";

constexpr bool is_registered(std::string_view name) {
  return std::ranges::any_of(kPrograms, [name](const Registered& r) { return r.name == name; });
}

constexpr bool is_on_menu(std::string_view name) {
  return std::ranges::any_of(
      kMenuOptions, [name](const MenuOption& o) { return lookup_name(o.program_name) == name; });
}

// The menu's options and this table are one list of programs: every program of
// the menu is here (but the one not supplied), and every program here but the
// menu itself is one of the menu's options.
static_assert(std::ranges::all_of(kMenuOptions,
                                  [](const MenuOption& o) {
                                    const std::string_view name = lookup_name(o.program_name);
                                    // The two tests must differ: a name is either registered or
                                    // the one not supplied. Adding a row for ADDDAN fails here
                                    // until kNotSupplied changes too.
                                    return is_registered(name) != (name == kNotSupplied);
                                  }),
              "a program of the menu is missing from the registry");
static_assert(std::ranges::all_of(kPrograms,
                                  [](const Registered& r) {
                                    return r.name == "A" || is_on_menu(r.name);
                                  }),
              "a registered program is not on the menu");

}  // namespace

ProgramFactory program_registry(Devices& devices) {
  // Holds a reference to the devices, not a copy, so the Devices object must outlive the returned
  // factory.
  return [&devices](std::string_view name) -> std::unique_ptr<Program> {
    for (const Registered& r : kPrograms) {
      if (r.name == name) return r.make(devices);
    }
    // ADDDAN, like any other name without a row, ends up here; the null pointer tells the caller
    // that there is no such program.
    return nullptr;
  };
}
