/*
 * Tests how ZipCentralDirectory opens an archive and walks its records under its two bounds,
 * Counted and Sized. ThreeEntries builds a small archive in memory, the tests alter single fields
 * of it, and WalkDirectory opens the result through a read callback and collects local header
 * offsets until Next stops. Fields to alter are located from the end record, which takes the last
 * 22 bytes because the archive has no comment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zkf/io/ZipCentralDirectory.h"

namespace zkf {
namespace {

using Bounds = ZipCentralDirectory::Bounds;
using Status = ZipCentralDirectory::Status;

void AppendLe16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value));
    out.push_back(static_cast<char>(value >> 8));
}

void AppendLe32(std::string& out, uint32_t value)
{
    AppendLe16(out, value & 0xFFFF);
    AppendLe16(out, value >> 16);
}

void Patch16(std::string& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<char>(value);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// A stored archive of three empty entries, without a comment.
std::string ThreeEntries()
{
    std::string local;
    std::string central;
    for (const std::string name : {"a.txt", "dir/b.txt", "c.txt"}) {
        AppendLe32(central, 0x02014B50);
        AppendLe16(central, 20);
        AppendLe16(central, 10);
        AppendLe16(central, 0);  // flags
        AppendLe16(central, 0);  // method
        AppendLe32(central, 0);  // time and date
        AppendLe32(central, 0);  // CRC-32
        AppendLe32(central, 0);
        AppendLe32(central, 0);
        AppendLe16(central, static_cast<uint32_t>(name.size()));
        // Zero lengths for the extra field and the comment let the next record follow the name
        // directly, 46 bytes plus the name after the start of this one.
        AppendLe16(central, 0);
        AppendLe16(central, 0);
        AppendLe16(central, 0);
        AppendLe16(central, 0);
        AppendLe32(central, 0);
        // Taken before this entry's local header is appended, so it is that header's offset: 0,
        // then 30 + 5 = 35, then 35 + 30 + 9 = 74.
        AppendLe32(central, static_cast<uint32_t>(local.size()));
        central += name;

        AppendLe32(local, 0x04034B50);
        AppendLe16(local, 10);
        AppendLe16(local, 0);
        AppendLe16(local, 0);
        AppendLe32(local, 0);
        AppendLe32(local, 0);
        AppendLe32(local, 0);
        AppendLe32(local, 0);
        AppendLe16(local, static_cast<uint32_t>(name.size()));
        AppendLe16(local, 0);
        local += name;
    }
    std::string end;
    AppendLe32(end, 0x06054B50);
    AppendLe32(end, 0);
    // The count on this disk lies at offset 8 of the end record, the total count at 10, the
    // directory size at 12 and its offset at 16. The tests patch these places.
    AppendLe16(end, 3);
    AppendLe16(end, 3);
    AppendLe32(end, static_cast<uint32_t>(central.size()));
    AppendLe32(end, static_cast<uint32_t>(local.size()));
    AppendLe16(end, 0);
    return local + central + end;
}

struct Walk {
    Status opened = Status::Ok;
    bool needsZip64 = false;
    std::vector<uint32_t> offsets;  // of the local headers, in directory order
    Status last = Status::Ok;       // what ended the walk
};

Walk WalkDirectory(const std::string& bytes, Bounds bounds)
{
    const auto readAt = [&bytes](uint64_t offset, void* buffer, uint32_t size) {
        // The size is compared with what remains after the offset, so a huge offset cannot wrap a
        // sum.
        if (offset > bytes.size() || bytes.size() - offset < size) {
            return false;
        }
        std::memcpy(buffer, bytes.data() + offset, size);
        return true;
    };
    ZipCentralDirectory directory;
    Walk walk;
    walk.opened = directory.Open(bytes.size(), readAt, bounds);
    walk.needsZip64 = directory.NeedsZip64();
    ZipCentralDirectory::Record record;
    // Runs even when Open failed; Next then gives End at once, so a failed open shows no records.
    while ((walk.last = directory.Next(record)) == Status::Ok) {
        walk.offsets.push_back(record.localHeaderOffset);
    }
    return walk;
}

// How far each reader trusts the end record: the engine lists what it
// counts, the framework takes what it can read.
TEST(ZipCentralDirectory, TheTwoBoundsTrustTheEndRecordAsFarAsTheirReadersNeed)
{
    const std::string good = ThreeEntries();
    const size_t end = good.size() - 22;
    struct Case {
        const char* what;
        std::string bytes;
        Bounds bounds;
        Status opened;
        size_t records;
        Status last;
    };
    // Counted wants the end record at the very end and goes by its count. Sized accepts bytes
    // after it and ignores the count, but needs the stored size to fit. A second record without
    // its signature is an error for Counted and a plain end for Sized.
    const Case cases[] = {
        {"whole archive, counted", good, Bounds::Counted, Status::Ok, 3, Status::End},
        {"whole archive, sized", good, Bounds::Sized, Status::Ok, 3, Status::End},
        {"bytes after the end record, counted", good + "junk", Bounds::Counted, Status::NoEndRecord, 0, Status::End},
        {"bytes after the end record, sized", good + "junk", Bounds::Sized, Status::Ok, 3, Status::End},
        {"count above the records, counted",
         [&] {
             std::string b = good;
             Patch16(b, end + 10, 5);
             return b;
         }(),
         Bounds::Counted, Status::Ok, 3, Status::FewerRecordsThanCount},
        {"count below the records, sized",
         [&] {
             std::string b = good;
             Patch16(b, end + 10, 1);
             return b;
         }(),
         Bounds::Sized, Status::Ok, 3, Status::End},
        {"stored size past the archive, counted",
         [&] {
             std::string b = good;
             // This is the upper half of the size field: the directory's 157 bytes, 0x9D, become
             // 0x7FFF009D.
             Patch16(b, end + 14, 0x7FFF);
             return b;
         }(),
         Bounds::Counted, Status::Ok, 3, Status::End},
        {"stored size past the archive, sized",
         [&] {
             std::string b = good;
             Patch16(b, end + 14, 0x7FFF);
             return b;
         }(),
         Bounds::Sized, Status::DirectoryOutside, 0, Status::End},
        {"second record unsigned, counted",
         [&] {
             std::string b = good;
             // The directory offset is 109, small enough for one char. Adding 46 and the 5 letters
             // of a.txt gives 160, the first byte of the second record's signature.
             b[static_cast<size_t>(good[end + 16]) + 46 + 5] = 'X';
             return b;
         }(),
         Bounds::Counted, Status::Ok, 1, Status::BadRecordSignature},
        {"second record unsigned, sized",
         [&] {
             std::string b = good;
             b[static_cast<size_t>(good[end + 16]) + 46 + 5] = 'X';
             return b;
         }(),
         Bounds::Sized, Status::Ok, 1, Status::End},
        {"shorter than an end record", good.substr(0, 21), Bounds::Sized, Status::TooShort, 0, Status::End},
    };
    for (const Case& c : cases) {
        const Walk walk = WalkDirectory(c.bytes, c.bounds);
        EXPECT_EQ(walk.opened, c.opened) << c.what;
        EXPECT_EQ(walk.offsets.size(), c.records) << c.what;
        EXPECT_EQ(walk.last, c.last) << c.what;
        EXPECT_FALSE(walk.needsZip64) << c.what;
    }
    EXPECT_EQ(WalkDirectory(good, Bounds::Counted).offsets, (std::vector<uint32_t>{0, 35, 74}));
}

TEST(ZipCentralDirectory, SaturatedFieldsAndAZip64LocatorMarkTheArchive)
{
    const std::string good = ThreeEntries();
    const size_t end = good.size() - 22;
    std::string locator;
    AppendLe32(locator, 0x07064B50);
    AppendLe32(locator, 0);
    AppendLe32(locator, static_cast<uint32_t>(end));
    AppendLe32(locator, 0);
    AppendLe32(locator, 1);
    // The locator stands directly before the end record and no zip64 end record is added, so the
    // locator alone must set the mark. The directory does not move, and the walk still finds its
    // three records.
    const std::string withLocator = good.substr(0, end) + locator + good.substr(end);
    // Fills one field at a time with ones: the two counts, the directory size and the directory
    // offset. A single full field is enough to set the mark, whatever Open returns.
    for (const auto& [at, width] :
         {std::pair{size_t{8}, 2}, std::pair{size_t{10}, 2}, std::pair{size_t{12}, 4}, std::pair{size_t{16}, 4}}) {
        std::string bytes = good;
        for (int i = 0; i < width; ++i) {
            bytes[end + at + static_cast<size_t>(i)] = '\xFF';
        }
        for (Bounds bounds : {Bounds::Counted, Bounds::Sized}) {
            EXPECT_TRUE(WalkDirectory(bytes, bounds).needsZip64) << "field at " << at;
        }
    }
    for (Bounds bounds : {Bounds::Counted, Bounds::Sized}) {
        const Walk walk = WalkDirectory(withLocator, bounds);
        EXPECT_TRUE(walk.needsZip64);
        EXPECT_EQ(walk.offsets.size(), 3u);
    }
}

}  // namespace
}  // namespace zkf
