#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "aulo/decoder/DecoderCursorInterface.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace aulotest {

// A native music file written by tools/aulo/aln_writer.py from a scenario
// (the JSON object); empty when the writer fails. The writer gives the same
// bytes for the same scenario, so a test program runs it once a scenario:
// cases that play one file in several ways ask for it again.
inline std::string WriteNativeMusic(const std::string& scenario)
{
    static std::mutex lock;
    static std::map<std::string, std::string> written;
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto found = written.find(scenario);
        if (found != written.end()) {
            return found->second;
        }
    }
    zktest::TempFolder folder("aulo-music");
    folder.Write("scenario.json", scenario);
    const std::string writer = AULO_TOOLS_DIR "/aln_writer.py";
    if (zktest::RunProgram({"python3", writer, "scenario.json", "out.aln"}, folder.Path()) != 0) {
        return {};
    }
    const std::string bytes = folder.Read("out.aln");
    const std::lock_guard<std::mutex> hold(lock);
    written.emplace(scenario, bytes);
    return bytes;
}

// Mono tagged segments of the writer: 1 has cues 100 and 200 (last frame
// 299), 2 none, 3 cues 50 and 250; 4 and 5 are twins of 1 and 2. Segment 0
// stays unused so that silence reads as no segment.
constexpr const char* kTaggedSegments = R"("segments": [{"pcm": 1}, {"pcm": 300, "cues": [100, 200]}, {"pcm": 300},
    {"pcm": 300, "cues": [50, 250]}, {"pcm": 300, "cues": [100, 200]}, {"pcm": 300}])";

// The sample every tagged segment holds at a frame.
inline int32_t NativeTag(int32_t segment, int32_t frame)
{
    return segment * 4096 + frame % 4096;
}

// The output expected of tagged segments: runs of consecutive frames,
// appended or mixed in at a given output frame.
class TaggedTimeline {
public:
    // Frames first to last of a segment after the last appended run.
    TaggedTimeline& Then(int32_t segment, int32_t first, int32_t last)
    {
        At(mEnd, segment, first, last);
        mEnd += size_t(last - first + 1);
        return *this;
    }
    // The same run added to whatever sounds from output frame `at` on.
    TaggedTimeline& At(size_t at, int32_t segment, int32_t first, int32_t last)
    {
        for (int32_t f = first; f <= last; ++f, ++at) {
            if (mSamples.size() <= at) {
                mSamples.resize(at + 1, 0);
            }
            mSamples[at] += NativeTag(segment, f);
        }
        return *this;
    }
    const std::vector<int32_t>& Samples() const { return mSamples; }

private:
    std::vector<int32_t> mSamples;
    size_t mEnd = 0;
};

// Decodes mono output in blocks of `block` frames until `frames` frames or
// the end of the music.
inline std::vector<int16_t> DecodeNative(aulo::DecoderCursorInterface* cursor, int32_t frames, int32_t block)
{
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(size_t(block > 0 ? block : 1));
    while (int32_t(out.size()) < frames) {
        const int32_t want = frames - int32_t(out.size()) < block ? frames - int32_t(out.size()) : block;
        const int32_t n = cursor->Decode(buffer.data(), want * 2);
        if (n <= 0) {
            break;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + n / 2);
    }
    return out;
}

// "segment:frame" of a tagged sample, for failure messages.
inline std::string DescribeTag(int32_t sample)
{
    return std::to_string(sample / 4096) + ":" + std::to_string(sample % 4096);
}

}  // namespace aulotest
