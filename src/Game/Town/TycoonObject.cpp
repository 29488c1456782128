#include "Game/Town/TycoonObject.h"

#include <cinttypes>

#include "ZKLegacy/Commons.h"

void TycoonObject::StartUpgrade()
{
    ++m_level;
    m_underConstruction = true;
    ZKLegacy::Api::debug_out("TycoonObject::StartUpgrade %s %" PRId32, m_templateName.c_str(), m_level);
}

void TycoonObject::FinishConstructionNow()
{
    m_underConstruction = false;
    ZKLegacy::Api::debug_out("TycoonObject::FinishConstructionNow %s %" PRId32, m_templateName.c_str(), m_level);
}
