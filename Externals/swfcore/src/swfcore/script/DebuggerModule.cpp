#include "swfcore/script/DebuggerModule.h"

#include <algorithm>
#include <vector>

#include "swfcore/script/PlayerDebugger.h"

namespace swfcore {

namespace {

// A plain vector: the table is process-wide and may be asked about after the
// player's unit heaps are gone (a Player destroyed after shutdown).
std::vector<PlayerDebugger*>& registered_debuggers()
{
    static std::vector<PlayerDebugger*> table;
    return table;
}

}  // namespace

void DebuggerModule::destroy()
{
    for (PlayerDebugger* record : registered_debuggers()) {
        record->setRegistered(false);
    }
    registered_debuggers().clear();
    sExists = false;
    sToolConnected = false;
}

void DebuggerModule::registerPlayer(PlayerDebugger& record)
{
    if (!sExists) {
        return;
    }
    std::vector<PlayerDebugger*>& table = registered_debuggers();
    if (std::find(table.begin(), table.end(), &record) == table.end()) {
        table.push_back(&record);
    }
    record.setRegistered(true);
}

void DebuggerModule::unregisterPlayer(PlayerDebugger& record)
{
    std::vector<PlayerDebugger*>& table = registered_debuggers();
    table.erase(std::remove(table.begin(), table.end(), &record), table.end());
    record.setRegistered(false);
}

int32_t DebuggerModule::getRegisteredCount()
{
    return int32_t(registered_debuggers().size());
}

void DebuggerModule::onConnect()
{
    sToolConnected = sExists;
}

void DebuggerModule::onDisconnect()
{
    sToolConnected = false;
    for (PlayerDebugger* record : registered_debuggers()) {
        record->setRunState(PlayerDebugger::RunState::Running);
    }
}

PlayerDebugger::~PlayerDebugger()
{
    if (mRegistered) {
        DebuggerModule::unregisterPlayer(*this);
    }
}

bool PlayerDebugger::isConnected() const
{
    return mRegistered && DebuggerModule::isToolConnected();
}

void PlayerDebugger::attach(Player* player)
{
    mPlayer = player;
    DebuggerModule::registerPlayer(*this);
}

}  // namespace swfcore
