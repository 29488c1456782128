/*
 * Decodes Ogg Vorbis to 16-bit samples through stb_vorbis, which is given a C FILE; fopencookie
 * builds one whose callbacks read and seek the stream cursor. The constructor opens it and fills
 * mFormat. Decode counts frames in mPosition, which Seek sets back to 0 for looping.
 */
#include "DecoderStbVorbisCursor.h"

// Debian's header also holds the implementation; the packaged library has it.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include "aulo/decoder/DecoderStbVorbis.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

namespace {

// The C stream over a stream cursor, which it does not own.
ssize_t VorbisRead(void* cookie, char* buffer, size_t size)
{
    const int32_t count = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    const int32_t n = static_cast<StreamCursorInterface*>(cookie)->Read(buffer, count);
    return n < 0 ? -1 : n;
}

int VorbisSeek(void* cookie, off64_t* offset, int whence)
{
    auto* stream = static_cast<StreamCursorInterface*>(cookie);
    // off64_t is wider than the cursor's offsets, so a value that does not fit is refused rather
    // than cut.
    if (*offset < INT32_MIN || *offset > INT32_MAX) {
        return -1;
    }
    const auto at = static_cast<int32_t>(*offset);
    int result = -1;
    switch (whence) {
    case SEEK_SET:
        result = stream->Seek(at, 0);
        break;
    case SEEK_CUR:
        result = stream->Seek(at, 1);
        break;
    case SEEK_END:
        // The cursor counts back from the end.
        result = at <= 0 ? stream->Seek(-at, 2) : -1;
        break;
    default:
        break;
    }
    if (result != 0) {
        return -1;
    }
    *offset = stream->Tell();
    return 0;
}

int VorbisClose(void*)
{
    return 0;
}

}  // namespace

DecoderStbVorbisCursor::DecoderStbVorbisCursor(DecoderStbVorbis* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    if (!stream) {
        return;
    }
    const int32_t start = stream->Tell();
    // The section runs from the current position to the end, so the Vorbis data need not begin at
    // byte 0.
    const int32_t length = stream->GetSize() - start;
    if (start < 0 || length <= 0) {
        return;
    }
    const cookie_io_functions_t functions = {VorbisRead, nullptr, VorbisSeek, VorbisClose};
    FILE* file = fopencookie(stream, "rb", functions);
    if (!file) {
        return;
    }
    int error = 0;
    // stb_vorbis closes the C stream with itself, and also when it fails
    // to open.
    mVorbis = stb_vorbis_open_file_section(file, 1, &error, nullptr, static_cast<unsigned>(length));
    if (!mVorbis) {
        return;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(mVorbis);
    const unsigned int frames = stb_vorbis_stream_length_in_samples(mVorbis);
    // Returning here keeps mVorbis for the destructor to close but leaves the format unfilled. The
    // frame count must fit the int32_t it is stored in.
    if (info.channels < 1 || frames > INT32_MAX) {
        return;
    }
    mFormat.channels = info.channels;
    mFormat.sampleRate = static_cast<int32_t>(info.sample_rate);
    mFormat.bitsPerSample = 16;
    mFormat.frames = static_cast<int32_t>(frames);
}

DecoderStbVorbisCursor::~DecoderStbVorbisCursor()
{
    if (mVorbis) {
        stb_vorbis_close(mVorbis);
    }
}

int32_t DecoderStbVorbisCursor::Decode(void* buffer, int32_t bytes)
{
    if (!mVorbis || !buffer || mFormat.channels < 1 || bytes < 0) {
        return 0;
    }
    // stb_vorbis wants the buffer size in shorts and returns frames per channel: 4096 bytes of
    // stereo are 2048 shorts, so at most 1024 frames, or 4096 bytes again.
    const int frames =
        stb_vorbis_get_samples_short_interleaved(mVorbis, mFormat.channels, static_cast<short*>(buffer), bytes / 2);
    mPosition += frames;
    // When looping, reaching the end goes back at once, so the next call starts at frame 0.
    // Otherwise mEnded is set only after a call that gave nothing.
    if (frames == 0 || mPosition >= mFormat.frames) {
        if (mLoop) {
            Seek(0);
        } else if (frames == 0) {
            mEnded = true;
        }
    }
    return frames * mFormat.channels * 2;
}

bool DecoderStbVorbisCursor::HasData()
{
    if (!mStream || !mVorbis || mEnded) {
        return false;
    }
    if (mPosition >= mFormat.frames && mLoop) {
        Seek(0);
    }
    return mPosition < mFormat.frames;
}

int DecoderStbVorbisCursor::Seek(int32_t frame)
{
    // Only a return to the start is supported; every other frame gives -1.
    if (frame != 0 || !mVorbis || !stb_vorbis_seek_start(mVorbis)) {
        return -1;
    }
    mPosition = 0;
    return 0;
}

}  // namespace aulo
