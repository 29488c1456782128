/*
 * Turns a comma-separated product table into catalogue products and writes those out as JSON. The
 * reader goes line by line: a splitter breaks each line into cells, the first line with content
 * fixes which column each cell belongs to, and later lines each become one product. Both
 * directions go through the same column list and member pointers, so a column's name, place and
 * member are tied together by index. A cell left blank stays an absent member, which the writer
 * then skips.
 */
#include "Catalogue.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "JsonText.h"

namespace iapdata {

namespace {

using TextMember = std::optional<std::string> CatalogueProduct::*;

// The first seven names pair by index with kTextMembers, so a change of order has to be made in
// both.
constexpr std::array<const char*, 8> kColumns = {
    "content_id", "title", "description", "display_price", "locale", "currency_code", "currency_symbol", "price",
};
// The text members in column order; the price is the last column.
constexpr std::array<TextMember, 7> kTextMembers = {
    &CatalogueProduct::contentId,      &CatalogueProduct::title,  &CatalogueProduct::description,
    &CatalogueProduct::displayPrice,   &CatalogueProduct::locale, &CatalogueProduct::currencyCode,
    &CatalogueProduct::currencySymbol,
};
constexpr size_t kPriceColumn = 7;

struct Cell {
    std::string text;
    // Tells "" (an empty text) from a blank cell (no member), as both leave text empty.
    bool quoted = false;
};

// Splits one line into cells; false on an unterminated quote.
bool SplitLine(const std::string& line, std::vector<Cell>& cells)
{
    cells.clear();
    Cell cell;
    size_t at = 0;
    while (true) {
        // A quote has meaning only as the first character of a cell; in 5" wheel it is ordinary
        // text.
        if (at < line.size() && line[at] == '"') {
            cell.quoted = true;
            ++at;
            while (true) {
                if (at >= line.size()) {
                    return false;
                }
                if (line[at] == '"') {
                    // The pair is tested before the closing quote, so "a ""b""" ends up as a "b".
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        cell.text += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                cell.text += line[at++];
            }
        }
        while (at < line.size() && line[at] != ',') {
            cell.text += line[at++];
        }
        cells.push_back(cell);
        cell = Cell();
        // A trailing comma does not end the loop here but takes one more turn, which adds the
        // last, empty cell: "a," gives two cells.
        if (at >= line.size()) {
            return true;
        }
        ++at;
    }
}

}  // namespace

// After a failure products still holds the rows before the bad line, so callers have to go by the
// return value.
bool ReadProductTable(const std::string& text, std::vector<CatalogueProduct>& products, std::string& error)
{
    products.clear();
    std::vector<int> columns;  // the table's columns as indices into kColumns
    std::vector<Cell> cells;
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        // Lines are cut before quotes are looked at, so a quoted cell cannot contain a line break.
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Blank lines are skipped but counted, which keeps the numbers in messages equal to those
        // in the file.
        if (line.empty()) {
            continue;
        }
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (!SplitLine(line, cells)) {
            error = where + "unterminated quote";
            return false;
        }
        // Splitting a line gives at least one cell, so an accepted header leaves columns non-empty
        // and no later line comes in here.
        if (columns.empty()) {
            for (const Cell& cell : cells) {
                int found = -1;
                for (size_t i = 0; i < kColumns.size(); ++i) {
                    if (cell.text == kColumns[i]) {
                        found = static_cast<int>(i);
                    }
                }
                if (found < 0) {
                    error = where + "unknown column \"" + cell.text + "\"";
                    return false;
                }
                for (const int seen : columns) {
                    if (seen == found) {
                        error = where + "column \"" + cell.text + "\" given twice";
                        return false;
                    }
                }
                columns.push_back(found);
            }
            continue;
        }
        if (cells.size() != columns.size()) {
            error = where + std::to_string(cells.size()) + " cells for " + std::to_string(columns.size()) + " columns";
            return false;
        }
        CatalogueProduct product;
        for (size_t i = 0; i < cells.size(); ++i) {
            const Cell& cell = cells[i];
            if (cell.text.empty() && !cell.quoted) {
                continue;
            }
            const auto column = static_cast<size_t>(columns[i]);
            if (column != kPriceColumn) {
                product.*kTextMembers[column] = cell.text;
                continue;
            }
            double price = 0.0;
            const char* first = cell.text.data();
            const char* last = first + cell.text.size();
            const std::from_chars_result parsed = std::from_chars(first, last, price);
            // from_chars stops at the first character it cannot use, so "4.99 USD" fails on ptr.
            // It also accepts "inf" and "nan", which JSON cannot hold. A quoted empty price fails
            // as well.
            if (parsed.ec != std::errc() || parsed.ptr != last || !std::isfinite(price)) {
                error = where + "price \"" + cell.text + "\" is not a number";
                return false;
            }
            product.price = price;
        }
        products.push_back(std::move(product));
    }
    if (columns.empty()) {
        error = "no header line";
        return false;
    }
    return true;
}

std::string WriteCatalogue(const std::vector<CatalogueProduct>& products)
{
    std::string out = "{\n  \"products\": [";
    for (size_t p = 0; p < products.size(); ++p) {
        const CatalogueProduct& product = products[p];
        out += p == 0 ? "\n    {" : ",\n    {";
        bool first = true;
        const auto member = [&out, &first](const char* name) {
            out += first ? "\n      " : ",\n      ";
            first = false;
            AppendQuoted(out, name);
            out += ": ";
        };
        for (size_t i = 0; i < kTextMembers.size(); ++i) {
            const std::optional<std::string>& value = product.*kTextMembers[i];
            if (value) {
                member(kColumns[i]);
                AppendQuoted(out, *value);
            }
        }
        if (product.price) {
            member(kColumns[kPriceColumn]);
            out += PriceText(*product.price);
        }
        // A product with no members closes as {} on one line.
        out += first ? "}" : "\n    }";
    }
    out += products.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace iapdata
