#pragma once

#include <optional>
#include <string>
#include <vector>

namespace iapdata {

// One product of the simulated platform billing's catalogue; an absent
// member is left out of the file.
struct CatalogueProduct {
    std::optional<std::string> contentId;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> displayPrice;
    std::optional<std::string> locale;
    std::optional<std::string> currencyCode;
    std::optional<std::string> currencySymbol;
    std::optional<double> price;
};

// The catalogue's file name, as the game names it in its store settings.
constexpr const char* kCatalogueFileName = "FakeIOSBillingData_V2.json";

// Reads a product table: comma-separated, a header line naming the columns
// (the catalogue's member names: content_id, title, description,
// display_price, locale, currency_code, currency_symbol, price) and one line
// per product. A cell may be quoted ("a, b", "" inside for a quote); an
// empty cell leaves the member out, a quoted empty one is an empty text.
// False with a message naming the line on a bad table.
bool ReadProductTable(const std::string& text, std::vector<CatalogueProduct>& products, std::string& error);

// The catalogue file: {"products": [...]}, two-space indented, members in
// the table's column order, prices in their shortest exact form. The same
// products always give the same bytes.
std::string WriteCatalogue(const std::vector<CatalogueProduct>& products);

}  // namespace iapdata
