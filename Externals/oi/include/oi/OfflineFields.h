#pragma once

#include <cstdint>
#include <string>

#include "zkwebtools/ValidatedFields.h"

namespace oi {

// The field kinds of the offline catalogue. Quantities and prices share the
// truncating check: a price of 0.5 reads but is not valid (and is not
// dumped), while the read itself refuses only negative prices.
using OfflineText = zkwebtools::RequiredField<std::string, zkwebtools::NonEmptyCheck>;
using OfflineCount = zkwebtools::RequiredField<int32_t, zkwebtools::PositiveCheck>;
using OfflineOptionalCount = zkwebtools::OptionalField<int32_t, zkwebtools::PositiveCheck>;
using OfflinePrice = zkwebtools::RequiredField<double, zkwebtools::PositiveCheck>;

// Codes of the catalogue beyond the web library's own.
// The document has no usable "prices" member.
constexpr int32_t kResultNoItems = static_cast<int32_t>(0x80000000u);
// The document has no usable "promotion" member.
constexpr int32_t kResultNoPromotion = static_cast<int32_t>(0x8000100au);

}  // namespace oi
