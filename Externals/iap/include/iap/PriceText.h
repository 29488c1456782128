#pragma once

#include <string>

namespace iap {

// Localised price texts (UTF-8) as a shop front of the currency shows them:
// its separators and its symbol in its usual place. A currency code matches
// by its first three letters in any case; EUR takes its separators from the
// language ("fr", "sv", "pt": "1 234,50"; "en": "1,234.50"; else
// "1.234,50"). The country code plays no part. No currency code gives "".
std::string FormatPrice(double amount, const char* currencyCode, const char* countryCode, const char* languageCode);

// The symbol of one of the 24 known currencies; "" for "UKN", any other code
// and no code.
std::string GetCurrencySymbol(const char* currencyCode);

// The amount with thousands grouped by the separator and, with a decimal
// separator, rounded to two decimals (without one, cut to whole units).
// Computed in 64 bits: a negative amount, NaN, an infinity or one too large
// for 64-bit thousandths gives "".
std::string FormatAmount(double amount, const char* thousandsSeparator, const char* decimalSeparator);

}  // namespace iap
