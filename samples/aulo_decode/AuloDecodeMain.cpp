// aulo_decode IN OUT.raw [--loop N] [--seek F]
// Decodes IN (.wav, .ogg or .mpc, chosen by its extension) through the audio
// engine's C-file stream and decoder factories into interleaved signed 16-bit
// little-endian PCM. --loop N plays the sound N times over through a looping
// cursor; --seek F starts at frame F.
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
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamInterface.h"

namespace {

// Turns one sound file into raw samples. main checks the arguments, picks a decoder type from the
// input's name, starts the engine for its factories and opens a chain of stream, stream cursor,
// decoder and decoder cursor. Run then pulls bytes from the last of these until the requested
// length is written or the data ends. The chain is taken down from the decoder end, and the engine
// goes last. Bad arguments return 2, a failed decode or write 1.
int Usage()
{
    std::fprintf(stderr, "usage: aulo_decode IN OUT.raw [--loop N] [--seek F]\n");
    return 2;
}

int DecoderTypeOf(const std::string& name)
{
    // Only the text after the last dot counts and the match is case-sensitive, so a.b.ogg gives
    // Vorbis but A.OGG gives -1, which main answers with the usage text.
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (extension == "wav") {
        return aulo::AuloEngine::kDecoderMSWav;
    }
    if (extension == "ogg") {
        return aulo::AuloEngine::kDecoderStbVorbis;
    }
    if (extension == "mpc") {
        return aulo::AuloEngine::kDecoderMPC8;
    }
    return -1;
}

// Decodes through an open cursor into the output; false on a write error.
bool Run(aulo::DecoderCursorInterface* cursor, FILE* out, long loops, long seek)
{
    const aulo::TrackParams& format = cursor->GetFormat();
    const int64_t frameBytes = int64_t{format.channels} * 2;
    // Bytes still to write, over all passes less the skipped start. With 44100 stereo frames, 2
    // loops and seek 100 this is (88200 - 100) * 4 = 352400.
    int64_t left = (int64_t{format.frames} * loops - seek) * frameBytes;
    // A looping cursor starts over at the end of the sound, so it is left that ends the run after
    // the last pass.
    cursor->SetLoop(loops > 1);
    if (seek > 0 && cursor->Seek(static_cast<int32_t>(seek)) != 0) {
        std::fprintf(stderr, "aulo_decode: cannot seek to frame %ld\n", seek);
        return false;
    }
    std::vector<char> buffer(16384);
    while (left > 0 && cursor->HasData()) {
        // The last request is cut to what is left: if each call fills the buffer, 352400 bytes
        // take 21 full buffers and then 8336.
        const int32_t want = left < int64_t(buffer.size()) ? static_cast<int32_t>(left) : int32_t(buffer.size());
        const int32_t n = cursor->Decode(buffer.data(), want);
        if (n <= 0) {
            break;
        }
        if (std::fwrite(buffer.data(), 1, size_t(n), out) != size_t(n)) {
            return false;
        }
        left -= n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    long loops = 1;
    long seek = 0;
    for (int i = 3; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--loop") == 0) {
            loops = std::strtol(argv[++i], nullptr, 10);
        } else if (i + 1 < argc && std::strcmp(argv[i], "--seek") == 0) {
            seek = std::strtol(argv[++i], nullptr, 10);
        } else {
            return Usage();
        }
    }
    const int type = DecoderTypeOf(argv[1]);
    if (type < 0 || loops < 1 || seek < 0) {
        return Usage();
    }

    aulo::AuloEngine::SetManualTicks(true);
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    engine->Initialize();
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
    aulo::AuloEngineInternal::StreamFactory streamFactory = internal->GetStreamFactory(aulo::AuloEngine::kStreamCFile);
    aulo::AuloEngineInternal::DecoderFactory decoderFactory = internal->GetDecoderFactory(type);

    int status = 1;
    // Each step needs the ones before it, so a null anywhere ends up as a null cursor, tested once
    // below.
    aulo::StreamInterface* stream = streamFactory ? streamFactory(argv[1]) : nullptr;
    aulo::StreamCursorInterface* streamCursor = stream ? stream->CreateNewCursor() : nullptr;
    aulo::DecoderInterface* decoder = decoderFactory ? decoderFactory(nullptr) : nullptr;
    aulo::DecoderCursorInterface* cursor = decoder && streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
    if (!cursor || cursor->GetFormat().channels < 1) {
        std::fprintf(stderr, "aulo_decode: %s cannot be decoded\n", argv[1]);
    } else if (FILE* out = std::fopen(argv[2], "wb")) {
        const bool written = Run(cursor, out, loops, seek);
        // fclose comes first because it flushes buffered bytes and can fail itself; the file also
        // has to be closed when Run failed.
        status = std::fclose(out) == 0 && written ? 0 : 1;
        if (status != 0) {
            std::fprintf(stderr, "aulo_decode: cannot write %s\n", argv[2]);
        }
    } else {
        std::fprintf(stderr, "aulo_decode: cannot write %s\n", argv[2]);
    }
    if (decoder) {
        // The decoder cursor was created on the stream cursor, so it goes before it.
        decoder->DestroyCursor(cursor);
        aulo::Delete(decoder);
    }
    if (stream) {
        stream->DestroyCursor(streamCursor);
        aulo::Delete(stream);
    }
    aulo::AuloEngine::DestroyAuloEngine();
    return status;
}
