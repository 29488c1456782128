// The save images' memory streams and the cloud save containers beside
// plain peers doing the same work.
// - Appends: 10^7 int32 values, and 10^5 short strings with their 16-bit
//   length, into a growable stream, against a std::vector<uint8_t> doing the
//   same appends (insert at the end).
// - Containers: one object of 1 MiB or 16 MiB saved (compress, CRC, cipher,
//   file write, sync and rotation) and loaded back (read, decipher, inflate,
//   CRC), against zlib's compress and uncompress of the same bytes alone.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "savegamelib/SaveGameManager.h"
#include "sociallib/CDynamicMemoryStream.h"

namespace bench_savegamelib {

namespace {

// At four bytes each, these values come to 40,000,000 bytes per iteration, so the buffer grows
// many times over from empty.
constexpr int32_t kValues = 10000000;
constexpr int32_t kStrings = 100000;
const std::string kText = "garage_slot_name";

void StreamAppendValuesOurs(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh stream for each iteration, so that growing from empty and freeing the buffer are
        // part of the measured time. Reusing one would time appends into memory that is already
        // there.
        sociallib::CDynamicMemoryStream stream;
        for (int32_t i = 0; i < kValues; ++i) {
            stream.WriteArray(&i, 1);
        }
        benchmark::DoNotOptimize(stream.GetBuffer());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(StreamAppendValuesOurs)->Unit(benchmark::kMillisecond);

void StreamAppendValuesVector(benchmark::State& state)
{
    for (auto _ : state) {
        // No reserve call: the vector has to pay for its reallocations as the growable stream
        // does, or the two would not be comparable.
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < kValues; ++i) {
            // Views the integer as its four bytes in the machine's own order, which a byte pointer
            // may do without breaking the aliasing rules.
            const auto* value = reinterpret_cast<const uint8_t*>(&i);
            bytes.insert(bytes.end(), value, value + sizeof(i));
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(StreamAppendValuesVector)->Unit(benchmark::kMillisecond);

void StreamAppendStringsOurs(benchmark::State& state)
{
    for (auto _ : state) {
        sociallib::CDynamicMemoryStream stream;
        for (int32_t i = 0; i < kStrings; ++i) {
            stream.WriteString(kText);
        }
        benchmark::DoNotOptimize(stream.GetBuffer());
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(StreamAppendStringsOurs)->Unit(benchmark::kMillisecond);

void StreamAppendStringsVector(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < kStrings; ++i) {
            // The cast would cut off lengths above 65535. The text here has 16 characters, so each
            // append adds 2 + 16 = 18 bytes, or 1,800,000 bytes per iteration.
            const uint16_t length = static_cast<uint16_t>(kText.size());
            const auto* prefix = reinterpret_cast<const uint8_t*>(&length);
            bytes.insert(bytes.end(), prefix, prefix + sizeof(length));
            bytes.insert(bytes.end(), kText.begin(), kText.end());
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}
BENCHMARK(StreamAppendStringsVector)->Unit(benchmark::kMillisecond);

// Save-like bytes: records of counters and names, compressible as saves are.
std::vector<uint8_t> SaveLikeBytes(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // A fixed seed makes the bytes the same on each run, so the container and the zlib peer
    // compress identical input.
    uint32_t seed = 12345;
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Each 16-byte record is eight copies of one letter, then eight pseudo-random bytes. Bytes
        // 16 to 23 are 'b', and record 26 starts over at 'a'. The seed advances on the letter
        // bytes too, and its unsigned overflow simply wraps.
        bytes[i] = (i % 16 < 8) ? static_cast<uint8_t>('a' + (i / 16) % 26) : static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

std::string BenchFolder()
{
    const char* folder = std::getenv("TMPDIR");
    // Falls back to /tmp only when the variable is unset; one that is set but empty is returned as
    // an empty string.
    return folder != nullptr ? folder : "/tmp";
}

void ContainerSaveLoadOurs(benchmark::State& state)
{
    const std::vector<uint8_t> object = SaveLikeBytes(static_cast<size_t>(state.range(0)));
    savegamelib::SaveGameManager* manager = savegamelib::SaveGameManager::GetInstance();
    manager->SetDirectory(BenchFolder());
    const char* name = "bench_savegamelib.lsf";
    for (auto _ : state) {
        manager->BeginSave(name);
        manager->SaveObject(object.data(), static_cast<uint32_t>(object.size()));
        manager->EndSave("", false, nullptr, nullptr);
        manager->BeginLoad(name);
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        // Compares the return code and the size, not the contents. Reporting the error does not
        // leave the loop body, so the load is still ended and the buffer still freed.
        if (manager->LoadObject(&bytes, &size) != 0 || size != object.size()) {
            state.SkipWithError("the container did not read back");
        }
        manager->EndLoad();
        // The caller owns the loaded buffer. The pointer starts as null in each pass, so freeing
        // it is harmless if the load handed nothing out.
        std::free(bytes);
    }
    const std::string folder = BenchFolder();
    // Removes both the container and the backup that saving leaves beside it, outside the timed
    // loop. A file that is not there only makes the call return an error.
    std::remove((folder + "/" + name).c_str());
    std::remove((folder + "/backupSaveFile.dat").c_str());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ContainerSaveLoadOurs)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void ContainerSaveLoadZlib(benchmark::State& state)
{
    const std::vector<uint8_t> object = SaveLikeBytes(static_cast<size_t>(state.range(0)));
    // Sized for zlib's worst case, since data that does not compress comes out slightly larger
    // than it went in.
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(object.size())));
    std::vector<uint8_t> unpacked(object.size());
    for (auto _ : state) {
        // The size goes in as the capacity and comes out as the length written, so it must be
        // reset on each pass. Otherwise the next call would be offered only the previous
        // compressed length.
        uLongf packedSize = packed.size();
        compress(packed.data(), &packedSize, object.data(), static_cast<uLong>(object.size()));
        uLongf unpackedSize = unpacked.size();
        if (uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize) != Z_OK) {
            state.SkipWithError("zlib did not inflate");
        }
        benchmark::DoNotOptimize(unpacked.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ContainerSaveLoadZlib)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_savegamelib
