// The HTTP client library's digests and Base64 beside OpenSSL doing the same
// work on the same 1 MiB buffer: SHA-256 and MD5 against the EVP digests,
// Base64 encoding and decoding against EVP_EncodeBlock and EVP_DecodeBlock.
// Bytes per second count the raw bytes on both sides.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zkwebtools/Base64.h"
#include "zkwebtools/Md5.h"
#include "zkwebtools/Sha256.h"

namespace bench_zkwebtools {

namespace {

// 1,048,576 bytes are 349,525 groups of three and one byte over, so the Base64 text has 349,526
// groups of four characters, 1,398,104 in all, ending in two padding characters.
constexpr size_t kBytes = 1 << 20;

// Filled on the first call and shared from then on. The fixed seed gives the same bytes in every
// run, which keeps results comparable.
const std::vector<uint8_t>& Input()
{
    static const std::vector<uint8_t> input = [] {
        std::vector<uint8_t> bytes(kBytes);
        std::mt19937 random(7);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(random());
        }
        return bytes;
    }();
    return input;
}

// Both decoders read this one text, made by the library's encoder, so they work on identical
// input.
const std::string& Encoded()
{
    static const std::string text = [] {
        std::string out;
        zkwebtools::Base64Encode(Input().data(), Input().size(), out);
        return out;
    }();
    return text;
}

void Sha256Ours(benchmark::State& state)
{
    // Two hex digits for each of the 32 digest bytes, which leaves no room for a terminator: the
    // array is not a C string.
    char hex[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(zkwebtools::Sha256Hex(Input().data(), Input().size(), hex));
        // Makes the compiler assume the buffer is read here, so the writes into it cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void Md5Ours(benchmark::State& state)
{
    char hex[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(zkwebtools::Md5Hex(Input().data(), Input().size(), hex));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

// Shared by both OpenSSL digests; md selects the algorithm. The result stays in raw bytes, while
// the library's functions also format hex, a tiny cost next to hashing 1 MiB.
void DigestPeer(benchmark::State& state, const EVP_MD* md)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_Digest(Input().data(), Input().size(), digest, &length, md, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void Sha256Peer(benchmark::State& state)
{
    DigestPeer(state, EVP_sha256());
}

void Md5Peer(benchmark::State& state)
{
    DigestPeer(state, EVP_md5());
}

void Base64EncodeOurs(benchmark::State& state)
{
    std::string out;
    for (auto _ : state) {
        // Emptying the string normally keeps its capacity, so growth is paid for in the first
        // iteration only.
        out.clear();
        benchmark::DoNotOptimize(zkwebtools::Base64Encode(Input().data(), Input().size(), out));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void Base64EncodePeer(benchmark::State& state)
{
    // EVP_EncodeBlock writes a terminating zero after the text, hence the extra byte.
    std::vector<unsigned char> out(Encoded().size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), Input().data(), static_cast<int>(Input().size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void Base64DecodeOurs(benchmark::State& state)
{
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            zkwebtools::Base64Decode(Encoded().data(), Encoded().size(), out.data(), out.size(), false));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

void Base64DecodePeer(benchmark::State& state)
{
    // EVP_DecodeBlock turns padding into zero bytes instead of dropping it: 349,526 groups give
    // 1,048,578 bytes, two more than the input had. A buffer of kBytes would be overrun.
    std::vector<unsigned char> out(kBytes + 3);
    const auto* text = reinterpret_cast<const unsigned char*>(Encoded().data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text, static_cast<int>(Encoded().size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}

}  // namespace

// Benchmarks run in the order of registration, so each peer is reported right below its
// counterpart.
BENCHMARK(Sha256Ours);
BENCHMARK(Sha256Peer);
BENCHMARK(Md5Ours);
BENCHMARK(Md5Peer);
BENCHMARK(Base64EncodeOurs);
BENCHMARK(Base64EncodePeer);
BENCHMARK(Base64DecodeOurs);
BENCHMARK(Base64DecodePeer);

}  // namespace bench_zkwebtools
