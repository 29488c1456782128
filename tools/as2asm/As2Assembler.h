#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace as2asm {

// Assembles ActionScript 2 action records from text, one action a line:
//
//   ; a comment (also after an action)
//   loop:                         a label, addressed by jump, if, with and
//                                 the function definitions
//   push "text" 1.5 int:7 r:1     typed operands, see below
//   if loop                       signed 16-bit offset to the label
//   definefunction "f" a b -> fend
//   definefunction2 "g" 3 0x2A 1:n 0:m -> gend   registers, flags, params
//   with wend
//   .raw 96 05 00                 bytes as they stand, in hexadecimal
//
// Push operands: "text" (string, type 0), float:X (1), null (2), undefined
// (3), r:N (4), true / false / bool:N (5), a number with a point or
// exponent or double:X (6), an integer or int:N (7), c8:N (8), c16:N (9).
// A definition's body size is computed from its label unless `size=N`
// follows it. Every buffer ends with an End action unless the last line is
// one or `appendEnd` is off (a malformed buffer for the player's tests).
class As2Assembler {
public:
    // A source line (from 1) that wrote code, and the position of its first
    // byte in the output: where a debugger stops when it steps by lines.
    struct LineStart {
        int32_t line = 0;
        int32_t offset = 0;
    };

    bool appendEnd = true;

    // False with error() naming the line on a fault.
    bool assemble(const std::string& source, std::vector<uint8_t>& out);
    const std::string& error() const { return mError; }
    // The lines of the last assembly that wrote code, in order (the closing
    // End action added by the assembler belongs to no line).
    const std::vector<LineStart>& lineStarts() const { return mLineStarts; }

    // The body of a DoAction tag (12): the actions alone.
    static std::vector<uint8_t> doActionBody(const std::vector<uint8_t>& actions) { return actions; }
    // The body of a DoInitAction tag (59): the sprite id, then the actions.
    static std::vector<uint8_t> doInitActionBody(uint16_t spriteId, const std::vector<uint8_t>& actions);

private:
    std::string mError;
    std::vector<LineStart> mLineStarts;
};

// A movie's debug file (".swd", beside the movie): the "FWD" header and
// version, then records of 32-bit little-endian fields: a script (tag 0:
// module id, bitmap 0, name, source text), the offsets of its lines (tag 1:
// module id, line, SWF byte offset of the line's first action) and the
// movie's 16-byte debug id (tag 3).
class SwdWriter {
public:
    static constexpr uint8_t kVersion = 4;

    SwdWriter();
    void addScript(int32_t module, const std::string& name, const std::string& text);
    void addOffset(int32_t module, int32_t line, int32_t offset);
    void addDebugId(const std::vector<uint8_t>& id16);
    const std::vector<uint8_t>& bytes() const { return mBytes; }

private:
    void put32(int32_t value);
    std::vector<uint8_t> mBytes;
};

}  // namespace as2asm
