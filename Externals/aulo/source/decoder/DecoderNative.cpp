/*
 * Reads a music file made of a fixed header, a chunk area and the audio behind it into tables that
 * sub-decoders play from. ParseFile checks the header and loads the whole chunk area, ParseChunks
 * walks it, and ParseChunk stores what it knows in members or in temporary work lists. Complete
 * then checks the indices that link the tables and groups cues by segment and transitions by
 * state. A failure after the header check empties everything again, so no half-read file stays
 * behind. Layout lends the finished tables out as plain pointers.
 */
#include "aulo/decoder/DecoderNative.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

namespace {

constexpr uint32_t kNativeHeaderSize = 16;  // N
// Magic, N and the N header bytes come before the chunk area, and a chunk
// head nobody reads sits between the area and the audio.
constexpr uint32_t kNativeAreaStart = 8 + kNativeHeaderSize;
constexpr uint32_t kNativeAreaEndGap = 8;

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of the address matters. The caller must have made sure that four bytes are there.
uint32_t NativeU32(const uint8_t* at)
{
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

uint16_t NativeU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

int32_t NativeI32(const uint8_t* at)
{
    return static_cast<int32_t>(NativeU32(at));
}

// A count chunk: a count of at least 1, then exactly that many records of
// the table's size.
bool CountChunk(const uint8_t* payload, uint32_t size, uint32_t recordSize, uint32_t& count)
{
    if (size < 4) {
        return false;
    }
    count = NativeU32(payload);
    // The product is formed in 64 bits so that a huge count cannot wrap round to a matching size.
    // Two 24-byte records need a payload of 52: 52 - 4 = 2 * 24.
    return count >= 1 && uint64_t{size} - 4 == uint64_t{count} * recordSize;
}

}  // namespace

DecoderNative::~DecoderNative()
{
    Delete(mExtension);
}

void DecoderNative::Clear()
{
    mFormatTag = 0;
    mChannels = 0;
    mSampleRate = 0;
    mBlockAlign = 0;
    mDataOffset = 0;
    mSegments.Clear();
    mCueValues.Clear();
    mCueLists.Clear();
    mStatePlaylists.Clear();
    mStateNames.Clear();
    mTransitionValues.Clear();
    mTransitionLists.Clear();
    mRules.Clear();
    mPlaylists.Init(0);
    Delete(mExtension);
    mExtension = nullptr;
}

bool DecoderNative::ParseFile(StreamCursorInterface* stream)
{
    if (!stream || (stream->Tell() != 0 && stream->Seek(0, 0) != 0)) {
        return false;
    }
    uint8_t head[kNativeAreaStart];
    if (stream->Read(head, 8) != 8 || std::memcmp(head, "AulN", 4) != 0 || NativeU32(head + 4) != kNativeHeaderSize ||
        stream->Read(head + 8, kNativeHeaderSize) != int32_t{kNativeHeaderSize}) {
        return false;
    }
    // The data offset must leave room for the chunk area's end and lie in
    // the file (when its size is known: a short read below catches the rest).
    const uint32_t dataOffset = NativeU32(head + 20);
    const int64_t fileSize = stream->GetSize();
    // An offset of 24 + 8 = 32 is the least accepted and means an empty chunk area; a smaller one
    // would make the unsigned subtraction that follows wrap. The upper bound keeps the later casts
    // to int32_t exact.
    if (dataOffset < kNativeAreaStart + kNativeAreaEndGap || dataOffset > INT32_MAX ||
        (fileSize > 0 && dataOffset > fileSize)) {
        return false;
    }
    const uint32_t length = dataOffset - kNativeAreaStart - kNativeAreaEndGap;
    Clear();
    auto* area = static_cast<uint8_t*>(AULO_ALLOC(length > 0 ? length : 1));
    if (!area) {
        return false;
    }
    bool ok = length == 0 || stream->Read(area, static_cast<int32_t>(length)) == static_cast<int32_t>(length);
    {
        WorkLists work;
        mDataOffset = static_cast<int32_t>(dataOffset);
        ok = ok && ParseChunks(area, length, work) && Complete(work, fileSize);
    }
    MemoryImpl::Free(area);
    if (!ok) {
        Clear();
        return false;
    }
    // Cleared on success only: a cursor parses again while the file counts as unread, so a failed
    // read can be tried once more.
    mStillToBeRead = false;
    return true;
}

bool DecoderNative::ParseChunks(const uint8_t* area, uint32_t length, WorkLists& work)
{
    uint32_t p = 0;
    while (p < length) {
        // Every chunk, head and payload, lies inside the area.
        if (length - p < 8) {
            return false;
        }
        char tag[4];
        std::memcpy(tag, area + p, 4);
        const uint32_t size = NativeU32(area + p + 4);
        p += 8;
        // Comparing the size with what is left, rather than adding it to p, cannot overflow. No
        // padding is skipped after a payload, so an odd size puts the next head directly behind
        // it.
        if (size > length - p || !ParseChunk(tag, area + p, size, work)) {
            return false;
        }
        p += size;
    }
    return true;
}

// Stores one chunk's payload, and returns false when its size does not fit its contents or a list
// cannot grow. Links between tables are left to Complete, but order matters in places: a Segm
// chunk drops the cues gathered so far, so Cues must come after it, and several Cues chunks add
// up.
bool DecoderNative::ParseChunk(const char* tag, const uint8_t* payload, uint32_t size, WorkLists& work)
{
    uint32_t count = 0;
    if (std::memcmp(tag, "Afmt", 4) == 0) {
        if (size != 12) {
            return false;
        }
        mFormatTag = NativeU16(payload);
        mChannels = NativeU16(payload + 2);
        mSampleRate = NativeU32(payload + 4);
        mBlockAlign = NativeU16(payload + 8);
        return true;
    }
    if (std::memcmp(tag, "Segm", 4) == 0) {
        if (!CountChunk(payload, size, 24, count)) {
            return false;
        }
        mSegments.Clear();
        work.cues.Clear();
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* record = payload + 4 + 24 * i;
            if (!mSegments.Append({NativeU32(record), NativeU32(record + 4), NativeU32(record + 8)})) {
                return false;
            }
        }
        return true;
    }
    if (std::memcmp(tag, "Cues", 4) == 0) {
        if (!CountChunk(payload, size, 12, count)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* record = payload + 4 + 12 * i;
            if (!work.cues.Append({NativeU32(record + 4), NativeI32(record + 8)})) {
                return false;
            }
        }
        return true;
    }
    if (std::memcmp(tag, "Stat", 4) == 0) {
        if (!CountChunk(payload, size, 32, count)) {
            return false;
        }
        mStatePlaylists.Clear();
        mStateNames.Clear();
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* record = payload + 4 + 32 * i;
            StateName name;
            std::memcpy(name.name, record + 4, kStateNameBytes);
            name.index = static_cast<int32_t>(i);
            // FindState, called next with this name, takes its strlen, so the terminator must lie
            // inside the field.
            if (!std::memchr(name.name, 0, kStateNameBytes) || !mStatePlaylists.Append(NativeI32(record))) {
                return false;
            }
            // Each record gets a playlist entry, but names stay unique. Records A, B, A give three
            // states and two names, with A moved from index 0 to 2, so state 0 no longer has a
            // name leading to it.
            const int32_t known = FindState(name.name);
            if (known >= 0) {
                // The later of two alike wins.
                for (int32_t n = 0; n < mStateNames.Count(); ++n) {
                    if (mStateNames[n].index == known) {
                        mStateNames[n].index = name.index;
                    }
                }
            } else if (!mStateNames.Append(name)) {
                return false;
            }
        }
        return true;
    }
    if (std::memcmp(tag, "Trsn", 4) == 0) {
        if (!CountChunk(payload, size, 16, count)) {
            return false;
        }
        // The to-state field is not read: a record's place in its from-state's
        // list is its target.
        work.transitions.Clear();
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* record = payload + 4 + 16 * i;
            if (!work.transitions.Append({NativeU32(record), {NativeI32(record + 8), NativeU32(record + 12)}})) {
                return false;
            }
        }
        return true;
    }
    if (std::memcmp(tag, "Rule", 4) == 0) {
        if (!CountChunk(payload, size, 36, count)) {
            return false;
        }
        mRules.Clear();
        for (uint32_t i = 0; i < count; ++i) {
            TransitionRule rule;
            static_assert(sizeof(TransitionRule) == 36, "the file's record");
            // The record is copied whole, so TransitionRule's fields must keep the file's order
            // and widths; the assert guards only their total size.
            std::memcpy(&rule, payload + 4 + 36 * i, sizeof(rule));
            if (!mRules.Append(rule)) {
                return false;
            }
        }
        return true;
    }
    if (std::memcmp(tag, "Plst", 4) == 0) {
        if (!CountChunk(payload, size, 8, count) || count > INT32_MAX) {
            return false;
        }
        mPlaylists.Init(static_cast<int32_t>(count));
        for (uint32_t i = 0; i < count && mPlaylists.IsValid(); ++i) {
            const uint8_t* record = payload + 4 + 8 * i;
            mPlaylists.AddPlaylist(static_cast<int32_t>(i), {NativeU32(record), NativeI32(record + 4)});
        }
        return mPlaylists.IsValid();
    }
    if (std::memcmp(tag, "Grps", 4) == 0) {
        if (!CountChunk(payload, size, 24, count)) {
            return false;
        }
        for (uint32_t i = 0; i < count && mPlaylists.IsValid(); ++i) {
            const uint8_t* r = payload + 4 + 24 * i;
            mPlaylists.AddGroup({NativeU32(r), NativeU32(r + 4), NativeU32(r + 8), NativeI32(r + 12), NativeI32(r + 16),
                                 NativeI32(r + 20)});
        }
        return mPlaylists.IsValid();
    }
    if (std::memcmp(tag, "Grpe", 4) == 0) {
        if (!CountChunk(payload, size, 32, count)) {
            return false;
        }
        for (uint32_t i = 0; i < count && mPlaylists.IsValid(); ++i) {
            const uint8_t* r = payload + 4 + 32 * i;
            mPlaylists.AddPlaylistElement({NativeU32(r), NativeU32(r + 4), NativeU32(r + 8), NativeI32(r + 12),
                                           NativeI32(r + 16), NativeI32(r + 20), NativeI32(r + 24), NativeU32(r + 28)});
        }
        return mPlaylists.IsValid();
    }
    if (std::memcmp(tag, "Msae", 4) == 0) {
        if (size < 4) {
            return false;
        }
        const uint16_t pairs = NativeU16(payload + 2);
        // The size must match the pair count exactly: 7 pairs need 4 + 4 * 7 = 32 bytes. The limit
        // of 256 also keeps the largest size, 1028, within the uint16_t stored below.
        if (pairs > 256 || size != 4 + 4u * pairs) {
            return false;
        }
        Delete(mExtension);
        mExtension = AULO_NEW(FmtExtendedInfos);
        if (mExtension) {
            mExtension->size = static_cast<uint16_t>(size);
            mExtension->samplesPerBlock = NativeU16(payload);
            mExtension->count = pairs;
            for (uint16_t i = 0; i < pairs; ++i) {
                mExtension->coefficients[i][0] = static_cast<int16_t>(NativeU16(payload + 4 + 4 * i));
                mExtension->coefficients[i][1] = static_cast<int16_t>(NativeU16(payload + 6 + 4 * i));
            }
        }
        // Without memory for it the file is still read; an MS ADPCM
        // sub-decoder then reports no format.
        return true;
    }
    // Chunks of other tags are skipped.
    return true;
}

// Runs after the last chunk, because it checks indices between tables that may come in different
// orders. Cues and transitions each go into one flat array, with a pointer and a count per segment
// or state. That takes two passes: append all values first, then set the pointers.
bool DecoderNative::Complete(const WorkLists& work, int64_t fileSize)
{
    const int32_t segments = mSegments.Count();
    // Each segment holds frames and lies in the file.
    for (int32_t i = 0; i < segments; ++i) {
        const SegmentInfo& s = mSegments[i];
        // Frames must fit an int32_t because the last frame's index is stored as one. The byte
        // range is summed in 64 bits, and is left unchecked when the file size is unknown.
        if (s.frames < 1 || s.frames > INT32_MAX ||
            (fileSize > 0 && int64_t{mDataOffset} + s.byteOffset + s.byteSize > fileSize)) {
            return false;
        }
    }
    // Completed cue lists: 0, the file's cues in order, then the last frame
    // (twice when the file gives fewer than two cues).
    int32_t total = 0;
    for (int32_t i = 0; i < work.cues.Count(); ++i) {
        const CuePoint& cue = work.cues[i];
        if (cue.segment >= uint32_t(segments) || cue.position < 0 ||
            uint32_t(cue.position) >= mSegments[int32_t(cue.segment)].frames) {
            return false;
        }
    }
    // Four extra values per segment are the worst case, reached without cues: 0, 0, last, last.
    // With the room reserved, the appends below go unchecked.
    if (!mCueValues.Reserve(work.cues.Count() + 4 * segments) || !mCueLists.Reserve(segments)) {
        return false;
    }
    for (int32_t s = 0; s < segments; ++s) {
        const int32_t first = mCueValues.Count();
        const int32_t last = static_cast<int32_t>(mSegments[s].frames) - 1;
        mCueValues.Append(0);
        for (int32_t i = 0; i < work.cues.Count(); ++i) {
            if (work.cues[i].segment == uint32_t(s)) {
                mCueValues.Append(work.cues[i].position);
            }
        }
        // Counts the file's own cues, leaving out the leading 0. For 1000 frames, no cue gives 0,
        // 0, 999, 999; a cue at 300 gives 0, 300, 999, 999; cues at 300 and 600 give 0, 300, 600,
        // 999. So a list has at least four entries.
        const int32_t given = mCueValues.Count() - first - 1;
        if (given == 0) {
            mCueValues.Append(0);
        }
        if (given < 2) {
            mCueValues.Append(last);
        }
        mCueValues.Append(last);
        total = mCueValues.Count();
        mCueLists.Append({nullptr, total - first});
    }
    // Set only now that the array has its final size, since growing it could move the values.
    for (int32_t s = 0, at = 0; s < segments; ++s) {
        mCueLists[s].cues = &mCueValues[at];
        at += mCueLists[s].count;
    }

    // Every index names an entry of its table; a rule of -1 is none.
    const int32_t states = mStatePlaylists.Count();
    for (int32_t i = 0; i < states; ++i) {
        if (mStatePlaylists[i] < 0 || mStatePlaylists[i] >= mPlaylists.Count()) {
            return false;
        }
    }
    if (!mPlaylists.IsValid() || !mPlaylists.IsComplete(segments)) {
        return false;
    }
    const int32_t transitions = work.transitions.Count();
    if (!mTransitionValues.Reserve(transitions) || !mTransitionLists.Reserve(states)) {
        return false;
    }
    for (int32_t i = 0; i < transitions; ++i) {
        const Transition& t = work.transitions[i];
        if (t.from >= uint32_t(states) || t.params.rule < -1 || t.params.rule >= mRules.Count()) {
            return false;
        }
    }
    // Collects each state's transitions in file order. From-states 0, 1, 0, 1 give state 0 the
    // first and third records, which lead to states 0 and 1 by their place in the list.
    for (int32_t s = 0; s < states; ++s) {
        const int32_t first = mTransitionValues.Count();
        for (int32_t i = 0; i < transitions; ++i) {
            if (work.transitions[i].from == uint32_t(s)) {
                mTransitionValues.Append(work.transitions[i].params);
            }
        }
        mTransitionLists.Append({nullptr, mTransitionValues.Count() - first});
    }
    for (int32_t s = 0, at = 0; s < states; ++s) {
        // A state without transitions gets null, because at may then equal the array's size and
        // index nothing.
        mTransitionLists[s].items = mTransitionLists[s].count > 0 ? &mTransitionValues[at] : nullptr;
        at += mTransitionLists[s].count;
    }
    return true;
}

// Returns the state's index, or -1 for a null or unknown name. ParseChunk keeps the stored names
// unique, so the first match is the only one. The result indexes the state table and is not the
// position in the name list.
int32_t DecoderNative::FindState(const char* name) const
{
    if (!name) {
        return -1;
    }
    for (int32_t i = 0; i < mStateNames.Count(); ++i) {
        if (std::strncmp(mStateNames[i].name, name, kStateNameBytes) == 0 &&
            std::strlen(name) < size_t(kStateNameBytes)) {
            return mStateNames[i].index;
        }
    }
    return -1;
}

// The pointers lead into this decoder's own arrays, so the layout holds only while the decoder
// lives and is neither parsed again nor cleared. An empty table gives null, as it has no element 0
// to point at. The playlists come from the caller, so each cursor can pass its own copy.
NativeMusicLayout DecoderNative::Layout(NativePlaylistsManager* playlists) const
{
    NativeMusicLayout layout;
    layout.formatTag = mFormatTag;
    layout.channels = mChannels;
    layout.sampleRate = mSampleRate;
    layout.blockAlign = mBlockAlign;
    layout.bitsPerSample = 16;
    layout.dataOffset = mDataOffset;
    layout.segments = mSegments.Count() > 0 ? &mSegments[0] : nullptr;
    layout.segmentCount = mSegments.Count();
    layout.cueLists = mCueLists.Count() > 0 ? &mCueLists[0] : nullptr;
    layout.statePlaylists = mStatePlaylists.Count() > 0 ? &mStatePlaylists[0] : nullptr;
    layout.stateCount = mStatePlaylists.Count();
    layout.transitionLists = mTransitionLists.Count() > 0 ? &mTransitionLists[0] : nullptr;
    layout.rules = mRules.Count() > 0 ? &mRules[0] : nullptr;
    layout.ruleCount = mRules.Count();
    layout.playlists = playlists;
    return layout;
}

}  // namespace aulo
