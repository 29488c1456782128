/*
 * Plays WAV files by walking their chunks into a header and passing playback calls to a
 * sub-decoder chosen by format tag. The header belongs to the decoder, so the first cursor to
 * parse it successfully spares later ones the work. A cursor without a sub-decoder answers with 0,
 * false or -1.
 */
#include "DecoderMSWavCursor.h"

#include <cstring>

#include "AuloMSWavSubDecoderIMAADPCM.h"
#include "AuloMSWavSubDecoderMSADPCM.h"
#include "AuloMSWavSubDecoderPCM.h"
#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

namespace {

// A size of 2 GiB or more comes out negative, which ParseFile refuses.
int32_t WavLe32(const uint8_t* p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

uint16_t WavLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool WavReadAll(StreamCursorInterface* stream, void* buffer, int32_t count)
{
    return stream->Read(buffer, count) == count;
}

}  // namespace

DecoderMSWavCursor::DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    // The parse is marked done only after it has succeeded, so after a failure the next cursor
    // tries again.
    if (decoder->IsParsePending()) {
        if (!ParseFile(decoder)) {
            return;
        }
        decoder->SetParsed();
    }
    const MSWavHeader& header = decoder->GetHeader();
    // ParseFile can succeed without having met a RIFF chunk, and it stores the form type without
    // looking at it, so both are checked here.
    if (std::memcmp(header.riffId, "RIFF", 4) != 0 || std::memcmp(header.formType, "WAVE", 4) != 0) {
        return;
    }
    switch (header.formatTag) {
    case 1:
        // Only 16-bit PCM is delivered as it is; other widths would be
        // played as noise, so they are refused.
        if (header.bitsPerSample == 16) {
            mSubDecoder = AULO_NEW(AuloMSWavSubDecoderPCM, stream, &header);
        }
        break;
    case 2:
        mSubDecoder = AULO_NEW(AuloMSWavSubDecoderMSADPCM, stream, &header);
        break;
    case 17:
        mSubDecoder = AULO_NEW(AuloMSWavSubDecoderIMAADPCM, stream, &header);
        break;
    default:
        break;
    }
    if (mSubDecoder) {
        mFormat = mSubDecoder->GetTrackParams();
    }
}

DecoderMSWavCursor::~DecoderMSWavCursor()
{
    Delete(mSubDecoder);
}

int32_t DecoderMSWavCursor::Decode(void* buffer, int32_t bytes)
{
    return mSubDecoder ? mSubDecoder->Decode(buffer, bytes) : 0;
}

bool DecoderMSWavCursor::HasData()
{
    return mSubDecoder && mSubDecoder->HasData();
}

int DecoderMSWavCursor::Seek(int32_t frame)
{
    return mSubDecoder ? mSubDecoder->Seek(frame) : -1;
}

void DecoderMSWavCursor::SetLoop(bool loop)
{
    DecoderCursorInterface::SetLoop(loop);
    if (mSubDecoder) {
        mSubDecoder->SetLoop(loop);
    }
}

// Walks the chunks from offset 0, fills the decoder's header and puts the stream back where it
// was. An incomplete chunk head just ends the walk, while a damaged chunk of a known kind fails
// it. At least one data chunk is needed for success.
bool DecoderMSWavCursor::ParseFile(DecoderMSWav* decoder)
{
    if (!mStream) {
        return false;
    }
    // A failed earlier parse may have left part of a list behind.
    MSWavHeader& header = decoder->EditHeader();
    DataNode::FreeList(header.dataChunks);
    header = MSWavHeader();

    const int32_t start = mStream->Tell();
    if (start < 0 || mStream->Seek(0, 0) != 0) {
        return false;
    }
    const int64_t streamSize = mStream->GetSize();
    // The 12 bytes of a RIFF head with its form type let the walk begin; the RIFF chunk then sets
    // the real limit.
    int64_t limit = 12;
    bool riff = false;
    while (!mStream->IsEnd()) {
        const int32_t p = mStream->Tell();
        if (p < 0) {
            return false;
        }
        if (p >= limit) {
            break;
        }
        // Chunks start on even offsets; an odd chunk is followed by a pad byte.
        if ((p & 1) != 0 && mStream->Seek(1, 1) != 0) {
            return false;
        }
        uint8_t head[8];
        if (!WavReadAll(mStream, head, 8)) {
            break;
        }
        const int32_t s = WavLe32(head + 4);
        if (s < 0) {
            return false;
        }
        const int32_t body = mStream->Tell();
        // Where the next chunk starts, whatever of this one was read.
        int64_t next = int64_t{body} + s;
        if (std::memcmp(head, "RIFF", 4) == 0) {
            riff = true;
            std::memcpy(header.riffId, head, 4);
            header.riffSize = s;
            // The RIFF size leaves out its own 8-byte head, so a stream shorter than size plus 8
            // has been cut off and is refused.
            if (!WavReadAll(mStream, header.formType, 4) || streamSize < int64_t{s} + 8) {
                return false;
            }
            limit = int64_t{s} + 8;
            // The RIFF chunk is entered, not skipped: its inner chunks begin right after the
            // 4-byte form type.
            next = body + 4;
        } else if (std::memcmp(head, "fmt ", 4) == 0) {
            std::memcpy(header.formatId, head, 4);
            header.formatSize = s;
            uint8_t fmt[16];
            // A shorter "fmt " would take its fields from the next chunk.
            if (s < 16 || !WavReadAll(mStream, fmt, 16)) {
                return false;
            }
            header.formatTag = WavLe16(fmt);
            header.channels = WavLe16(fmt + 2);
            header.sampleRate = static_cast<uint32_t>(WavLe32(fmt + 4));
            header.avgBytesPerSecond = static_cast<uint32_t>(WavLe32(fmt + 8));
            header.blockAlign = WavLe16(fmt + 12);
            header.bitsPerSample = WavLe16(fmt + 14);
            header.formatPosition = body;
        } else if (std::memcmp(head, "fact", 4) == 0) {
            std::memcpy(header.factId, head, 4);
            header.factSize = s;
            // A body shorter than 4 bytes leaves the missing high bytes at 0.
            uint8_t fact[4] = {};
            const int32_t want = s < 4 ? s : 4;
            if (!WavReadAll(mStream, fact, want)) {
                return false;
            }
            header.factSamples = static_cast<uint32_t>(WavLe32(fact));
        } else if (std::memcmp(head, "data", 4) == 0) {
            std::memcpy(header.dataId, head, 4);
            header.dataSize = s;
            if (!header.dataChunks) {
                header.dataChunks = AULO_NEW(DataNode);
                if (!header.dataChunks) {
                    return false;
                }
                // The stored position is that of the chunk's 8-byte head, not of its samples.
                // Further data chunks are appended in file order.
                header.dataChunks->position = body - 8;
                header.dataChunks->size = s;
            } else if (!header.dataChunks->AddNode(body - 8, s)) {
                return false;
            }
        }
        // Chunks of unknown kinds are passed over here too, and unread bytes of known ones are
        // skipped.
        if (next > INT32_MAX || mStream->Seek(static_cast<int32_t>(next), 0) != 0) {
            return false;
        }
        // Unless the first chunk is RIFF, the walk ends after it.
        if (!riff) {
            break;
        }
    }
    if (!header.dataChunks) {
        return false;
    }
    return mStream->Seek(start, 0) == 0;
}

}  // namespace aulo
