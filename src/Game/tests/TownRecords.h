#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

// Map records written by hand, byte by byte, to check the game's reader and
// writer against: little-endian, packed, 116 bytes and an optional 64-bit
// extra.
namespace townrecords {

// A record's fields; the setters chain, so that a test names only those
// it cares about.
struct Record {
    explicit Record(std::string templateName) : name(std::move(templateName)) {}
    Record& X(float value)
    {
        x = value;
        return *this;
    }
    Record& Z(float value)
    {
        z = value;
        return *this;
    }
    Record& Rotation(int32_t value)
    {
        rotation = value;
        return *this;
    }
    Record& Variant(int32_t value)
    {
        variant = value;
        return *this;
    }
    Record& Flags(uint32_t value)
    {
        flags = value;
        return *this;
    }
    Record& Level(int32_t value)
    {
        level = value;
        return *this;
    }
    Record& ProductionTime(int64_t value)
    {
        productionTime = value;
        return *this;
    }
    Record& Extra(int64_t value)
    {
        extra = value;
        return *this;
    }

    std::string name;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t rotation = 0;
    int32_t group = 0;
    int32_t variant = -1;
    uint32_t flags = 0;
    int32_t reserved = 0;
    int32_t level = 0;
    int64_t constructionStart = 0;
    int64_t productionTime = 0;
    // Decorations and props.
    std::optional<int64_t> extra;
};

inline void PutBytes(std::string& out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

inline void PutFloat(std::string& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PutBytes(out, bits, 4);
}

// The name field is `name` padded with zeros to 64 bytes (a longer name is
// written as it is, for the damaged cases).
inline std::string Bytes(const Record& r)
{
    std::string out = r.name;
    if (out.size() < 64) {
        out.resize(64, '\0');
    }
    PutFloat(out, r.x);
    PutFloat(out, r.y);
    PutFloat(out, r.z);
    PutBytes(out, static_cast<uint32_t>(r.rotation), 4);
    PutBytes(out, static_cast<uint32_t>(r.group), 4);
    PutBytes(out, static_cast<uint32_t>(r.variant), 4);
    PutBytes(out, r.flags, 4);
    PutBytes(out, static_cast<uint32_t>(r.reserved), 4);
    PutBytes(out, static_cast<uint32_t>(r.level), 4);
    PutBytes(out, static_cast<uint64_t>(r.constructionStart), 8);
    PutBytes(out, static_cast<uint64_t>(r.productionTime), 8);
    if (r.extra) {
        PutBytes(out, static_cast<uint64_t>(*r.extra), 8);
    }
    return out;
}

// The block header: version and count.
inline std::string Header(uint16_t version, int32_t count)
{
    std::string out;
    PutBytes(out, version, 2);
    PutBytes(out, static_cast<uint32_t>(count), 4);
    return out;
}

}  // namespace townrecords
