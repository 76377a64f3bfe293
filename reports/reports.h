#pragma once

#include <memory>

#include "reports/report_run.h"

// AB: every card with copies held, their value at the selling price, and the
// value of the whole collection.
std::unique_ptr<Report> make_price_collection();

// AC: every card of which more copies are wanted than held, the copies
// missing, their cost at the buying price, and the cost of the whole list.
std::unique_ptr<Report> make_shopping_list();

// AD, AE and AF: the cards by number, by last name, or by number those that
// carry the special code that the user asks for.
enum class Listing { by_card_number, by_last_name, by_special_code };
std::unique_ptr<Report> make_card_listing(Listing listing);
