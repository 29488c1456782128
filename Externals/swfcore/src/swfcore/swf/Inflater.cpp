/*
 * Wraps a zlib-compressed stretch of a FileStream in another FileStream that yields the
 * decompressed bytes. make_inflater() keeps its state on the heap and hands it to the callbacks as
 * their user pointer. Positions count decompressed bytes, so seeking means decompressing: forward
 * by discarding output, backward by starting over. The source file is borrowed and must stay
 * usable until inflater_close(), which frees the state.
 */
#include "swfcore/swf/Inflater.h"

#include <zlib.h>

#include <new>

#include "swfcore/core/Alloc.h"

namespace swfcore {

namespace {

constexpr int32_t kInputBlock = 4096;

struct InflaterState {
    FileStream* file;
    z_stream zs;
    int32_t startPosition;
    int32_t produced;
    bool atEnd;
    bool error;
    uint8_t input[kInputBlock];
};

bool start_inflate(InflaterState& s)
{
    // inflateInit() reads the allocator and input fields, so they must be zeroed first.
    s.zs = z_stream();
    return inflateInit(&s.zs) == Z_OK;
}

// Returns fewer bytes than asked at the end of the data, on an error or when the file runs dry.
// Bytes made before an error still count. Running dry sets neither flag, so a later read asks the
// file again.
int32_t inflater_read(void* buffer, int32_t count, void* user)
{
    auto& s = *static_cast<InflaterState*>(user);
    if (s.error || s.atEnd || count <= 0) {
        return 0;
    }
    s.zs.next_out = static_cast<Bytef*>(buffer);
    s.zs.avail_out = uInt(count);
    while (s.zs.avail_out > 0) {
        if (s.zs.avail_in == 0) {
            const int32_t got = s.file->read(s.input, kInputBlock);
            if (got <= 0) {
                break;
            }
            s.zs.next_in = s.input;
            s.zs.avail_in = uInt(got);
        }
        const int result = inflate(&s.zs, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            s.atEnd = true;
            break;
        }
        if (result != Z_OK) {
            s.error = true;
            break;
        }
    }
    const int32_t made = count - int32_t(s.zs.avail_out);
    s.produced += made;
    return made;
}

int32_t inflater_write(const void*, int32_t, void*)
{
    return 0;
}

int32_t inflater_tell(void* user)
{
    return static_cast<InflaterState*>(user)->produced;
}

bool inflater_end_of_file(void* user)
{
    return static_cast<InflaterState*>(user)->atEnd;
}

int32_t inflater_skip_to(InflaterState& s, int64_t position)
{
    uint8_t scratch[kInputBlock];
    while (s.produced < position) {
        const int64_t want = position - s.produced;
        // Going from 0 to 10000 takes steps of 4096, 4096 and 1808 bytes.
        const int32_t n = want < kInputBlock ? int32_t(want) : kInputBlock;
        if (inflater_read(scratch, n, &s) <= 0) {
            break;
        }
    }
    return s.produced;
}

// Returns the position actually reached, which falls short of the request if the data ends first.
int32_t inflater_seek(int32_t position, void* user)
{
    auto& s = *static_cast<InflaterState*>(user);
    if (s.error) {
        return s.produced;
    }
    if (position < s.produced) {
        if (inflateReset(&s.zs) != Z_OK) {
            s.error = true;
            return s.produced;
        }
        // Input still buffered belongs to the old file position and must not be fed to the
        // restarted decoder.
        s.zs.avail_in = 0;
        s.file->seek(s.startPosition);
        s.produced = 0;
        s.atEnd = false;
    }
    return inflater_skip_to(s, position);
}

int32_t inflater_seek_to_end(void* user)
{
    auto& s = *static_cast<InflaterState*>(user);
    // The target is never meant to be reached; skipping stops when a read yields nothing.
    return inflater_skip_to(s, INT32_MAX);
}

int32_t inflater_close(void* user)
{
    auto* s = static_cast<InflaterState*>(user);
    if (s->zs.avail_in > 0) {
        // Blocks are read ahead, so the file may stand past the compressed data. If 100 bytes are
        // unused it moves back 100, to just after the last byte consumed.
        s->file->seek(s->file->tell() - int32_t(s->zs.avail_in));
    }
    const int result = inflateEnd(&s->zs) == Z_OK ? 0 : 5;
    s->~InflaterState();
    swf_free(s, sizeof(InflaterState));
    return result;
}

}  // namespace

FileStream make_inflater(FileStream* file)
{
    void* memory = swf_malloc(sizeof(InflaterState));
    if (memory == nullptr) {
        return FileStream();
    }
    auto* s = new (memory) InflaterState();
    s->file = file;
    s->startPosition = file->tell();
    s->produced = 0;
    s->atEnd = false;
    s->error = !start_inflate(*s);
    return FileStream(s, inflater_read, inflater_write, inflater_seek, inflater_seek_to_end, inflater_tell,
                      inflater_end_of_file, inflater_close);
}

bool inflater_failed(const FileStream& stream)
{
    // The read callback identifies streams made here; for others the user pointer must not be
    // cast.
    if (stream.readFn != inflater_read || stream.user == nullptr) {
        return false;
    }
    return static_cast<const InflaterState*>(stream.user)->error;
}

}  // namespace swfcore
