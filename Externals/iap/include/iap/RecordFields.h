#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "zkwebtools/JsonVariant.h"
#include "zkwebtools/ValidatedFields.h"

namespace iap {

// The field kinds of the purchase records. Prices compare as reals (0.5 is
// a price), unlike the truncating check of quantities.
using RequiredText = zkwebtools::RequiredField<std::string, zkwebtools::NonEmptyCheck>;
using OptionalText = zkwebtools::OptionalField<std::string, zkwebtools::NonEmptyCheck>;
using RequiredCount = zkwebtools::RequiredField<int32_t, zkwebtools::PositiveCheck>;
using OptionalCount = zkwebtools::OptionalField<int32_t, zkwebtools::PositiveCheck>;
using RequiredPrice = zkwebtools::RequiredField<double, zkwebtools::PositiveRealCheck>;
using OptionalPrice = zkwebtools::OptionalField<double, zkwebtools::PositiveRealCheck>;

// Members a record does not read itself, by name, each as a value of its
// JSON kind (objects and arrays as their text). A null member cannot be
// kept this way: reading one fails.
using ExtendedFieldMap = std::map<std::string, zkwebtools::JsonVariant>;

}  // namespace iap
