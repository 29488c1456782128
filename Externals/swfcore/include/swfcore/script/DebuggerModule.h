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

    static bool isActive() { return false; }
    static void pushFrame(const char* /*callName*/, as_3_function* /*function*/, Array<ASValue>* /*registers*/) {}
    static void popFrame() {}
    static void setRegisterName(int32_t /*registerNumber*/, const String& /*name*/) {}
    static void setFrameLine(int32_t /*line*/) {}
    static void setFrameFile(const String& /*file*/) {}
    // After every debugline, with the Player's debugger record.
    static void onLine(PlayerDebugger& /*record*/) {}
};

}  // namespace swfcore
