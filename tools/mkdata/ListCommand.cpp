// mkdata list <list> in.csv out.data [--record-size N] [--force] [--count N] [--truncate N]
#include <algorithm>
#include <cstdint>
#include <optional>

#include "Core/PackedRecordLayout.h"
#include "Mkdata.h"

namespace mkdata {

namespace {

namespace layout = PackedRecordLayout;

}  // namespace

// Walks the text once, character by character, with two states, inside or outside quotes. Rows
// keep whatever number of cells they have, so BuildList checks the lengths itself. For example, a
// line holding a,"b ""c""" yields the two cells a and b "c".
std::vector<std::vector<std::string>> ParseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    // Tells a blank line from a line whose cells are all empty: a blank line gives no row, a lone
    // pair of quotes gives one empty cell, and a lone comma gives two.
    bool rowHasContent = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first of the pair
            // would end the cell.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
            // Inside quotes, commas and line breaks are plain text, so a cell may span several
            // lines.
            continue;
        }
        if (c == '"') {
            quoted = true;
            rowHasContent = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
            rowHasContent = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line end; a lone CR or a lone LF ends a row as well.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            if (rowHasContent || !cell.empty()) {
                row.push_back(cell);
                rows.push_back(row);
            }
            row.clear();
            cell.clear();
            rowHasContent = false;
        } else {
            cell += c;
            rowHasContent = true;
        }
    }
    // An open quote takes in everything after it, so the rows gathered by now can't be relied on.
    if (quoted) {
        throw Failure("a quoted cell is not closed");
    }
    // Keeps the last row when the text doesn't end with a line break.
    if (rowHasContent || !cell.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

namespace {

// A header cell: a named field of the list, or "@offset:int|float|text<n>"
// for bytes the list does not name.
layout::Field ParseColumn(const layout::List& list, const std::string& header)
{
    if (header.empty() || header[0] != '@') {
        const layout::Field* field = layout::FindField(list, header);
        if (!field) {
            throw Failure(std::string(list.name) + " has no field \"" + header + "\"");
        }
        return *field;
    }
    const size_t colon = header.find(':');
    if (colon == std::string::npos) {
        throw Failure("column \"" + header + "\": want @offset:int, @offset:float or @offset:text<n>");
    }
    // The digits lie between the '@' and the colon: in "@16:int" the colon is at 3, so two
    // characters from position 1 give "16".
    const int64_t offset = ParseInteger(header.substr(1, colon - 1), "column \"" + header + "\"");
    const std::string type = header.substr(colon + 1);
    // This range makes the cast to uint32_t below lossless.
    if (offset < 0 || offset > 0x7FFFFFFF) {
        throw Failure("column \"" + header + "\": bad offset");
    }
    const auto at = static_cast<uint32_t>(offset);
    if (type == "int") {
        return layout::Int(header, at);
    }
    if (type == "float") {
        return layout::Float(header, at);
    }
    // A prefix test; what follows is the width in bytes, so "text16" gives 16. A bare "text"
    // leaves ParseInteger an empty string.
    if (type.rfind("text", 0) == 0) {
        const int64_t width = ParseInteger(type.substr(4), "column \"" + header + "\"");
        if (width <= 0 || width > 0x10000) {
            throw Failure("column \"" + header + "\": bad text width");
        }
        return layout::Text(header, at, static_cast<uint32_t>(width));
    }
    throw Failure("column \"" + header + "\": unknown type \"" + type + "\"");
}

// The width a record needs for every column.
int64_t MinimumBuilt(const std::vector<layout::Field>& columns)
{
    // Starting from the name's width keeps room for the name even when no column reaches that far.
    // A column at offset 64 with width 4 needs 68 bytes.
    int64_t end = layout::kNameWidth;
    for (const layout::Field& column : columns) {
        end = std::max<int64_t>(end, int64_t{column.offset} + column.width);
    }
    return end;
}

// The count and truncation are optional because 0 is a meaningful value for both; -1 can mark an
// absent record size because RunList rejects negative ones.
struct ListArguments {
    std::string list;
    std::string input;
    std::string output;
    int64_t recordSize = -1;  // the list's minimum
    bool force = false;
    std::optional<int64_t> count;
    std::optional<int64_t> truncate;
};

}  // namespace

// Returns the whole file in memory: the record count, the record size, then the records back to
// back. A negative recordSize selects the list's minimum, which is how RunMinimal calls it. A CSV
// with only a header gives a count of 0 and no records.
Bytes BuildList(const std::string& listName, const std::string& csv, int64_t recordSize, bool force)
{
    const layout::List* list = layout::FindList(listName);
    if (!list) {
        throw Failure("unknown list \"" + listName + "\"");
    }
    if (recordSize < 0) {
        recordSize = list->minimumSize;
    }
    if (recordSize < list->minimumSize && !force) {
        throw Failure("record size " + std::to_string(recordSize) + " is below the minimum " +
                      std::to_string(list->minimumSize) + " of " + std::string(list->name) + " (--force writes it)");
    }
    const std::vector<std::vector<std::string>> rows = ParseCsv(csv);
    if (rows.empty()) {
        throw Failure("the CSV has no header row");
    }
    std::vector<layout::Field> columns;
    for (const std::string& header : rows[0]) {
        columns.push_back(ParseColumn(*list, header));
        const layout::Field& column = columns.back();
        // Only force lets a column pass the end of the record; its bytes beyond the record size
        // are then cut off when the record is appended.
        if (column.offset + column.width > recordSize && !force) {
            throw Failure("column \"" + header + "\" ends past the record size " + std::to_string(recordSize));
        }
    }
    // Each record is built at its full width, then cut to a forced smaller size.
    const auto built = static_cast<size_t>(std::max<int64_t>(recordSize, MinimumBuilt(columns)));
    Bytes out;
    PutS32(out, static_cast<int32_t>(rows.size() - 1));
    // The header states the size after the cut, not the width the records are built at.
    PutS32(out, static_cast<int32_t>(recordSize));
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        if (row.size() != columns.size()) {
            throw Failure("row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                          " cells, the header " + std::to_string(columns.size()));
        }
        // Zero filled, so bytes that no column covers come out as 0.
        Bytes record(built, 0);
        // Columns are written in header order, so where two overlap the later one wins.
        for (size_t c = 0; c < columns.size(); ++c) {
            const layout::Field& column = columns[c];
            // Parsed rows are counted with the header as row 1, so the first record is row 2;
            // blank lines in the CSV are not counted.
            const std::string what = "row " + std::to_string(r + 1) + ", " + std::string(column.name);
            switch (column.type) {
            case layout::FieldType::Int: {
                const int64_t value = ParseInteger(row[c], what);
                // Accepts both the signed and the unsigned 32-bit range, so -1 and 4294967295 are
                // both valid and store the same bits.
                if (value < INT32_MIN || value > UINT32_MAX) {
                    throw Failure(what + ": " + row[c] + " does not fit 32 bits");
                }
                PutS32At(record, column.offset, static_cast<int32_t>(static_cast<uint32_t>(value)));
                break;
            }
            case layout::FieldType::Float:
                PutF32At(record, column.offset, static_cast<float>(ParseReal(row[c], what)));
                break;
            case layout::FieldType::Text:
                PutTextAt(record, column.offset, row[c], column.width, what);
                break;
            }
        }
        out.insert(out.end(), record.begin(), record.begin() + static_cast<ptrdiff_t>(recordSize));
    }
    return out;
}

// Nothing is written until the records are built and both overrides applied, so a failure before
// that leaves the output path untouched.
int RunList(const std::vector<std::string>& arguments)
{
    ListArguments parsed;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option in last place has no value, so it falls through to the "unknown or incomplete"
        // error.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--force") {
            parsed.force = true;
        } else if (argument == "--record-size" && hasValue) {
            parsed.recordSize = ParseInteger(arguments[++i], "--record-size");
            if (parsed.recordSize < 0 || parsed.recordSize > 0x7FFFFFFF) {
                throw Failure("--record-size: out of range");
            }
        } else if (argument == "--count" && hasValue) {
            parsed.count = ParseInteger(arguments[++i], "--count");
        } else if (argument == "--truncate" && hasValue) {
            parsed.truncate = ParseInteger(arguments[++i], "--truncate");
        } else if (argument.rfind("--", 0) == 0) {
            throw Failure("list: unknown or incomplete option " + argument);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3) {
        throw Failure(
            "usage: mkdata list <list> in.csv out.data [--record-size N] [--force] [--count N] "
            "[--truncate N]");
    }
    Bytes out = BuildList(positional[0], ReadTextFile(positional[1]), parsed.recordSize, parsed.force);
    if (parsed.count) {
        // Replaces only the stored count; the records stay, so the header can disagree with them.
        PutS32At(out, 0, static_cast<int32_t>(*parsed.count));
    }
    // Cutting comes after the count is patched, since a short enough cut removes the count's own
    // bytes. The length covers the whole file, header included, and can't extend it.
    if (parsed.truncate) {
        if (*parsed.truncate < 0 || static_cast<uint64_t>(*parsed.truncate) > out.size()) {
            throw Failure("--truncate: the file has " + std::to_string(out.size()) + " bytes");
        }
        out.resize(static_cast<size_t>(*parsed.truncate));
    }
    WriteWholeFile(positional[2], out);
    return 0;
}

}  // namespace mkdata
