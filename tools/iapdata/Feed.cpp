/*
 * Builds a sample store feed from a flat table and writes a feed as indented JSON. The builder
 * walks the rows once, opening a new item or billing method when a row differs from the last one
 * and adding its price there, so it relies on related rows being neighbours. The writer functions
 * nest as the JSON does, and all append to one string through a small helper that handles commas,
 * line breaks and indents for a bracket pair. Because of that shared string, an inner bracket has
 * to be closed before the outer one goes on.
 */
#include "Feed.h"

#include <array>
#include <string_view>

#include "JsonText.h"

namespace iapdata {

namespace {

// One price of the sample feed per row. Rows of one item follow each other,
// and so do the rows of one billing method (type and name) inside an item.
struct FeedRow {
    const char* item;
    int quantity;
    int replacedQuantity;    // 0: none
    const char* categories;  // separated by '|'
    const char* type;
    const char* name;
    const char* currency;
    double price;
    double replacedPrice;  // below 0: none
};

// A price of 0.0 is real and gets written; only a replaced price below 0 means none.
constexpr std::array<FeedRow, 7> kSampleRows = {{
    {"coins_small", 1000, 0, "coins", "platform", "card", "USD", 0.99, -1.0},
    {"coins_small", 1000, 0, "coins", "platform", "card", "EUR", 0.99, -1.0},
    {"coins_large", 12000, 10000, "coins|bonus", "platform", "card", "USD", 9.99, -1.0},
    {"gold_bundle", 50, 0, "gold", "platform", "card", "USD", 4.99, 6.99},
    {"starter_car", 1, 0, "", "platform", "card", "GBP", 1.99, -1.0},
    {"starter_car", 1, 0, "", "platform", "voucher", "GBP", 0.0, -1.0},
    {"garage_slot", 2, 1, "garage", "platform", "card", "USD", 2.49, 2.99},
}};

constexpr const char* kSampleEndDate = "2027-01-31";
constexpr const char* kSampleDescription = "Winter garage sale";

// "coins|bonus" gives two names and an empty text none; a bar at the very end adds no empty name.
std::vector<std::string> SplitCategories(std::string_view text)
{
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t bar = text.find('|');
        out.emplace_back(text.substr(0, bar));
        if (bar == std::string_view::npos) {
            break;
        }
        text.remove_prefix(bar + 1);
    }
    return out;
}

Feed BuildSampleFeed()
{
    Feed feed;
    for (const FeedRow& row : kSampleRows) {
        // Only the last item is compared, so a name that came back after another would open a
        // second item. Quantities and categories come from the item's first row.
        if (feed.items.empty() || feed.items.back().name != row.item) {
            FeedItem item;
            item.name = row.item;
            item.quantity = row.quantity;
            if (row.replacedQuantity != 0) {
                item.replacedQuantity = row.replacedQuantity;
            }
            item.categories = SplitCategories(row.categories);
            feed.items.push_back(std::move(item));
        }
        std::vector<FeedBillingMethod>& methods = feed.items.back().billingMethods;
        // The two coins_small rows share one method with a USD and a EUR price, while
        // starter_car's voucher row differs in name and opens a second method.
        if (methods.empty() || methods.back().type != row.type || methods.back().name != row.name) {
            methods.push_back({row.type, row.name, {}, {}});
        }
        methods.back().prices.push_back({row.currency, row.price});
        if (row.replacedPrice >= 0.0) {
            methods.back().replacedPrices.push_back({row.currency, row.replacedPrice});
        }
    }
    feed.endDate = kSampleEndDate;
    feed.description = kSampleDescription;
    return feed;
}

// Appends ",\n<indent>" before every member but the first of a block.
class Block {
public:
    // Keeps a reference, so the string has to outlive the block; indent is that of the members,
    // not of the brackets.
    Block(std::string& out, int indent) : mOut(out), mIndent(indent) {}
    void Next()
    {
        mOut += mFirst ? "\n" : ",\n";
        mOut.append(static_cast<size_t>(mIndent), ' ');
        mFirst = false;
    }
    // Writes the name only; the caller appends the value before the next call.
    void Member(const char* name)
    {
        Next();
        AppendQuoted(mOut, name);
        mOut += ": ";
    }
    // The closing bracket, on its own line unless the block is empty.
    void Close(char bracket)
    {
        // A block without members stays on one line, as in []; otherwise the bracket sits two
        // spaces left of the members, at 4 for an indent of 6.
        if (!mFirst) {
            mOut += '\n';
            mOut.append(static_cast<size_t>(mIndent - 2), ' ');
        }
        mOut += bracket;
    }

private:
    std::string& mOut;
    int mIndent;
    bool mFirst = true;
};

// indent is for the objects in the list; their members go two spaces deeper.
void WritePrices(std::string& out, const std::vector<FeedPrice>& prices, int indent)
{
    out += '[';
    Block list(out, indent);
    for (const FeedPrice& price : prices) {
        list.Next();
        out += '{';
        Block members(out, indent + 2);
        members.Member("currency");
        AppendQuoted(out, price.currency);
        members.Member("price");
        out += PriceText(price.price);
        members.Close('}');
    }
    list.Close(']');
}

// WriteFeed passes 6, so methods land at 8, their fields at 10, price objects at 12 and the
// members of those at 14.
void WriteItem(std::string& out, const FeedItem& item, int indent)
{
    out += '{';
    Block members(out, indent);
    members.Member("item");
    AppendQuoted(out, item.name);
    members.Member("quantity");
    out += std::to_string(item.quantity);
    if (item.replacedQuantity) {
        members.Member("replaced_quantity");
        out += std::to_string(*item.replacedQuantity);
    }
    if (!item.categories.empty()) {
        members.Member("category");
        out += '[';
        for (size_t i = 0; i < item.categories.size(); ++i) {
            out += i == 0 ? "" : ", ";
            AppendQuoted(out, item.categories[i]);
        }
        out += ']';
    }
    members.Member("billing_methods");
    out += '[';
    Block methods(out, indent + 2);
    for (const FeedBillingMethod& method : item.billingMethods) {
        methods.Next();
        out += '{';
        Block fields(out, indent + 4);
        fields.Member("type");
        AppendQuoted(out, method.type);
        fields.Member("name");
        AppendQuoted(out, method.name);
        fields.Member("price");
        WritePrices(out, method.prices, indent + 6);
        if (!method.replacedPrices.empty()) {
            fields.Member("replaced_price");
            WritePrices(out, method.replacedPrices, indent + 6);
        }
        fields.Close('}');
    }
    methods.Close(']');
    members.Close('}');
}

}  // namespace

const Feed& SampleFeed()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const Feed feed = BuildSampleFeed();
    return feed;
}

std::string WriteFeed(const Feed& feed)
{
    std::string out = "{";
    Block top(out, 2);
    top.Member("prices");
    out += '[';
    Block items(out, 4);
    for (const FeedItem& item : feed.items) {
        items.Next();
        WriteItem(out, item, 6);
    }
    items.Close(']');
    top.Member("promotion");
    out += '{';
    Block promotion(out, 4);
    promotion.Member("end_date");
    AppendQuoted(out, feed.endDate);
    promotion.Member("description");
    AppendQuoted(out, feed.description);
    promotion.Close('}');
    top.Close('}');
    out += '\n';
    return out;
}

}  // namespace iapdata
