#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/decoder/AuloNativeSubDecoder.h"
#include "aulo/decoder/DecoderInterface.h"
#include "aulo/decoder/NativePlaylistsManager.h"
#include "aulo/decoder/SegmentSlot.h"
#include "aulo/decoder/TransitionRule.h"

namespace aulo {

class StreamCursorInterface;

// The tables of one native interactive-music file (".aln"): the audio
// format, the segments and their cue lists, the named music states, the
// transitions between them and their rules, and the playlists. The file is
// read once, by the decoder's first cursor; later cursors share the tables.
class DecoderNative : public DecoderInterface {
public:
    static constexpr int32_t kStateNameBytes = 28;

    DecoderNative() = default;
    ~DecoderNative() override;

    // A DecoderNativeCursor; it reads the file first when no cursor has yet.
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetDecoderType() const override { return 4; }

    // Reads the file from the start of `stream` into the tables. False when
    // the file is not one, or does not hold together (every size, count and
    // index is checked against its table); the tables are then empty and the
    // file is still to be read.
    bool ParseFile(StreamCursorInterface* stream);
    bool IsStillToBeRead() const { return mStillToBeRead; }

    uint16_t FormatTag() const { return mFormatTag; }
    uint16_t Channels() const { return mChannels; }
    uint32_t SampleRate() const { return mSampleRate; }
    uint16_t BlockAlign() const { return mBlockAlign; }
    // The width of the decoded output, whatever the file stores.
    uint16_t BitsPerSample() const { return 16; }
    int32_t DataOffset() const { return mDataOffset; }

    int32_t SegmentCount() const { return mSegments.Count(); }
    const SegmentInfo& Segment(int32_t index) const { return mSegments[index]; }
    // The segment's completed cue list: 0, entry cue, exit cue, ..., last frame.
    const CueList& Cues(int32_t segment) const { return mCueLists[segment]; }
    int32_t StateCount() const { return mStatePlaylists.Count(); }
    int32_t StatePlaylist(int32_t state) const { return mStatePlaylists[state]; }
    // The state of that exact name (the later one of two alike); -1 for none.
    int32_t FindState(const char* name) const;
    // The transitions from a state, by target state.
    const TransitionList& Transitions(int32_t state) const { return mTransitionLists[state]; }
    int32_t RuleCount() const { return mRules.Count(); }
    const TransitionRule& Rule(int32_t index) const { return mRules[index]; }
    const NativePlaylistsManager& Playlists() const { return mPlaylists; }
    // The Microsoft ADPCM coefficients; null when the file has none.
    const FmtExtendedInfos* Extension() const { return mExtension; }
    // What the segment sub-decoders read; the playlists are the caller's copy.
    NativeMusicLayout Layout(NativePlaylistsManager* playlists) const;

private:
    struct StateName {
        char name[kStateNameBytes];
        int32_t index;
    };
    struct CuePoint {
        uint32_t segment;
        int32_t position;
    };
    struct Transition {
        uint32_t from;
        TransitionParams params;
    };
    struct WorkLists {
        RecordList<CuePoint> cues;
        RecordList<Transition> transitions;
    };

    bool ParseChunks(const uint8_t* area, uint32_t length, WorkLists& work);
    bool ParseChunk(const char* tag, const uint8_t* payload, uint32_t size, WorkLists& work);
    // Builds the cue and transition lists and checks every index against
    // its table.
    bool Complete(const WorkLists& work, int64_t fileSize);
    void Clear();

    bool mStillToBeRead = true;
    uint16_t mFormatTag = 0;
    uint16_t mChannels = 0;
    uint32_t mSampleRate = 0;
    uint16_t mBlockAlign = 0;
    int32_t mDataOffset = 0;
    RecordList<SegmentInfo> mSegments;
    RecordList<int32_t> mCueValues;  // every segment's completed list, one after another
    RecordList<CueList> mCueLists;
    RecordList<int32_t> mStatePlaylists;
    RecordList<StateName> mStateNames;
    RecordList<TransitionParams> mTransitionValues;  // by from-state, in file order
    RecordList<TransitionList> mTransitionLists;
    RecordList<TransitionRule> mRules;
    NativePlaylistsManager mPlaylists;
    FmtExtendedInfos* mExtension = nullptr;
};

// Decoder factory 4: `argument` is not used.
DecoderInterface* DecoderNativeFactory(void* argument);

}  // namespace aulo
