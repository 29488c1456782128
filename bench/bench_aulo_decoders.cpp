// The audio engine's decoders, each reported in times real time (seconds of
// sound decoded per second) beside a peer doing the same work plainly: the
// Vorbis and Musepack cursors beside stb_vorbis and libmpcdec called directly
// on the same bytes in memory (the cursors should add little more than a
// copy), and the MS and IMA ADPCM cursors beside a plain read of 16-bit PCM of
// the same length through the WAV cursor. The sounds are the test fixtures.

#include <benchmark/benchmark.h>
#include <mpc/mpcdec.h>
// Debian's header also holds the implementation; the packaged library has it.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/decoder/DecoderStbVorbis.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace bench_aulo_decoders {

namespace {

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(AULO_DECODER_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ReportRealTime(benchmark::State& state, double seconds)
{
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Decodes a whole file through a fresh cursor per pass, as an emitter does.
void DecodeThroughCursor(benchmark::State& state, const char* name, aulo::DecoderInterface* (*factory)(void*))
{
    const std::string bytes = Fixture(name);
    aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{bytes.data(), static_cast<int32_t>(bytes.size())});
    aulo::DecoderInterface* decoder = factory(nullptr);
    std::vector<char> buffer(8192);
    double seconds = 0;
    for (auto _ : state) {
        aulo::StreamCursorInterface* streamCursor = stream.CreateNewCursor();
        aulo::DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
        const aulo::TrackParams format = cursor->GetFormat();
        seconds = format.sampleRate > 0 ? double(format.frames) / format.sampleRate : 0;
        while (cursor->HasData() && cursor->Decode(buffer.data(), int32_t(buffer.size())) > 0) {}
        benchmark::DoNotOptimize(buffer.data());
        decoder->DestroyCursor(cursor);
        stream.DestroyCursor(streamCursor);
    }
    aulo::Delete(decoder);
    ReportRealTime(state, seconds);
}

void BM_VorbisCursor(benchmark::State& state)
{
    DecodeThroughCursor(state, "sweep22s.ogg", aulo::DecoderStbVorbisFactory);
}
BENCHMARK(BM_VorbisCursor);

void BM_VorbisDirect(benchmark::State& state)
{
    const std::string bytes = Fixture("sweep22s.ogg");
    std::vector<short> buffer(4096);
    double seconds = 0;
    for (auto _ : state) {
        int error = 0;
        stb_vorbis* vorbis = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                    int(bytes.size()), &error, nullptr);
        const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
        seconds = double(stb_vorbis_stream_length_in_samples(vorbis)) / info.sample_rate;
        while (stb_vorbis_get_samples_short_interleaved(vorbis, info.channels, buffer.data(), int(buffer.size())) > 0) {
        }
        benchmark::DoNotOptimize(buffer.data());
        stb_vorbis_close(vorbis);
    }
    ReportRealTime(state, seconds);
}
BENCHMARK(BM_VorbisDirect);

void BM_MusepackCursor(benchmark::State& state)
{
    DecodeThroughCursor(state, "sweep44s.mpc", aulo::DecoderMPC8Factory);
}
BENCHMARK(BM_MusepackCursor);

// libmpcdec over the bytes in memory, with its samples converted the same way.
struct MemoryReader {
    const std::string* bytes;
    mpc_int32_t position = 0;
};

mpc_int32_t PeerRead(mpc_reader* reader, void* buffer, mpc_int32_t size)
{
    auto* memory = static_cast<MemoryReader*>(reader->data);
    const mpc_int32_t left = mpc_int32_t(memory->bytes->size()) - memory->position;
    const mpc_int32_t n = size < left ? size : left;
    std::memcpy(buffer, memory->bytes->data() + memory->position, size_t(n));
    memory->position += n;
    return n;
}

mpc_bool_t PeerSeek(mpc_reader* reader, mpc_int32_t offset)
{
    auto* memory = static_cast<MemoryReader*>(reader->data);
    if (offset < 0 || offset > mpc_int32_t(memory->bytes->size())) {
        return MPC_FALSE;
    }
    memory->position = offset;
    return MPC_TRUE;
}

mpc_int32_t PeerTell(mpc_reader* reader)
{
    return static_cast<MemoryReader*>(reader->data)->position;
}

mpc_int32_t PeerSize(mpc_reader* reader)
{
    return mpc_int32_t(static_cast<MemoryReader*>(reader->data)->bytes->size());
}

mpc_bool_t PeerCanSeek(mpc_reader*)
{
    return MPC_TRUE;
}

void BM_MusepackDirect(benchmark::State& state)
{
    const std::string bytes = Fixture("sweep44s.mpc");
    std::vector<float> samples(MPC_DECODER_BUFFER_LENGTH);
    std::vector<int16_t> out(MPC_DECODER_BUFFER_LENGTH);
    double seconds = 0;
    for (auto _ : state) {
        MemoryReader memory{&bytes};
        mpc_reader reader = {PeerRead, PeerSeek, PeerTell, PeerSize, PeerCanSeek, &memory};
        mpc_demux* demux = mpc_demux_init(&reader);
        mpc_streaminfo info;
        mpc_demux_get_info(demux, &info);
        seconds = double(mpc_streaminfo_get_length_samples(&info)) / info.sample_freq;
        for (;;) {
            mpc_frame_info frame = {};
            frame.buffer = samples.data();
            if (mpc_demux_decode(demux, &frame) != MPC_STATUS_OK || frame.bits == -1) {
                break;
            }
            for (size_t i = 0; i < frame.samples * info.channels; ++i) {
                out[i] = aulo::FloatToPCM16(samples[i]);
            }
            benchmark::DoNotOptimize(out.data());
        }
        mpc_demux_exit(demux);
    }
    ReportRealTime(state, seconds);
}
BENCHMARK(BM_MusepackDirect);

void BM_WavMsAdpcm(benchmark::State& state)
{
    DecodeThroughCursor(state, "sweep22s.ms.wav", aulo::DecoderMSWavFactory);
}
BENCHMARK(BM_WavMsAdpcm);

void BM_WavImaAdpcm(benchmark::State& state)
{
    DecodeThroughCursor(state, "sweep22s.ima.wav", aulo::DecoderMSWavFactory);
}
BENCHMARK(BM_WavImaAdpcm);

// The peer of the ADPCM cursors: the same sound as plain 16-bit PCM.
void BM_WavPcm(benchmark::State& state)
{
    DecodeThroughCursor(state, "sweep22s.wav", aulo::DecoderMSWavFactory);
}
BENCHMARK(BM_WavPcm);

}  // namespace

}  // namespace bench_aulo_decoders
