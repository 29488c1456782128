/*
 * Runs the tool through the shell and decodes little-endian 32-bit values from the byte strings
 * its tests read back.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "zktest/RunProgram.h"

// Runs the tool as a user would; its messages come back with its output.
inline zktest::CommandOutcome Mkdata(const std::string& arguments)
{
    return zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' " + arguments + " 2>&1");
}

inline std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

inline int32_t IntAt(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    // The highest byte is taken first, so 02 01 00 00 gives 258; at() throws when the word runs
    // past the end.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + static_cast<size_t>(i)));
    }
    return static_cast<int32_t>(value);
}

inline float FloatAt(const std::string& bytes, size_t offset)
{
    const int32_t bits = IntAt(bytes, offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
