/*
 * Checks the price formatter against a table of amounts, currency codes and languages, and the
 * currency symbol lookup on its own. The expected texts are UTF-8 byte sequences, so symbols are
 * compared byte for byte.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "iap/PriceText.h"

namespace {

// The currency decides the symbol, its side and the separators; for EUR the language changes the
// separators too, so 1234.5 reads "1 234,50", "1,234.50" or "1.234,50". Codes match in either
// case, "USDX" formats like "USD", and an unknown "XYZ" is written out in place of a symbol.
TEST(PriceTextTest, PricesReadAsTheCurrencysShopFrontShowsThem)
{
    struct Case {
        double amount;
        const char* code;
        const char* language;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // USD rounds to cents: 1.999 gives "2.00" and 0.005 gives "0.01". JPY and IDR drop the
    // fraction instead, so 99.9 IDR gives "99". A negative amount leaves just the symbol and its
    // spacing. 4294967.296 is 2^32 thousandths, the first value past 32 bits.
    const Case cases[] = {
        {1234.5, "USD", nullptr, "$1,234.50"},
        {1234.5, "GBP", nullptr,
         "\xC2\xA3"
         "1,234.50"},
        {1234.5, "CHF", nullptr, "CHF 1'234.50"},
        {1234.5, "NOK", nullptr, "1 234,50 Kr"},
        {1234.5, "SGD", nullptr, "$1.234,50"},
        {1234.5, "TWD", nullptr, "NT$1.234,50"},
        {1234.5, "TRY", nullptr, "TRY 1.234,50"},
        {1234.5, "ILS", nullptr, "\xE2\x82\xAA 1,234.50"},
        {1234.5, "ZAR", nullptr, "R 1 234,50"},
        {1234.5, "AED", nullptr, "AED1.234,50"},
        {1234.5, "RUB", nullptr, "1 234,50 \xD1\x80\xD1\x83\xD0\xB1"},
        {1234.5, "EUR", "fr", "1 234,50 \xE2\x82\xAC"},
        {1234.5, "EUR", "PT-br", "1 234,50 \xE2\x82\xAC"},
        {1234.5, "EUR", "en", "1,234.50 \xE2\x82\xAC"},
        {1234.5, "EUR", "de", "1.234,50 \xE2\x82\xAC"},
        {1234.5, "EUR", "x", "1.234,50 \xE2\x82\xAC"},
        {1234.5, "EUR", nullptr, "1.234,50 \xE2\x82\xAC"},
        {1234567.8, "JPY", nullptr,
         "\xEF\xBF\xA5"
         "1,234,567"},
        {1234567.8, "CNY", nullptr,
         "\xEF\xBF\xA5"
         "1,234,567.80"},
        {15000, "IDR", nullptr, "Rp 15.000"},
        {99.9, "IDR", nullptr, "Rp 99"},
        {1005000, "USD", nullptr, "$1,005,000.00"},
        {0.99, "usd", nullptr, "$0.99"},
        {12.5, "USDX", nullptr, "$12.50"},
        {5, "XYZ", nullptr, "XYZ 5.00"},
        {5, "US", nullptr, "US 5.00"},
        {5, "UKN", nullptr, "5.00"},
        {1.999, "USD", nullptr, "$2.00"},
        {1.2345, "USD", nullptr, "$1.23"},
        {0.29, "USD", nullptr, "$0.29"},
        {0.004, "USD", nullptr, "$0.00"},
        {0.005, "USD", nullptr, "$0.01"},
        {0, "USD", nullptr, "$0.00"},
        {-1, "USD", nullptr, "$"},
        {-1, "EUR", nullptr, " \xE2\x82\xAC"},
        {-1, "CHF", nullptr, "CHF "},
        // Past 32 bits the amounts go on in 64; what is no number, or too
        // large for 64-bit thousandths, formats as a negative amount.
        {4294967.296, "USD", nullptr, "$4,294,967.30"},
        {5000000000.0, "JPY", nullptr,
         "\xEF\xBF\xA5"
         "5,000,000,000"},
        {nan, "USD", nullptr, "$"},
        {infinity, "EUR", "en", " \xE2\x82\xAC"},
        {1e19, "USD", nullptr, "$"},
        {1234.5, nullptr, "en", ""},
    };
    for (const Case& c : cases) {
        // The null code and language are replaced before joining, because building a string from a
        // null pointer is undefined.
        SCOPED_TRACE(std::to_string(c.amount) + " " + (c.code != nullptr ? c.code : "(none)") + " " +
                     (c.language != nullptr ? c.language : "(none)"));
        EXPECT_EQ(iap::FormatPrice(c.amount, c.code, "US", c.language), c.text);
    }
}

TEST(PriceTextTest, CurrencySymbolsOfKnownCodesOnly)
{
    struct Case {
        const char* code;
        const char* symbol;
    };
    // Here an unknown code gives an empty symbol, whereas FormatPrice falls back to writing "XYZ"
    // itself.
    const Case cases[] = {
        {"eur", "\xE2\x82\xAC"},
        {"EUR", "\xE2\x82\xAC"},
        {"JPY", "\xEF\xBF\xA5"},
        {"CHF", "CHF"},
        {"UKN", ""},
        {"XYZ", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code != nullptr ? c.code : "(none)");
        EXPECT_EQ(iap::GetCurrencySymbol(c.code), c.symbol);
    }
    // An empty thousands separator still leaves the decimals; with a null decimal separator the
    // fraction is cut, 1234.5 giving "1234".
    EXPECT_EQ(iap::FormatAmount(1234.5, "", "."), "1234.50");
    EXPECT_EQ(iap::FormatAmount(1234.5, nullptr, nullptr), "1234");
}

}  // namespace
