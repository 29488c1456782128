// aulo_render [--env TYPE=V[,V...]] [--3d TYPE=V[,V...]] OUT.wav IN.wav GAIN [IN.wav GAIN ...]
// aulo_render [--env TYPE=V[,V...]] --play OUT.wav IN.wav[:gain=G,pos=X,Y,Z,pitch=P] ...
// Decodes each 16-bit WAV file through the audio engine's decoders, queues it
// on a driver source at GAIN (0..1) on the master bus and mixes 1024-frame
// blocks with no device until every source has run out; the blocks go to
// OUT.wav as 16-bit stereo at 44100 Hz.
//
// --play goes the whole way through the engine instead: each file is loaded
// as a data source and played by an emitter (placed in the world at pos, or
// unpositioned without it), and every block is one emitter tick followed by
// one FillBuffer, until no emitter plays.
//
// --env sets an environment parameter of the driver (types 2 and 3 take an
// integer, the others floats; with --play it goes through the engine, 4 to 6
// being the listener) and --3d a 3D parameter of every source, before the
// first block; both may be repeated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderInterface.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/DriverSourceInterface.h"
#include "aulo/engine/DriverSourceParam.h"
#include "aulo/engine/EmitterHandle.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/engine/TrackParams.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamInterface.h"

namespace {

// Mixes WAV files into one output file, block by block, each block being mixed when a loop here
// calls FillBuffer on RenderDriver. main parses the leading settings and then takes one of two
// ways. The plain way decodes whole files into Tracks, queues each on a driver source and mixes
// until none is playing; Play hands the driver to the engine and ticks the emitters before each
// block. Both collect the blocks in memory and pass them to WriteWav only when nothing has failed.
// Sources or emitter handles are released before the driver and the engine go.
constexpr int kBlockFrames = 1024;
constexpr int kRate = 44100;

// The mixer without a device: blocks are asked for by the loop below.
class RenderDriver : public aulo::DriverCallbackInterface {
public:
    void Init(const void* param) override
    {
        DriverCallbackInterface::Init(param);
        SetMixRate(kRate);
        // The cast keeps this from being an integer division, which would give 0; the result is
        // about 0.0232 s.
        SetBlockDuration(static_cast<float>(kBlockFrames) / kRate);
        mInitialized = true;
    }
    void Shutdown() override { mInitialized = false; }
};

struct Track {
    aulo::TrackParams format;
    // The whole decoded sound. main queues it by address and keeps the tracks until the sources
    // are destroyed.
    std::vector<char> pcm;
};

// Appends the samples to track->pcm in steps of up to 16384 bytes. False when a link of the stream
// and decoder chain is missing, the format has no channels or not one byte came out.
bool Decode(const char* name, Track* track)
{
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
    auto streamFactory = internal->GetStreamFactory(aulo::AuloEngine::kStreamCFile);
    auto decoderFactory = internal->GetDecoderFactory(aulo::AuloEngine::kDecoderMSWav);
    aulo::StreamInterface* stream = streamFactory ? streamFactory(const_cast<char*>(name)) : nullptr;
    aulo::StreamCursorInterface* streamCursor = stream ? stream->CreateNewCursor() : nullptr;
    aulo::DecoderInterface* decoder = decoderFactory ? decoderFactory(nullptr) : nullptr;
    aulo::DecoderCursorInterface* cursor = decoder && streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
    bool decoded = false;
    if (cursor && cursor->GetFormat().channels > 0) {
        track->format = cursor->GetFormat();
        std::vector<char> buffer(16384);
        while (cursor->HasData()) {
            const int32_t n = cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size()));
            if (n <= 0) {
                break;
            }
            track->pcm.insert(track->pcm.end(), buffer.begin(), buffer.begin() + n);
        }
        decoded = !track->pcm.empty();
    }
    if (decoder) {
        decoder->DestroyCursor(cursor);
        aulo::Delete(decoder);
    }
    if (stream) {
        stream->DestroyCursor(streamCursor);
        aulo::Delete(stream);
    }
    return decoded;
}

// Lowest byte first whatever the host's order: 44100 is 0xAC44, so four bytes give 44 AC 00 00.
// bytes must be at most 4, the width of value.
void PutLittle(std::vector<uint8_t>* out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out->push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Writes a 44-byte header and then the samples, which must be interleaved stereo at kRate because
// the header states those figures as constants.
bool WriteWav(const char* name, const std::vector<int16_t>& samples)
{
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> header;
    for (char c : std::string("RIFF")) {
        header.push_back(static_cast<uint8_t>(c));
    }
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the data. A single
    // block of 1024 stereo frames has 4096 data bytes, so 4132 is stored.
    PutLittle(&header, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) {
        header.push_back(static_cast<uint8_t>(c));
    }
    PutLittle(&header, 16, 4);
    PutLittle(&header, 1, 2);
    PutLittle(&header, 2, 2);
    PutLittle(&header, kRate, 4);
    PutLittle(&header, kRate * 4, 4);
    PutLittle(&header, 4, 2);
    PutLittle(&header, 16, 2);
    for (char c : std::string("data")) {
        header.push_back(static_cast<uint8_t>(c));
    }
    PutLittle(&header, dataBytes, 4);
    FILE* out = std::fopen(name, "wb");
    if (!out) {
        return false;
    }
    bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    for (int16_t sample : samples) {
        // Splitting the sample by hand keeps the file little-endian on any host.
        const uint8_t bytes[2] = {static_cast<uint8_t>(sample & 0xff), static_cast<uint8_t>((sample >> 8) & 0xff)};
        written = written && std::fwrite(bytes, 1, 2, out) == 2;
    }
    // fclose is called first so that the file is closed even after a failed write, and an error in
    // its own flush counts too.
    return std::fclose(out) == 0 && written;
}

// One --env or --3d setting: TYPE=V[,V...].
struct Setting {
    int type = -1;
    // Holds 1 to 6 numbers once ParseSetting has succeeded.
    std::vector<float> values;
};

// Reads the type with strtol, then one number per turn, each ended by a comma or the end of the
// text. "4=1,2,3" gives type 4 and three values; "4=1," fails, as no number follows the comma.
bool ParseSetting(const char* text, Setting* setting)
{
    char* end = nullptr;
    const long type = std::strtol(text, &end, 10);
    if (end == text || *end != '=' || type < 0 || type > 99) {
        return false;
    }
    setting->type = static_cast<int>(type);
    for (const char* at = end + 1;;) {
        const float value = std::strtof(at, &end);
        if (end == at) {
            return false;
        }
        setting->values.push_back(value);
        if (*end == '\0') {
            // ApplyEnvironment and main copy the values into arrays of 6 floats, so this limit
            // must not exceed their size.
            return setting->values.size() <= 6;
        }
        if (*end != ',') {
            return false;
        }
        at = end + 1;
    }
}

void ApplyEnvironment(aulo::DriverInterface& driver, const Setting& setting)
{
    if (setting.type == 2 || setting.type == 3) {
        // The driver gets the address of an int32_t for these types, and the fraction is dropped:
        // 2=1.9 passes 1.
        const auto value = static_cast<int32_t>(setting.values[0]);
        driver.SetDriverParameter(setting.type, &value);
        return;
    }
    // Zero-filled, so values that were not given reach the driver as 0.
    float values[6] = {};
    std::memcpy(values, setting.values.data(), setting.values.size() * sizeof(float));
    driver.SetDriverParameter(setting.type, values);
}

// One --play input: FILE[:gain=G,pos=X,Y,Z,pitch=P].
struct PlayInput {
    std::string name;
    aulo::EmitterParams params;
};

// Splits the text at its first colon, so a file name cannot hold one, and then reads key=value
// pairs into params. Keys left out keep the defaults of EmitterParams, apart from is3D, which is
// cleared first and set only by pos.
bool ParsePlayInput(const char* text, PlayInput* input)
{
    const char* colon = std::strchr(text, ':');
    input->name.assign(text, colon ? static_cast<size_t>(colon - text) : std::strlen(text));
    input->params.is3D = false;
    if (input->name.empty()) {
        return false;
    }
    // Here at stands on the separator before a key, the colon at first and a comma later. In
    // a.wav:gain=0.5,pos=1,2,3 the first turn ends on the comma after 0.5 and the second at the
    // end of the text.
    for (const char* at = colon; at && *at;) {
        ++at;
        const char* equals = std::strchr(at, '=');
        if (!equals) {
            return false;
        }
        const std::string key(at, static_cast<size_t>(equals - at));
        const int count = key == "pos" ? 3 : 1;
        float values[3] = {};
        char* end = const_cast<char*>(equals);
        for (int i = 0; i < count; ++i) {
            const char* start = end + 1;
            values[i] = std::strtof(start, &end);
            if (end == start || (*end != ',' && *end != '\0')) {
                return false;
            }
        }
        if (key == "gain") {
            input->params.gain = values[0];
        } else if (key == "pitch" && values[0] > 0.0f) {
            input->params.pitch = values[0];
        } else if (key == "pos") {
            input->params.is3D = true;
            std::memcpy(input->params.position, values, sizeof(values));
        } else {
            // An unknown key ends here, and so does a pitch of 0 or less, which its branch above
            // turns down.
            return false;
        }
        at = *end ? end : nullptr;
    }
    return true;
}

void ApplyToEngine(aulo::AuloEngine& engine, const Setting& setting)
{
    const std::vector<float>& v = setting.values;
    // Reads missing values as 0, so 4=1,2 puts the listener at 1, 2, 0.
    const auto at = [&v](size_t i) { return i < v.size() ? v[i] : 0.0f; };
    switch (setting.type) {
    case 2:
    case 3:
        engine.Set3DGeneralParameteri(setting.type, static_cast<int>(at(0)));
        break;
    case 4:
        engine.SetListenerPosition(at(0), at(1), at(2));
        break;
    case 5:
        engine.SetListenerVelocity(at(0), at(1), at(2));
        break;
    case 6:
        engine.SetListenerOrientation(at(0), at(1), at(2), at(3), at(4), at(5));
        break;
    default:
        engine.Set3DGeneralParameterf(setting.type, at(0));
        break;
    }
}

// Ten minutes of output at most, whatever the inputs do.
constexpr int kMaxPlayBlocks = 10 * 60 * kRate / kBlockFrames;

int Play(const std::vector<Setting>& environment, const char* output, int count, char** inputs)
{
    aulo::AuloEngine::SetManualTicks(true);
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    engine->Initialize();
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
    RenderDriver driver;
    driver.Init(nullptr);
    // The engine is given the address of a local object, so it is destroyed below before the
    // driver goes out of scope.
    internal->SetDriver(&driver);
    for (const Setting& setting : environment) {
        ApplyToEngine(*engine, setting);
    }
    std::vector<aulo::EmitterHandle> emitters;
    int status = 0;
    for (int i = 0; i < count && status == 0; ++i) {
        PlayInput input;
        if (!ParsePlayInput(inputs[i], &input)) {
            std::fprintf(stderr, "aulo_render: bad input %s\n", inputs[i]);
            status = 2;
            break;
        }
        aulo::DataSourceParams params;
        params.streamType = aulo::AuloEngine::kStreamCFile;
        params.streamArgument = const_cast<char*>(input.name.c_str());
        params.decoderType = aulo::AuloEngine::kDecoderMSWav;
        const aulo::DataHandle data = engine->LoadDataSource(params);
        const aulo::EmitterHandle emitter = engine->CreateEmitter(data, input.params);
        if (!emitter.IsValid()) {
            std::fprintf(stderr, "aulo_render: %s cannot be played\n", input.name.c_str());
            status = 1;
            break;
        }
        engine->Play(emitter);
        emitters.push_back(emitter);
    }
    std::vector<int16_t> mixed;
    std::vector<int16_t> block(kBlockFrames * 2);
    // 26460000 frames / 1024 gives at most 25839 blocks, just short of ten minutes; reaching that
    // limit still writes the file.
    for (int blocks = 0; status == 0 && blocks < kMaxPlayBlocks; ++blocks) {
        // The tick covers exactly the time of one block, so emitter time and audio time advance
        // together.
        internal->UpdateEmitters(static_cast<double>(kBlockFrames) / kRate);
        driver.FillBuffer(block.data(), kBlockFrames);
        mixed.insert(mixed.end(), block.begin(), block.end());
        // Asked after the block is stored, so the block in which the last emitter stops is kept.
        bool playing = false;
        for (const aulo::EmitterHandle& emitter : emitters) {
            playing = playing || engine->IsPlaying(emitter);
        }
        if (!playing) {
            break;
        }
    }
    if (status == 0 && !WriteWav(output, mixed)) {
        std::fprintf(stderr, "aulo_render: cannot write %s\n", output);
        status = 1;
    }
    emitters.clear();
    aulo::AuloEngine::DestroyAuloEngine();
    driver.Shutdown();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Setting> environment;
    std::vector<Setting> placement;
    // Settings must come before everything else. Each turn takes an option and its text; the third
    // character of the option, e or 3, picks the list.
    while (argc >= 3 && (std::strcmp(argv[1], "--env") == 0 || std::strcmp(argv[1], "--3d") == 0)) {
        Setting setting;
        if (!ParseSetting(argv[2], &setting)) {
            std::fprintf(stderr, "aulo_render: bad setting %s\n", argv[2]);
            return 2;
        }
        (argv[1][2] == 'e' ? environment : placement).push_back(setting);
        argc -= 2;
        argv += 2;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--play") == 0 && placement.empty()) {
        return Play(environment, argv[2], argc - 3, argv + 3);
    }
    // The program name, the output and pairs of file and gain make an even count: two inputs give
    // 2 + 2 * 2 = 6.
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr,
                     "usage: aulo_render [--env TYPE=V[,V...]] [--3d TYPE=V[,V...]] OUT.wav IN.wav GAIN "
                     "[IN.wav GAIN ...]\n"
                     "       aulo_render [--env TYPE=V[,V...]] --play OUT.wav IN.wav[:gain=G,pos=X,Y,Z,pitch=P] ...\n");
        return 2;
    }
    aulo::AuloEngine::SetManualTicks(true);
    aulo::AuloEngine::GetAuloEngine()->Initialize();
    RenderDriver driver;
    driver.Init(nullptr);
    for (const Setting& setting : environment) {
        ApplyEnvironment(driver, setting);
    }

    const size_t count = static_cast<size_t>(argc - 2) / 2;
    // Sized once up front, so the tracks and the sample buffers queued from them do not move.
    std::vector<Track> tracks(count);
    std::vector<aulo::DriverSourceInterface*> sources;
    int status = 0;
    for (size_t i = 0; i < count && status == 0; ++i) {
        const char* name = argv[2 + 2 * i];
        if (!Decode(name, &tracks[i])) {
            std::fprintf(stderr, "aulo_render: %s cannot be decoded\n", name);
            status = 1;
            break;
        }
        aulo::DriverSourceInterface* source = driver.CreateDriverSource();
        if (!source) {
            status = 1;
            break;
        }
        sources.push_back(source);
        aulo::DriverSourceParam param;
        param.bufferCount = 3;
        source->Init(tracks[i].format, param);
        source->SetGain(static_cast<float>(std::atof(argv[3 + 2 * i])));
        source->SetBus(0, "MASTER");
        for (const Setting& setting : placement) {
            float values[6] = {};
            std::memcpy(values, setting.values.data(), setting.values.size() * sizeof(float));
            source->Set3DParameter(setting.type, values);
        }
        // The whole sound goes in as one buffer, and before Play, so the source has data when it
        // starts.
        source->QueueBuffer(tracks[i].pcm.data(), static_cast<int>(tracks[i].pcm.size()));
        source->Play();
    }

    std::vector<int16_t> mixed;
    std::vector<int16_t> block(kBlockFrames * 2);
    // Skipped after a failed input; otherwise at least one block is mixed before the sources are
    // asked.
    for (bool playing = status == 0; playing;) {
        driver.FillBuffer(block.data(), kBlockFrames);
        mixed.insert(mixed.end(), block.begin(), block.end());
        playing = false;
        for (aulo::DriverSourceInterface* source : sources) {
            playing = playing || source->GetState() == aulo::DriverSourceInterface::kPlaying;
        }
    }
    if (status == 0 && !WriteWav(argv[1], mixed)) {
        std::fprintf(stderr, "aulo_render: cannot write %s\n", argv[1]);
        status = 1;
    }
    for (aulo::DriverSourceInterface* source : sources) {
        driver.DestroyDriverSource(source);
    }
    // The engine was never given this driver, unlike in Play, so here the driver is shut down
    // first.
    driver.Shutdown();
    aulo::AuloEngine::DestroyAuloEngine();
    return status;
}
