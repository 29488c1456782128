#include "oi/PromotionOI.h"

#include "zkwebtools/JsonReader.h"

namespace oi {

PromotionOI::~PromotionOI() = default;

int32_t PromotionOI::ParseText(const std::string& text)
{
    const zkwebtools::JsonReader reader(text);
    return Parse(reader);
}

int32_t PromotionOI::Parse(const zkwebtools::JsonReader& reader)
{
    using zkwebtools::JsonReader;
    const JsonReader promotion = reader.GetMember("promotion");
    if (!promotion.IsNotNull()) {
        return kResultNoPromotion;
    }
    // Both members are optional in practice: what does not read leaves the
    // field as it was.
    promotion >> JsonReader::ByName<OfflineText>("end_date", m_endDate);
    promotion >> JsonReader::ByName<OfflineText>("description", m_description);
    return zkwebtools::kResultOk;
}

void PromotionOI::Clear()
{
    m_endDate.Reset();
    m_description.Reset();
}

}  // namespace oi
