/*
 * Turns an amount and a currency code into display text. FormatPrice looks up the currency's row,
 * replaces the separators by language for the euro, has FormatAmount build the digits, and then
 * places the symbol as the row says. GetCurrencySymbol uses the same lookup. The tables are
 * constant, so calls do not depend on each other.
 */
#include "iap/PriceText.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace iap {

namespace {

enum class Placement {
    kAmountOnly,         // 5.00
    kSymbolBefore,       // $5.00
    kSymbolBlankAmount,  // CHF 5.00
    kAmountBlankSymbol,  // 5,00 Kr
};

struct CurrencyRow {
    const char* code;
    const char* thousands;
    const char* decimal;  // null: whole units only
    const char* symbol;
    Placement placement;
};

// Tried in order, the first match deciding. EUR's separators come from the
// language; the row's are the default ones.
constexpr CurrencyRow kCurrencyRows[] = {
    {"UKN", ",", ".", "", Placement::kAmountOnly},
    {"USD", ",", ".", "$", Placement::kSymbolBefore},
    {"CAD", ",", ".", "$", Placement::kSymbolBefore},
    {"MXN", ",", ".", "$", Placement::kSymbolBefore},
    {"GBP", ",", ".", "\xC2\xA3", Placement::kSymbolBefore},
    {"NOK", " ", ",", "Kr", Placement::kAmountBlankSymbol},
    {"SEK", " ", ",", "Kr", Placement::kAmountBlankSymbol},
    {"DKK", " ", ",", "Kr", Placement::kAmountBlankSymbol},
    {"CHF", "'", ".", "CHF", Placement::kSymbolBlankAmount},
    {"AUD", ",", ".", "$", Placement::kSymbolBefore},
    {"NZD", ",", ".", "$", Placement::kSymbolBefore},
    {"JPY", ",", nullptr, "\xEF\xBF\xA5", Placement::kSymbolBefore},
    {"CNY", ",", ".", "\xEF\xBF\xA5", Placement::kSymbolBefore},
    {"SGD", ".", ",", "$", Placement::kSymbolBefore},
    {"HKD", ".", ",", "$", Placement::kSymbolBefore},
    {"TWD", ".", ",", "NT$", Placement::kSymbolBefore},
    {"TRY", ".", ",", "TRY", Placement::kSymbolBlankAmount},
    {"INR", ",", ".", "INR", Placement::kSymbolBlankAmount},
    {"IDR", ".", nullptr, "Rp", Placement::kSymbolBlankAmount},
    {"ILS", ",", ".", "\xE2\x82\xAA", Placement::kSymbolBlankAmount},
    {"ZAR", " ", ",", "R", Placement::kSymbolBlankAmount},
    {"AED", ".", ",", "AED", Placement::kSymbolBefore},
    {"SAR", ".", ",", "SAR", Placement::kSymbolBefore},
    {"RUB", " ", ",", "\xD1\x80\xD1\x83\xD0\xB1", Placement::kAmountBlankSymbol},
    {"EUR", ".", ",", "\xE2\x82\xAC", Placement::kAmountBlankSymbol},
};

// The language is matched as a prefix, so "fr-FR" takes the "fr" row.
struct EuroSeparators {
    const char* language;
    const char* thousands;
    const char* decimal;
};

// Any other language, or none, takes the row's own ("1.234,50").
constexpr EuroSeparators kEuroSeparators[] = {
    {"fr", " ", ","},
    {"sv", " ", ","},
    {"pt", " ", ","},
    {"en", ",", "."},
};

// Changes A to Z only and does not depend on the locale; other bytes pass through as they are.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the text starts with the prefix, ignoring case.
bool StartsWithIgnoringCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text == '\0' || LowerAscii(*text) != LowerAscii(*prefix)) {
            return false;
        }
    }
    return true;
}

// The row's code need only be a prefix of the given one, in any case: "usd" finds USD, while "US"
// is too short and finds nothing. The result points into the constant table, so it stays valid and
// must not be freed.
const CurrencyRow* FindCurrency(const char* code)
{
    for (const CurrencyRow& row : kCurrencyRows) {
        if (StartsWithIgnoringCase(code, row.code)) {
            return &row;
        }
    }
    return nullptr;
}

// Tests the row's own spelling, so a caller's "eur" counts as well.
bool IsEuro(const CurrencyRow& row)
{
    return std::strcmp(row.code, "EUR") == 0;
}

// Thousandths from 2^63 on do not fit the signed range the rounding works
// in; no price comes near.
constexpr double kLargestAmount = 9223372036854775807.0 / 1000.0;

}  // namespace

std::string FormatAmount(double amount, const char* thousandsSeparator, const char* decimalSeparator)
{
    // Written as negated comparisons because every comparison with NaN is false; `amount < 0.0`
    // would let NaN through to the integer casts.
    if (!(amount >= 0.0) || !(amount < kLargestAmount)) {
        return std::string();  // negative, NaN, infinite or out of range
    }
    uint64_t whole = 0;
    std::string decimals;
    if (decimalSeparator != nullptr) {
        // Thousandths cut toward zero, rounded half up to hundredths: a stored
        // 0.28999... still gives 29 hundredths.
        uint64_t thousandths = static_cast<uint64_t>(amount * 1000.0);
        // Adding 10 before the division raises the hundredths by one: 289 becomes 299 and gives
        // 29, while 284 gives 28. The carry reaches the whole part too: 999 becomes 1009, which
        // gives 100 hundredths, or 1.00.
        if (thousandths % 10 >= 5) {
            thousandths += 10;
        }
        const uint64_t hundredths = thousandths / 10;
        whole = hundredths / 100;
        const unsigned cents = static_cast<unsigned>(hundredths % 100);
        decimals = decimalSeparator;
        // The two digits are written separately so that 5 cents come out as "05".
        decimals += static_cast<char>('0' + cents / 10);
        decimals += static_cast<char>('0' + cents % 10);
    } else {
        // Without a decimal separator the fraction is dropped, not rounded: 99.9 gives 99.
        whole = static_cast<uint64_t>(amount);
    }
    // Groups of three digits from the right; all but the leftmost keep their
    // leading zeros behind a separator.
    std::string digits = std::to_string(whole);
    const std::string separator = thousandsSeparator != nullptr ? thousandsSeparator : "";
    std::string text;
    // The leftmost group has one to three digits. 1234567 has seven, so "1" comes first and "234"
    // and "567" follow behind separators. A remainder of zero must count as three, or the text
    // would begin with a separator.
    const size_t leading = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    text.append(digits, 0, leading);
    for (size_t at = leading; at < digits.size(); at += 3) {
        text += separator;
        text.append(digits, at, 3);
    }
    return text + decimals;
}

// The third parameter is not used. For 1234.5 with "EUR" and "fr" the amount becomes "1 234,50",
// and the symbol follows after a blank.
std::string FormatPrice(double amount, const char* currencyCode, const char*, const char* languageCode)
{
    if (currencyCode == nullptr) {
        return std::string();
    }
    const CurrencyRow* row = FindCurrency(currencyCode);
    if (row == nullptr) {
        // An unknown currency shows its code as given in front of the amount, as in "XYZ 5.00".
        return std::string(currencyCode) + " " + FormatAmount(amount, ",", ".");
    }
    const char* thousands = row->thousands;
    const char* decimal = row->decimal;
    // The language matters for the euro only; a null or unlisted one keeps the row's separators.
    if (IsEuro(*row) && languageCode != nullptr) {
        for (const EuroSeparators& separators : kEuroSeparators) {
            if (StartsWithIgnoringCase(languageCode, separators.language)) {
                thousands = separators.thousands;
                decimal = separators.decimal;
                break;
            }
        }
    }
    const std::string amountText = FormatAmount(amount, thousands, decimal);
    switch (row->placement) {
    case Placement::kAmountOnly:
        return amountText;
    case Placement::kSymbolBefore:
        return row->symbol + amountText;
    case Placement::kSymbolBlankAmount:
        return std::string(row->symbol) + " " + amountText;
    case Placement::kAmountBlankSymbol:
        return amountText + " " + row->symbol;
    }
    return amountText;
}

// A null or unknown code gives an empty string, so here, unlike in FormatPrice, the code does not
// stand in for a symbol.
std::string GetCurrencySymbol(const char* currencyCode)
{
    if (currencyCode == nullptr) {
        return std::string();
    }
    const CurrencyRow* row = FindCurrency(currencyCode);
    return row != nullptr ? std::string(row->symbol) : std::string();
}

}  // namespace iap
