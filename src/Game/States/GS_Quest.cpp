#include "Game/States/GS_Quest.h"

#include <cinttypes>

#include "Game/Quests/QuestEntry.h"
#include "ZKLegacy/Commons.h"

GS_Quest::GS_Quest(QuestEntry* entry, int32_t mode) : m_entry(entry), m_mode(mode)
{
    ZKLegacy::Api::debug_out("GS_Quest %s %" PRId32, entry ? entry->name.c_str() : "", mode);
}

void GS_Quest::Update(int64_t /*dt*/) {}

void GS_Quest::Render() {}
