#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tessel/io/IWriteFile.h"

namespace tesseltest {

// A write file that keeps every byte in memory and counts the calls made on
// it.
class VectorWriteFile : public tessel::io::IWriteFile {
public:
    tessel::s32 write(const void* buffer, tessel::u32 sizeToWrite) override
    {
        const auto* bytes = static_cast<const tessel::u8*>(buffer);
        data.insert(data.end(), bytes, bytes + sizeToWrite);
        ++writes;
        return static_cast<tessel::s32>(sizeToWrite);
    }
    void flush() override { ++flushes; }
    bool seek(tessel::s32, bool) override { return false; }
    tessel::s32 getPos() const override { return static_cast<tessel::s32>(data.size()); }
    const char* getFileName() const override { return "memory"; }
    const char* getFullPath() const override { return "memory"; }

    // The bytes read as UTF-16 little-endian units, each widened to one
    // character; a leading byte-order mark is kept.
    std::wstring units() const
    {
        std::wstring text;
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
        }
        return text;
    }

    std::vector<tessel::u8> data;
    int writes = 0;
    int flushes = 0;
};

// `text` as UTF-16 little-endian bytes, one unit per character (all below
// U+10000).
inline std::vector<tessel::u8> utf16le(const std::wstring& text)
{
    std::vector<tessel::u8> bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<tessel::u8>(c & 0xFF));
        bytes.push_back(static_cast<tessel::u8>((c >> 8) & 0xFF));
    }
    return bytes;
}

}  // namespace tesseltest
