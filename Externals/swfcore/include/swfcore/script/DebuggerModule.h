#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

class ASValue;
class PlayerDebugger;
class String;
class as_3_function;

// What the bytecode interpreter tells the player's debugger module: a record
// of every running call (its file, line and register names) and each
// source line reached, for the desktop debugger tool's call stack,
// breakpoints and stepping. Until a debugger can be connected the module is
// never active and every hook does nothing; the interpreter calls them at
// the points where a debugger will listen.
class DebuggerModule {
public:
    // Only numbers below this get a register name.
    static constexpr int32_t kNamedRegisters = 32;

    // The module's name with the framework debugger.
    static constexpr const char* kName = "SWFCORE";

    // Made by library setup before the render handler, destroyed after the
    // name tables at shutdown; destroying it lets go of every registered
    // record.
    static void create() { sExists = true; }
    static void destroy();
    static bool exists() { return sExists; }

    // The players' records a tool can inspect, one entry per Player. Both
    // do nothing while the module does not exist.
    static void registerPlayer(PlayerDebugger& record);
    static void unregisterPlayer(PlayerDebugger& record);
    static int32_t getRegisteredCount();

    // The framework debugger's connection to the desktop tool, as the module
    // hears of it. A tool that leaves resumes every paused player.
    static void onConnect();
    static void onDisconnect();
    static bool isToolConnected() { return sToolConnected; }

    static bool isActive() { return false; }
    static void pushFrame(const char* /*callName*/, as_3_function* /*function*/, Array<ASValue>* /*registers*/) {}
    static void popFrame() {}
    static void setRegisterName(int32_t /*registerNumber*/, const String& /*name*/) {}
    static void setFrameLine(int32_t /*line*/) {}
    static void setFrameFile(const String& /*file*/) {}
    // After every debugline, with the Player's debugger record.
    static void onLine(PlayerDebugger& /*record*/) {}

private:
    static inline bool sExists = false;
    static inline bool sToolConnected = false;
};

}  // namespace swfcore
