#pragma once

#include <cstdint>
#include <string>

#include "oi/OfflineFields.h"

namespace zkwebtools {
class JsonReader;
}  // namespace zkwebtools

namespace oi {

// The promotion of the offline catalogue: when it ends and what it says.
class PromotionOI {
public:
    PromotionOI() = default;
    PromotionOI(const PromotionOI&) = default;
    PromotionOI& operator=(const PromotionOI&) = default;

    // Parses without looking at the parse result (after a syntax error the
    // reader keeps what the JSON library had built), then Parse.
    virtual int32_t ParseText(const std::string& text);
    // The document's "promotion" object: 0x8000100a when there is none;
    // "end_date" and "description" are taken when they read, left as they
    // were otherwise.
    virtual int32_t Parse(const zkwebtools::JsonReader& reader);
    virtual ~PromotionOI();

    void Clear();

    OfflineText m_endDate;
    OfflineText m_description;
};

}  // namespace oi
