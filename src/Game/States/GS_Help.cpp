#include "Game/States/GS_Help.h"

#include <cinttypes>

#include "ZKLegacy/Commons.h"

GS_Help::GS_Help(const char* messageKey, int32_t mode, int32_t flag)
    : m_messageKey(messageKey ? messageKey : ""), m_mode(mode), m_flag(flag)
{
    ZKLegacy::Api::debug_out("GS_Help %s %" PRId32 " %" PRId32, m_messageKey.c_str(), m_mode, m_flag);
}

void GS_Help::Update(int64_t /*dt*/) {}

void GS_Help::Render() {}
