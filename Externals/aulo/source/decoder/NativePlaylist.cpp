/*
 * Walks a playlist of element groups and answers which element plays next. Records build it first,
 * groups before the elements that name them; each group then decides its own order, while the
 * playlist chooses the group and counts the passes over all of them. NextElement moves the state
 * on, PeekNextElement tells the coming element without changing anything. The saved fields hold
 * earlier state for UndoLast, and a refused record or a failed allocation turns mValid false.
 */
#include "aulo/decoder/NativePlaylist.h"

#include "aulo/decoder/RandomGroup.h"
#include "aulo/decoder/SegmentGroup.h"

namespace aulo {

NativePlaylist::NativePlaylist(const PlaylistRecord& record)
    : mMode(record.mode), mLoopCount(record.loopCount), mLoopsRemaining(record.loopCount), mSavedLoops(record.loopCount)
{
}

// The groups are cloned, so the copy owns its own; a RandomGroup clone starts a new cycle, a
// SegmentGroup clone keeps its position. The first failed clone ends the loop with mValid false,
// and the destructor frees the clones made so far.
NativePlaylist::NativePlaylist(const NativePlaylist& other)
    : mValid(other.mValid),
      mMode(other.mMode),
      mLoopCount(other.mLoopCount),
      mCurrentGroup(other.mCurrentGroup),
      mCurrentElement(other.mCurrentElement),
      mLoopsRemaining(other.mLoopsRemaining),
      mSavedGroup(other.mSavedGroup),
      mPreviousElement(other.mPreviousElement),
      mSavedLoops(other.mSavedLoops)
{
    mValid = mValid && mElements.CopyFrom(other.mElements) && mGroups.Reserve(other.mGroups.Count());
    for (int32_t i = 0; mValid && i < other.mGroups.Count(); ++i) {
        PlaylistGroup* group = other.mGroups[i]->Clone();
        mValid = group != nullptr;
        if (group) {
            mGroups.Append(group);
        }
    }
}

NativePlaylist::~NativePlaylist()
{
    for (int32_t i = 0; i < mGroups.Count(); ++i) {
        Delete(mGroups[i]);
    }
}

void NativePlaylist::AddGroup(const PlaylistGroupRecord& record)
{
    PlaylistGroup* group = nullptr;
    if (record.kind != 0) {
        group = AULO_NEW(RandomGroup, record.loopCount, record.playCount, record.window);
    } else {
        group = AULO_NEW(SegmentGroup, record.loopCount, record.playCount);
    }
    if (!group || !mGroups.Append(group)) {
        Delete(group);
        mValid = false;
    }
}

void NativePlaylist::AddPlaylistElement(const PlaylistElementRecord& record)
{
    const int32_t index = mElements.Count();
    // Elements must arrive in order and after their group: with two elements stored, only a record
    // with element 2 is accepted. The group keeps this index, not the element itself.
    if (record.group >= uint32_t(mGroups.Count()) || record.element != uint32_t(index)) {
        mValid = false;
        return;
    }
    PlaylistElement element;
    element.segment = record.segment;
    element.type = 0;
    element.startMode = record.startMode;
    element.tail = record.tail;
    element.loopCount = record.loopCount;
    mValid = mValid && mElements.Append(element) && mGroups[int32_t(record.group)]->AddElement(index, record.weight);
}

const PlaylistElement* NativePlaylist::ElementAt(int32_t index) const
{
    return index >= 0 && index < mElements.Count() ? &mElements[index] : nullptr;
}

void NativePlaylist::ResetGroups(bool keepPlays)
{
    for (int32_t i = 0; i < mGroups.Count(); ++i) {
        mGroups[i]->Reset(keepPlays);
    }
}

// In mode 0 a group is drained before the next one is used; in the other modes the groups take
// turns, one element each. A loop count above zero goes down at the end of a pass; a negative one
// never reaches zero and so goes on without end.
const PlaylistElement* NativePlaylist::NextElement()
{
    const int32_t groups = mGroups.Count();
    if (mLoopsRemaining == 0 || groups == 0) {
        return nullptr;
    }
    int32_t value = -1;
    if (mMode == 0) {
        // A group spent by its plays stays spent across passes: go on to the
        // next group rather than answer none while loops remain. Two passes
        // over every group find any element left.
        for (int32_t tries = 0; tries <= 2 * groups && value == -1; ++tries) {
            value = mGroups[mCurrentGroup]->GetNextElement();
            if (value != -1) {
                break;
            }
            mSavedGroup = mCurrentGroup;
            if (++mCurrentGroup >= groups) {
                // A pass over all groups is done.
                mSavedLoops = mLoopsRemaining;
                mCurrentGroup = 0;
                if (mLoopsRemaining > 0) {
                    --mLoopsRemaining;
                }
                ResetGroups(true);
            }
            if (mLoopsRemaining == 0) {
                return nullptr;
            }
        }
    } else {
        // With three groups the turns go 0, 1, 2, 0; a spent group is passed over, and value is
        // still -1 only when every group was tried.
        for (int32_t tries = 0; tries < groups && value == -1; ++tries) {
            value = mGroups[mCurrentGroup]->GetNextElement();
            mSavedGroup = mCurrentGroup;
            mCurrentGroup = (mCurrentGroup + 1) % groups;
        }
        if (value == -1) {
            mSavedLoops = mLoopsRemaining;
            if (mLoopsRemaining > 0) {
                --mLoopsRemaining;
            }
            ResetGroups(true);
            mCurrentGroup = 0;
            if (mLoopsRemaining != 0) {
                value = mGroups[0]->GetNextElement();
                mSavedGroup = 0;
                mCurrentGroup = 1 % groups;
            }
        }
    }
    // A group may carry a state taken over from another playlist by ContinueFrom, so its index is
    // checked against the elements held here.
    if (value < 0 || value >= mElements.Count()) {
        return nullptr;
    }
    mPreviousElement = mCurrentElement;
    mCurrentElement = value;
    return &mElements[value];
}

const PlaylistElement* NativePlaylist::PeekNextElement() const
{
    const int32_t groups = mGroups.Count();
    if (mLoopsRemaining == 0 || groups == 0) {
        return nullptr;
    }
    // On its last pass a playlist does not wrap back to its first group.
    const bool lastLoop = mLoopsRemaining == 1;
    int32_t value = -1;
    if (mMode == 0) {
        value = mGroups[mCurrentGroup]->PeekNextElement(false);
        if (value == -1) {
            const int32_t next = mCurrentGroup + 1 < groups ? mCurrentGroup + 1 : 0;
            if (next != 0 || !lastLoop) {
                // The next group is asked with its counts ignored, since a wrap to group 0 would
                // reset its loops first.
                value = mGroups[next]->PeekNextElement(true);
            }
        }
    } else {
        for (int32_t i = 0; i < groups && value == -1; ++i) {
            value = mGroups[(mCurrentGroup + i) % groups]->PeekNextElement(false);
        }
        if (value == -1 && !lastLoop) {
            value = mGroups[0]->PeekNextElement(false);
        }
    }
    return ElementAt(value);
}

void NativePlaylist::FullReset()
{
    mPreviousElement = mCurrentElement;
    mSavedGroup = mCurrentGroup;
    mCurrentGroup = 0;
    mCurrentElement = 0;
    mLoopsRemaining = mSavedLoops = mLoopCount;
    ResetGroups(false);
}

void NativePlaylist::UndoLast()
{
    if (mSavedGroup >= 0 && mSavedGroup < mGroups.Count()) {
        mGroups[mSavedGroup]->UndoLast();
    }
    mCurrentGroup = mSavedGroup;
    mCurrentElement = mPreviousElement;
    mLoopsRemaining = mSavedLoops;
}

bool NativePlaylist::CopyStateFrom(const NativePlaylist& other)
{
    if (other.mGroups.Count() != mGroups.Count() || other.mElements.Count() != mElements.Count()) {
        return false;
    }
    // All kinds are compared before any group changes, so a mismatch leaves this playlist as it
    // was.
    for (int32_t i = 0; i < mGroups.Count(); ++i) {
        if (mGroups[i]->GetKind() != other.mGroups[i]->GetKind()) {
            return false;
        }
    }
    bool ok = true;
    for (int32_t i = 0; i < mGroups.Count(); ++i) {
        // The copy stands left of the && so that it runs for the remaining groups even after one
        // has failed.
        ok = mGroups[i]->CopyStateFrom(*other.mGroups[i]) && ok;
    }
    SyncFrom(other);
    return ok;
}

void NativePlaylist::SyncFrom(const NativePlaylist& other)
{
    // The other playlist may have more groups; an index that does not exist here falls back to
    // group 0.
    mCurrentGroup = other.mCurrentGroup < mGroups.Count() ? other.mCurrentGroup : 0;
    mCurrentElement = other.mCurrentElement;
    mLoopsRemaining = other.mLoopsRemaining;
    mSavedGroup = other.mSavedGroup < mGroups.Count() ? other.mSavedGroup : 0;
    mPreviousElement = other.mPreviousElement;
    mSavedLoops = other.mSavedLoops;
}

// Groups are paired by index up to the shorter list, so with 3 groups here and 2 there the third
// keeps its state. A group whose SetState refuses the other's kind or shape also goes on from its
// own.
void NativePlaylist::ContinueFrom(const NativePlaylist& other)
{
    SyncFrom(other);
    const int32_t count = mGroups.Count() < other.mGroups.Count() ? mGroups.Count() : other.mGroups.Count();
    for (int32_t i = 0; i < count; ++i) {
        PlaylistGroupState state;
        if (other.mGroups[i]->GetState(state)) {
            mGroups[i]->SetState(state);
        }
    }
}

}  // namespace aulo
