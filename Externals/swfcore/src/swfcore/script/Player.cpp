/*
 * Holds the state of one script run and frees its objects with a mark-and-sweep collector on top
 * of reference counts. The heap list owns one reference to each object in it. beginCollection
 * raises the mark and pushes what running frames use; collectGarbage then follows references from
 * the mark stack and sweeps in slices, until a deadline passes. The destroy pass removes objects
 * with an old mark from the list, and the clear-refs pass makes the remaining ones drop references
 * to them. The destructor runs the same passes with every listed object treated as dead.
 */
#include "swfcore/script/Player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASStage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/GlobalNatives.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/RenderFX.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

Player::Player(LibraryContext* context) : mContext(context)
{
    mClassRegistry.init(this);
    if (mContext != nullptr) {
        mContext->addPlayer(this);
    }
    // Each run starts at another point of the shared random sequence.
    const int64_t steps = get_wall_seconds() & 255;
    // The low eight bits of the clock give 0 to 255 draws: second 1000 gives 232.
    for (int64_t i = 0; i < steps; ++i) {
        random_next();
    }
}

Player::~Player()
{
    // The order matters. The player's own references and the class registry go before collectAll,
    // so that they hold nothing back. The movie cache goes after it, when the heap list no longer
    // adds to the reference counts that releaseMovieCache looks at.
    mRoot = nullptr;
    mStage = nullptr;
    mGlobal = nullptr;
    if (mContext != nullptr) {
        mContext->removePlayer(this);
    }
    mClassRegistry.clear();
    collectAll();
    releaseMovieCache();
    mHeapObjects.reserve(0);
    mMarkStack.reserve(0);
}

void Player::setGlobal(ASObject* global)
{
    mGlobal = global;
}

void Player::setStage(ASObject* stage)
{
    mStage = stage;
}

void Player::setRootFrameSize(int32_t width, int32_t height)
{
    mRootFrameWidth = width;
    mRootFrameHeight = height;
}

void Player::setRoot(ASObject* root)
{
    mRoot = root;
}

void Player::fsCommand(const char* command, const char* arguments)
{
    if (mRenderFX != nullptr) {
        mRenderFX->notifyFSCommand(command, arguments);
    }
}

void Player::setWorkingDirectoryFromPath(const char* moviePath)
{
    const char* slash = strrchr(moviePath, '/');
    const char* backslash = strrchr(moviePath, '\\');
    // Takes the later of the two separators, and the +1 keeps it in the result: "ui/menu/a.swf"
    // gives "ui/menu/". A path without a separator leaves the directory unchanged.
    const char* cut = slash > backslash ? slash : backslash;
    if (cut != nullptr) {
        mWorkingDirectory = String(moviePath, int32_t(cut - moviePath) + 1);
    }
}

void Player::addMovieDefinition(const String& path, ASObject* definition)
{
    const String* key = internString(path);
    if (key != nullptr) {
        mMovieCache.set(key, StrongRef<ASObject>(definition));
    }
}

ASObject* Player::findMovieDefinition(const String& path) const
{
    const int32_t found = mMovieCache.find(&path);
    return found >= 0 ? mMovieCache.entryAt(found).value.get() : nullptr;
}

// The current mark lets an object made during a cycle survive that cycle. The added reference
// belongs to the list, so a count of 1 means that nothing else holds the object.
void Player::addHeapObject(ASObject* object)
{
    object->setMark(mCollectionMark);
    object->addRef();
    mHeapObjects.push_back(object);
    ++mNewObjectCount;
}

void Player::removeHeapObject(ASObject* object)
{
    for (int32_t i = 0; i < mHeapObjects.size(); ++i) {
        if (mHeapObjects[i] == object) {
            // The last entry fills the gap, so the list keeps no order. The reference is dropped
            // only once the list no longer names the object, as it may be the last one.
            mHeapObjects[i] = mHeapObjects.back();
            mHeapObjects.resize(mHeapObjects.size() - 1);
            object->dropRef();
            return;
        }
    }
}

bool Player::isHeapObject(const ASObject* object) const
{
    for (const ASObject* candidate : mHeapObjects) {
        if (candidate == object) {
            return true;
        }
    }
    return false;
}

// Zero is skipped because it means "no number". Until the counter wraps, each number is new; after
// that each candidate is checked against the heap list, at the cost of a walk per try.
uint32_t Player::takeIdentityNumber()
{
    for (;;) {
        if (++mLastIdentity == 0) {
            mIdentityWrapped = true;
            continue;
        }
        if (!mIdentityWrapped || findObjectByIdentity(mLastIdentity) == nullptr) {
            return mLastIdentity;
        }
    }
}

ASObject* Player::findObjectByIdentity(uint32_t number) const
{
    if (number == 0) {
        return nullptr;
    }
    for (ASObject* candidate : mHeapObjects) {
        if (candidate->peekIdentityNumber() == number) {
            return candidate;
        }
    }
    return nullptr;
}

void Player::beginCollection()
{
    if (mCollectionState != kIdle) {
        collectGarbage(kNoDeadline);
    }
    // Makes earlier objects stale without touching them: with the mark raised from 7 to 8, an
    // object still at 7 is garbage unless something marks it before the sweep.
    ++mCollectionMark;
    mCollectionState = kDestroyPass;
    mCollectionIndex = mHeapObjects.size() - 1;
    mReferencesLeft = false;
    markRunningFrames();
}

// Registers, operand stacks and scopes of running calls are roots of their own, since no heap
// object need refer to what they hold. The walk goes from the innermost frame outwards.
void Player::markRunningFrames()
{
    const auto markValue = [this](const ASValue& value) {
        if (ASObject* object = value.toObject()) {
            pushMarked(object);
        }
        if (ASObject* target = value.getPropertyTarget()) {
            pushMarked(target);
        }
    };
    for (const RunningFrame* frame = mRunningFrames; frame != nullptr; frame = frame->outer) {
        if (frame->function != nullptr) {
            pushMarked(frame->function);
        }
        for (const ASValue& value : *frame->registers) {
            markValue(value);
        }
        for (const ASValue& value : *frame->stack) {
            markValue(value);
        }
        for (const StrongRef<ASObject>& scope : *frame->scopes) {
            if (scope) {
                pushMarked(scope.get());
            }
        }
    }
}

void Player::collectGarbage(uint64_t deadline)
{
    // Roots marked since the cycle began must be complete before sweeping.
    drainMarkStack();
    // Objects taken out of the heap list meanwhile may have shortened it.
    mCollectionIndex = std::min(mCollectionIndex, mHeapObjects.size() - 1);
    if (mCollectionState == kDestroyPass) {
        runDestroyPass(deadline);
    } else if (mCollectionState == kClearRefsPass) {
        runClearRefsPass(deadline);
    }
}

// Walks the list from its end to its start and lets go of objects whose mark is old. It can stop
// at the deadline and resume from mCollectionIndex on the next call.
void Player::runDestroyPass(uint64_t deadline)
{
    zkf::debugger::ProfilerScope scope("[SwfCore] GC_DESTROY", nullptr, get_profiler_category(SPC_UPDATE));
    int32_t steps = kCollectionSteps;
    while (mCollectionIndex >= 0 && mCollectionIndex < mHeapObjects.size()) {
        ASObject* object = mHeapObjects[mCollectionIndex];
        if (object != nullptr && object->getMark() < mCollectionMark) {
            // References between dead objects are cut first; otherwise a cycle of them would keep
            // its own counts above zero.
            object->clearRefs(mCollectionMark);
            // One reference is the list's. More than that means someone still points at the
            // object, so a second pass over the remaining objects is needed.
            if (object->getRefCount() > 1) {
                mReferencesLeft = true;
            }
            // The entry moved here comes from the part already walked, so going on downwards
            // misses nothing.
            mHeapObjects[mCollectionIndex] = mHeapObjects.back();
            mHeapObjects.resize(mHeapObjects.size() - 1);
            object->dropRef();
        }
        --mCollectionIndex;
        // The clock is read once per kCollectionSteps objects, not for each one.
        if (--steps == 0) {
            steps = kCollectionSteps;
            if (get_time_ms() > deadline) {
                return;
            }
        }
    }
    // The list became shorter than the index during the walk. The next collectGarbage call clamps
    // the index and continues.
    if (mCollectionIndex >= 0) {
        return;
    }
    if (mReferencesLeft) {
        mCollectionState = kClearRefsPass;
        mCollectionIndex = mHeapObjects.size() - 1;
        // An empty list has nothing to clear: the next call ends the cycle.
    } else {
        endCollection();
    }
}

void Player::runClearRefsPass(uint64_t deadline)
{
    if (mCollectionIndex < 0) {
        endCollection();
        return;
    }
    zkf::debugger::ProfilerScope scope("[SwfCore] GC_CLEAR_REFS", nullptr, get_profiler_category(SPC_UPDATE));
    int32_t steps = kCollectionSteps;
    while (mCollectionIndex >= 0 && mCollectionIndex < mHeapObjects.size()) {
        if (ASObject* object = mHeapObjects[mCollectionIndex]) {
            object->clearRefs(mCollectionMark);
        }
        --mCollectionIndex;
        if (--steps == 0) {
            steps = kCollectionSteps;
            if (get_time_ms() > deadline) {
                return;
            }
        }
    }
    // The state stays as it is, and the next call sees the negative index and ends the cycle.
    mCollectionIndex = -1;
}

void Player::endCollection()
{
    mDebugger.sendGcReport();
    mCollectionState = kIdle;
    mCollectionIndex = -1;
}

void Player::collectAll()
{
    if (mCollectionState != kIdle) {
        collectGarbage(kNoDeadline);
    }
    beginCollection();
    // beginCollection has just marked what running frames use. Setting -1 overrides that, so
    // nothing is spared.
    for (ASObject* object : mHeapObjects) {
        object->setMark(-1);
    }
    runDestroyPass(kNoDeadline);
    mCollectionState = kClearRefsPass;
    mCollectionIndex = mHeapObjects.size() - 1;
    runClearRefsPass(kNoDeadline);
    // Objects made by destructors during the passes are let go as well.
    while (!mHeapObjects.empty()) {
        // Taken off the list before the reference is dropped, because a destructor may add new
        // objects at the end; the loop then picks those up too.
        ASObject* object = mHeapObjects.back();
        mHeapObjects.resize(mHeapObjects.size() - 1);
        object->dropRef();
    }
    endCollection();
}

void Player::releaseMovieCache()
{
    for (auto& entry : mMovieCache) {
        ASObject* definition = entry.value.get();
        if (definition == nullptr || definition->getRefCount() <= 1) {
            continue;
        }
        printf("memory leaks is found out: on exit MovieDefinitionSub ref_count > 1\n");
        printf("this = 0x%llx, ref_count = %d\n",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(definition)), definition->getRefCount());
        // Leaves the cache as the only holder, so that clearing it below releases the definition.
        while (definition->getRefCount() > 1) {
            definition->dropRef();
        }
    }
    mMovieCache.clear();
}

// Marks an object and queues it for drainMarkStack. An object without a player gets a fixed mark
// and is not followed further.
void Player::pushMarked(ASObject* object)
{
    if (object->getPlayer() == nullptr) {
        object->setMark(ASObject::kUnownedMark);
        return;
    }
    // The mark is compared with that of the object's own player. One already marked is not queued
    // again, which is what ends the walk on cyclic references.
    const int32_t mark = object->getPlayer()->getCollectionMark();
    if (object->getMark() >= mark) {
        return;
    }
    object->setMark(mark);
    mMarkStack.push_back(object);
}

void Player::drainMarkStack()
{
    // A nested call returns at once; whatever it would have handled is on the stack, and the outer
    // loop takes it from there.
    if (mDraining) {
        return;
    }
    mDraining = true;
    while (!mMarkStack.empty()) {
        ASObject* object = mMarkStack.back();
        mMarkStack.resize(mMarkStack.size() - 1);
        object->pushReferents(*this);
    }
    mDraining = false;
}

// The depth grows only when the call is accepted, so a refused call must not be followed by a
// matching decrease.
bool Player::enterCall()
{
    if (mCallDepth >= kMaxCallDepth) {
        ++mRefusedCalls;
        log_error("error: call depth limit reached\n");
        return false;
    }
    ++mCallDepth;
    return true;
}

void Player::reportSpentBudget()
{
    if (!mBudgetReported) {
        mBudgetReported = true;
        log_error("error: script instruction budget spent\n");
    }
}

void Player::setSpritePrototype(ASObject* prototype)
{
    mSpritePrototype = prototype;
}

}  // namespace swfcore
