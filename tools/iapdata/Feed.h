#pragma once

#include <optional>
#include <string>
#include <vector>

namespace iapdata {

// The offline store's initial feed: its items under "prices" and one
// promotion.
struct FeedPrice {
    std::string currency;
    double price = 0.0;
};

struct FeedBillingMethod {
    std::string type;
    std::string name;
    std::vector<FeedPrice> prices;
    // Written only when there are some.
    std::vector<FeedPrice> replacedPrices;
};

struct FeedItem {
    std::string name;
    int quantity = 0;
    // The regular quantity a bonus improves on; left out when absent.
    std::optional<int> replacedQuantity;
    // Left out when empty.
    std::vector<std::string> categories;
    std::vector<FeedBillingMethod> billingMethods;
};

struct Feed {
    std::vector<FeedItem> items;
    std::string endDate;
    std::string description;
};

// The feed's file name, as the game's feed loader opens it.
constexpr const char* kFeedFileName = "InitialFeed.dat";

// The sample data directory's feed, built from a small item table.
const Feed& SampleFeed();

// {"prices": [...], "promotion": {...}}, two-space indented, members in a
// fixed order, prices in their shortest exact form: the same feed always
// gives the same bytes.
std::string WriteFeed(const Feed& feed);

}  // namespace iapdata
