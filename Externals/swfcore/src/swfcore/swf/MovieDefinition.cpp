/*
 * Loads the tags of a timeline and sorts them into one playlist for each frame. The tag loop
 * dispatches every tag to its loader, and loaders hand tags back through addExecuteTag, which
 * files them under the count of frames finished so far; a show-frame tag raises that count.
 * setFrameCount must therefore run before the loop. The playlists own their tags, and the depth
 * transforms are shared state that lives only while the loop runs.
 */
#include "swfcore/swf/MovieDefinition.h"

#include <algorithm>

#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/FrameLabelArray.h"
#include "swfcore/swf/Inflater.h"
#include "swfcore/swf/SoundHandler.h"
#include "swfcore/swf/TagLoaders.h"

namespace swfcore {

namespace {
constexpr int32_t kTagShowFrame = 1;
constexpr int32_t kTagEnd = 0;
}  // namespace

MovieDefinition::MovieDefinition(Player* player, int32_t id) : CharacterDef(player, id) {}

MovieDefinition::~MovieDefinition()
{
    mAbortLoading = true;
    destroyTags(mPlaylists);
    if (SoundHandler* sound = get_sound_handler(); sound != nullptr && mStreamSoundId >= 0) {
        // A stream sound that is still playing is stopped before its sample is released.
        sound->stop(mStreamSoundId);
        sound->release(mStreamSoundId);
    }
}

void MovieDefinition::destroyTag(ExecuteTag* tag)
{
    if (tag == nullptr) {
        return;
    }
    // The memory is given back through the library's allocator, so the destructor is called by
    // hand instead of using delete.
    tag->~ExecuteTag();
    swf_free(tag, 0);
}

void MovieDefinition::destroyTags(Array<Array<ExecuteTag*>>& lists)
{
    for (Array<ExecuteTag*>& list : lists) {
        for (ExecuteTag* tag : list) {
            destroyTag(tag);
        }
        list.clear();
    }
    lists.clear();
}

void MovieDefinition::setFrameCount(int32_t frames)
{
    // A count of zero or less becomes 1, so that frame 0 has a playlist even in a movie that
    // announces no frames.
    mFrameCount = frames <= 0 ? 1 : frames;
    mPlaylists.resize(mFrameCount);
}

const Array<ExecuteTag*>* MovieDefinition::getPlaylist(int32_t frame) const
{
    if (frame < 0 || frame >= mPlaylists.size()) {
        return nullptr;
    }
    return &mPlaylists[frame];
}

// Tells whether the frame being loaded has a playlist. The error is logged once for each
// definition, however many tags follow, and counts from one: with 10 frames finished out of 10 it
// names frame 11.
bool MovieDefinition::frameIsOpen()
{
    if (mLoadedFrames < mPlaylists.size()) {
        return true;
    }
    if (!mReportedExtraFrames) {
        mReportedExtraFrames = true;
        log_error("error: frame %d is past the frame count %d; its tags are dropped\n", mLoadedFrames + 1, mFrameCount);
    }
    return false;
}

// Takes ownership in every case: the tag is either stored or destroyed, so the caller must not use
// it afterwards unless it knows the frame is open.
void MovieDefinition::addExecuteTag(ExecuteTag* tag)
{
    if (tag == nullptr) {
        return;
    }
    if (!frameIsOpen()) {
        destroyTag(tag);
        return;
    }
    mPlaylists[mLoadedFrames].push_back(tag);
}

void MovieDefinition::setLabel(const String* label, int32_t frame)
{
    mLabels.set(label, frame);
}

const String* MovieDefinition::findLabel(const String& label, int32_t* frame) const
{
    const int32_t index = mLabels.find(&label);
    if (index < 0) {
        return nullptr;
    }
    const auto& entry = mLabels.entryAt(index);
    if (frame != nullptr) {
        *frame = entry.value;
    }
    return entry.key;
}

void MovieDefinition::addFrameName(const char* label)
{
    Player* player = getPlayer();
    if (player == nullptr || !frameIsOpen()) {
        return;
    }
    // The label belongs to the frame now being loaded, counted from zero.
    setLabel(player->internString(String(label)), mLoadedFrames);
}

ASObject* MovieDefinition::getFrameLabels()
{
    // Built on the first request and reused after that.
    if (mFrameLabelArray.get() == nullptr) {
        mFrameLabelArray = buildFrameLabelArray(*this);
    }
    return mFrameLabelArray.get();
}

bool MovieDefinition::getLabeledFrame(const char* label, int32_t* frame) const
{
    const String key(label);
    return findLabel(key, frame) != nullptr;
}

void MovieDefinition::getFrameLabels(Array<FrameLabel>& out) const
{
    out.clear();
    for (const auto& entry : mLabels) {
        out.push_back(FrameLabel{entry.value, entry.key});
    }
    // The table's own order says nothing about frames. Labels on the same frame may come out in
    // either order.
    std::sort(out.begin(), out.end(), [](const FrameLabel& x, const FrameLabel& y) { return x.frame < y.frame; });
}

void MovieDefinition::readTagLoop(Stream& stream, int32_t end, bool stopAtEnd)
{
    while (!mAbortLoading) {
        const int32_t before = stream.getPosition();
        if (before >= end) {
            break;
        }
        const int32_t code = stream.openTag();
        if (code == kTagShowFrame) {
            // The count stops at the announced number of frames, which keeps it usable as a limit.
            // The call in the other branch is made only for its report.
            if (mLoadedFrames < mFrameCount) {
                ++mLoadedFrames;
            } else {
                frameIsOpen();
            }
            onShowFrame();
        } else if (tag_loader loader = find_tag_loader(code)) {
            loader(stream, code, this);
        } else {
            log_message("*** no tag loader for type %d\n", code);
        }
        stream.closeTag();
        const int32_t after = stream.getPosition();
        // Every round must move forward. Without this test, data that ends early would make the
        // loop read at the same position forever.
        if (after <= before) {
            if (mInflater != nullptr && inflater_failed(*mInflater)) {
                log_error("error: the compressed data is corrupt at byte %d; reading stopped\n", after);
            } else {
                log_error("error: the data stops at byte %d before its end %d; reading stopped\n", after, end);
            }
            mReadCut = true;
            break;
        }
        // Comes before the plain end-tag test below, because only here is the movie known to be
        // cut short. An end tag exactly at the announced end passes both tests, and the loop then
        // stops at its position check.
        if (stopAtEnd && code == kTagEnd && after != end && stream.file()->endOfFile()) {
            // The header claims more bytes than the file holds.
            log_error("error: the data stops at byte %d before its end %d; reading stopped\n", after, end);
            mReadCut = true;
            break;
        }
        if (stopAtEnd && code == kTagEnd && after != end) {
            log_message("warning: hit stream-end tag, but not at the end of the file yet; stopping for safety\n");
            break;
        }
        // Reached only by tags that passed the checks above, so the figure does not count the tag
        // at which reading broke off.
        mBytesLoaded = after;
    }
    // The entries point into place tags and serve only to link one tag to the one before it during
    // reading.
    mDepthTransforms.clear();
}

MovieDefinition::DepthTransforms& MovieDefinition::getDepthTransforms(int32_t depth)
{
    // A depth met for the first time gets a new entry, so the result is usable in either case.
    return *mDepthTransforms.findOrInsert(depth);
}

}  // namespace swfcore
