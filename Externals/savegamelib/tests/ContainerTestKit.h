#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AdapterStandIn.h"
#include "savegamelib/SaveGameManager.h"
#include "tolmar/Tolmar.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/Xxtea.h"

namespace savegamelib::test {

inline bool FileThere(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t{bytes[offset]} | (uint32_t{bytes[offset + 1]} << 8) | (uint32_t{bytes[offset + 2]} << 16) |
           (uint32_t{bytes[offset + 3]} << 24);
}

// Overwrites one field in place, as `dd conv=notrunc` would.
inline void PatchWord(const std::string& path, size_t offset, uint32_t value)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    for (size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    WriteFileBytes(path, bytes);
}

// One object of a container as read by a reader that knows only the
// layout, zlib and the cipher.
struct LaidOutObject {
    uint32_t size = 0;
    uint32_t sealed = 0;
    uint32_t block = 0;
    std::vector<uint8_t> plain;  // the deciphered block
    std::string text;            // the inflated object
    bool crcMatches = false;
};

// Reads a container independently of the library; false when its layout
// does not hold (fields past the end, a block not a multiple of 4, a count
// that is not the number of objects, a zlib stream that does not inflate).
inline bool ReadLaidOut(const std::vector<uint8_t>& bytes, const uint32_t key[4], std::vector<LaidOutObject>& objects)
{
    if (bytes.size() < 4) {
        return false;
    }
    const size_t end = bytes.size() - 4;
    size_t offset = 0;
    while (offset < end) {
        if (end - offset < 12) {
            return false;
        }
        LaidOutObject object;
        object.size = WordAt(bytes, offset);
        object.sealed = WordAt(bytes, offset + 4);
        object.block = WordAt(bytes, offset + 8);
        if (object.block % 4 != 0 || object.block > end - offset - 12 || object.sealed > object.block ||
            object.sealed < 4 || (object.sealed + 3) / 4 * 4 != object.block) {
            return false;
        }
        object.plain.assign(bytes.begin() + static_cast<long>(offset + 12),
                            bytes.begin() + static_cast<long>(offset + 12 + object.block));
        zkwebtools::XxteaDecrypt(object.plain.data(), object.block, object.plain.data(), object.block, key);
        std::string text(object.size + 1u, '\0');
        uLongf length = object.size;
        if (uncompress(reinterpret_cast<Bytef*>(text.data()), &length, object.plain.data(), object.sealed - 4) !=
                Z_OK ||
            length != object.size) {
            return false;
        }
        text.resize(object.size);
        object.text = text;
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
        object.crcMatches = crc == WordAt(object.plain, object.sealed - 4);
        objects.push_back(std::move(object));
        offset += 12 + objects.back().block;
    }
    return WordAt(bytes, end) == objects.size();
}

// The manager over a folder of its own, with a device key fixed by one
// stand-in network interface; the manager and the client start afresh for
// each case.
class ContainerTest : public testing::Test {
protected:
    void SetUp() override
    {
        tolmar::test::AdapterStandIn::interfaces = {
            {"eth0", zkwebtools::AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
        tolmar::Tolmar::RefreshClientRecord(tolmar::Tolmar::GetInstance());
        tolmar::Tolmar::GetInstance()->GetClientRecord(deviceKey);
        manager = SaveGameManager::GetInstance();
        manager->SetDirectory(folder.Path());
    }
    void TearDown() override
    {
        SaveGameManager::SetRotationHook(nullptr);
        SaveGameManager::ResetForTesting();
        tolmar::Tolmar::Shutdown();
    }

    // Saves the texts as one container; the first failing call's code.
    int32_t SaveTexts(const char* target, const std::vector<std::string>& texts)
    {
        int32_t result = manager->BeginSave(target);
        for (const std::string& text : texts) {
            if (result == 0) {
                result = manager->SaveObject(text.data(), static_cast<uint32_t>(text.size()));
            }
        }
        return result != 0 ? result : manager->EndSave("", false, nullptr, nullptr);
    }
    // Loads `reads` objects; the texts read and each call's code in turn
    // (BeginLoad's, every LoadObject's, EndLoad's).
    std::vector<int32_t> LoadTexts(const char* target, int reads, std::vector<std::string>& texts)
    {
        std::vector<int32_t> codes{manager->BeginLoad(target)};
        if (codes[0] != 0) {
            return codes;
        }
        for (int i = 0; i < reads; ++i) {
            uint8_t* bytes = nullptr;
            uint32_t size = 0;
            codes.push_back(manager->LoadObject(&bytes, &size));
            if (codes.back() == 0) {
                texts.emplace_back(reinterpret_cast<char*>(bytes), size);
            } else {
                EXPECT_EQ(bytes, nullptr);
                EXPECT_EQ(size, 0u);
            }
            std::free(bytes);
        }
        codes.push_back(manager->EndLoad());
        return codes;
    }
    std::vector<LaidOutObject> LaidOut(const std::string& name)
    {
        std::vector<LaidOutObject> objects;
        EXPECT_TRUE(ReadLaidOut(ReadFileBytes(folder / name), deviceKey.numbers.data(), objects)) << name;
        return objects;
    }

    zktest::TempFolder folder{"savegamelib"};
    zktest::ScopedEnv homeVariable{"HOME", folder.Path().c_str()};
    tolmar::test::AdapterStandIn adapters;
    tolmar::ClientRecord deviceKey;
    SaveGameManager* manager = nullptr;
};

}  // namespace savegamelib::test
