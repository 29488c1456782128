#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "zkf/debugger/Module.h"

namespace swfcore {

class ASValue;
class Player;
class PlayerDebugger;
class String;
class as_3_function;

// The counters of the player's drawing, process-wide: the render handler
// adds to them while it draws, the debugger module's frame step publishes
// and zeroes them.
struct RenderCounters {
    int32_t triangles = 0;
    int32_t lines = 0;
    int32_t drawCalls = 0;
    int32_t masks = 0;
};
RenderCounters& render_counters();

// The player's module "SWFCORE" of the framework debugger: the table of the
// running players a tool can inspect, the four render counters it publishes
// once per frame, and what the bytecode interpreter tells it (a record of
// every running call, its file, line and register names, and each source
// line reached) for the tool's call stack, breakpoints and stepping. One per
// process, made by library setup and registered with the debugger host;
// every call below is safe while it does not exist.
class DebuggerModule : public zkf::debugger::Module {
public:
    // Only numbers below this get a register name.
    static constexpr int32_t kNamedRegisters = 32;

    // The module's name with the framework debugger.
    static constexpr const char* kName = "SWFCORE";
    // Where the desktop tool's plug-in for this module lives.
    static constexpr const char* kPluginPath = "swfcore/tools/swf_debugger/dist/swfDebugger.jar";

    // Messages to the tool sent by the module itself.
    enum : int32_t {
        kPlayerListRequest = 20,  // from the tool: any player id
        kPlayerList = 8,          // to the tool: 0, count, ids
    };

    // Made by library setup before the render handler and registered with
    // the debugger host (created when needed); destroyed after the name
    // tables at shutdown, leaving the host first. Destroying it lets go of
    // every registered record. Making it twice keeps the first.
    static void create();
    static void destroy();
    static bool exists() { return sInstance != nullptr; }
    static DebuggerModule* getInstance() { return sInstance; }

    ~DebuggerModule() override;

    // The players' records a tool can inspect, one entry per Player; each
    // change re-sends the player list to a connected tool. Both do nothing
    // while the module does not exist.
    static void registerPlayer(PlayerDebugger& record);
    static void unregisterPlayer(PlayerDebugger& record);
    static int32_t getRegisteredCount();
    // A player's id on the wire: its id in the debugger's object table,
    // kept while the Player lives. 0 for null.
    static uint32_t getPlayerId(const Player* player);
    // The record registered under a player id; null for an unknown one.
    static PlayerDebugger* findPlayer(uint32_t id);
    // The registered record of the Player at that address, compared without
    // reaching through it (it may be gone); null when none.
    static PlayerDebugger* findRecord(const Player* player);
    // Message 8 to a connected tool: 0 in the player-id position, the count,
    // the ids in registration order.
    static void sendPlayerList();

    // The framework debugger's connection to the desktop tool, as the module
    // hears of it. A tool that leaves resumes every paused player and takes
    // its breakpoints with it.
    static void onConnect();
    static void onDisconnect();
    // A tool announced itself, or the host holds a tool's connection.
    static bool isToolConnected();

    // The frame step: publishes the render counters ("SWF.Triangles",
    // "SWF.Lines", "SWF.Masks", "SWF.DrawCalls") and zeroes them.
    void update();
    // One message of the tool: the player id first; the player list for
    // message 20, else the message goes to that player's record (an unknown
    // id is ignored).
    void onMessage(int32_t type, zkf::debugger::PacketReader& reader);

    void Update() override { update(); }
    void OnMessage(int32_t type, zkf::debugger::PacketReader& reader) override { onMessage(type, reader); }
    void OnConnect() override { onConnect(); }
    void OnDisconnect() override { onDisconnect(); }

    // The bytecode interpreter's hooks, forwarded to the running player's
    // record (nothing for a null player): every method body's frame, the
    // register names, file and line of its debug instructions, and each
    // debugline reached.
    static void pushFrame(Player* player, const char* callName, as_3_function* function, Array<ASValue>* registers);
    static void popFrame(Player* player);
    static void setRegisterName(Player* player, int32_t registerNumber, const String& name);
    static void setFrameLine(Player* player, int32_t line);
    static void setFrameFile(Player* player, const String& file);
    // After every debugline, with the Player's debugger record.
    static void onLine(PlayerDebugger& record);

private:
    DebuggerModule();

    static inline DebuggerModule* sInstance = nullptr;
    static inline bool sToolConnected = false;
};

// The names library setup knows them by.
inline void create_debugger_module()
{
    DebuggerModule::create();
}
inline void destroy_debugger_module()
{
    DebuggerModule::destroy();
}

}  // namespace swfcore
