#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/RefCounted.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StringPool.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/PlayerDebugger.h"

namespace swfcore {

class ASObject;
class ASValue;
class Character;
class CharacterDef;
class LibraryContext;
class MovieDefImpl;
class RenderFX;
class RootMovie;

// Movie definitions already read, by path ignoring case.
using MovieCache = Hash<const String*, StrongRef<ASObject>, InternedNameHash, InternedEqualNocase>;

// One instance of the player: the owner of a movie's script objects. It holds
// the heap list of collectable objects and runs the mark-and-sweep collector
// over it, its interned strings, the global object, the root movie, the
// working directory and the cache of movie definitions.
//
// Collection: a cycle starts with beginCollection, after which the caller
// marks the roots (markAlive); marking goes through a mark stack held here,
// so its depth never depends on the length of a chain of objects. The two
// sweeping passes then run under deadlines: the destroy pass drops the heap
// list's reference to every unmarked object, and, when one of those was
// still held elsewhere, the clear-references pass makes the survivors let go
// of the removed objects.
class Player : public RefCounted {
public:
    static constexpr uint64_t kNoDeadline = ~uint64_t(0);
    // Heap-list entries visited between two readings of the clock.
    static constexpr int32_t kCollectionSteps = 1024;
    // Nesting of calls past which a call answers undefined.
    static constexpr int32_t kMaxCallDepth = 256;
    enum CollectionState : int32_t { kIdle = 0, kDestroyPass = 1, kClearRefsPass = 2 };

    // Joins the context's list (when given) and steps the process's random
    // generator by the low 8 bits of the wall-clock seconds.
    explicit Player(LibraryContext* context = nullptr);
    ~Player() override;

    const String* internString(const String& text) { return mStrings.intern(text); }
    int32_t getInternedStringCount() const { return mStrings.getCount(); }
    LibraryContext* getLibraryContext() const { return mContext; }
    // While on (it starts off), every script function call is a profiler
    // event named by the name it was called by.
    bool isScriptProfiling() const { return mScriptProfiling; }
    void setScriptProfiling(bool on) { mScriptProfiling = on; }
    ClassRegistry& getClassRegistry() { return mClassRegistry; }
    PlayerDebugger& getDebugger() { return mDebugger; }
    bool isAS3() const { return mAS3; }
    // Set when the movie's scripts are bytecode blocks.
    void setAS3(bool as3) { mAS3 = as3; }
    ASObject* getGlobal() const { return mGlobal.get(); }
    void setGlobal(ASObject* global);
    ASObject* getStage() const { return mStage.get(); }
    // Makes the global object and the AS2 Stage when missing and binds the
    // built-ins into the global object, none of them enumerable. A bare
    // Player has neither, so that its heap holds only what its owner makes.
    void initGlobals();
    // get_time_ms when the global object was filled.
    uint64_t getStartTime() const { return mStartTime; }
    // The root movie's frame size in pixels, which the Stage answers; set
    // by whoever loads the root movie.
    void setRootFrameSize(int32_t width, int32_t height);
    int32_t getRootFrameWidth() const { return mRootFrameWidth; }
    int32_t getRootFrameHeight() const { return mRootFrameHeight; }
    void setStage(ASObject* stage);
    // The root movie that paths starting with "/" resolve from; null once it
    // died.
    ASObject* getRoot() { return mRoot.get(); }
    void setRoot(ASObject* root);
    ASObject* getRootObject() { return getRoot(); }
    void setRootObject(ASObject* root) { setRoot(root); }
    RenderFX* getRenderFX() const { return mRenderFX; }
    void setRenderFX(RenderFX* renderFX) { mRenderFX = renderFX; }
    // Hands an FSCommand to the owning host object, if any.
    void fsCommand(const char* command, const char* arguments);

    const String& getWorkingDirectory() const { return mWorkingDirectory; }
    void setWorkingDirectory(const char* directory) { mWorkingDirectory = directory; }
    // Sets the working directory to the movie path up to and including its
    // last "/" or "\"; a bare file name leaves it as it is.
    void setWorkingDirectoryFromPath(const char* moviePath);

    // The "name=value,name=value" text whose pairs the root movie gives its
    // root sprite as members before the first frame.
    const String& getVariableString() const { return mVariableString; }
    void setVariableString(const char* text) { mVariableString = text; }

    // The definition of the movie at `path`, read once per Player (later
    // paths in any letter case reuse it) and owned by the movie cache; null,
    // logged, when it cannot be read. Defined with the movie reader, a layer
    // above (display/PlayerMovies.cpp).
    MovieDefImpl* createMovie(const char* path);
    // The movie at `path` instantiated: its first frame built (ActionScript
    // 2) or its root sprite handed to an AS3 Stage. Null, with a line on
    // standard error, when it cannot be made.
    StrongRef<RootMovie> loadFile(const char* path);

    // A new display object of the generic kind (shapes, static texts,
    // morph shapes, loaded images) that `definition` draws and hit-tests,
    // with a count the caller takes over; null when out of memory.
    // Defined beside the movie operations.
    Character* createGenericCharacter(CharacterDef* definition, Character* parent, int32_t id);
    // A sprite instance of `definition` (a movie or sprite definition), its
    // own root, with a count the caller takes over; null when out of
    // memory. Defined beside the movie operations.
    Character* createSpriteInstance(CharacterDef* definition, Character* parent, int32_t id);
    // A sprite instance of `definition` with no parent when it is a
    // timeline definition, else null: what a class bound to a sprite makes.
    ASObject* createLinkedSprite(ASObject* definition, int32_t id);

    MovieCache& getMovieCache() { return mMovieCache; }
    void addMovieDefinition(const String& path, ASObject* definition);
    ASObject* findMovieDefinition(const String& path) const;

    // The heap list. Adding keeps one count on the object and gives it the
    // current mark, so an object born during a cycle survives it.
    void addHeapObject(ASObject* object);
    // Objects added since the root movie last marked: it marks only once
    // enough are new.
    int32_t getNewObjectCount() const { return mNewObjectCount; }
    void resetNewObjectCount() { mNewObjectCount = 0; }
    void setNewObjectCount(int32_t count) { mNewObjectCount = count; }
    void removeHeapObject(ASObject* object);
    bool isHeapObject(const ASObject* object) const;
    // The next identity number: serials from 1, 0 skipped; once they have
    // wrapped, a number a live object still holds is skipped too.
    uint32_t takeIdentityNumber();
    // The heap object holding that identity number, or null.
    ASObject* findObjectByIdentity(uint32_t number) const;
    int32_t getHeapObjectCount() const { return mHeapObjects.size(); }
    ASObject* getHeapObject(int32_t index) const { return mHeapObjects[index]; }

    int32_t getCollectionMark() const { return mCollectionMark; }
    void setCollectionMark(int32_t mark) { mCollectionMark = mark; }
    CollectionState getCollectionState() const { return mCollectionState; }
    // Finishes a running cycle, then starts a new one; the caller marks the
    // roots next.
    void beginCollection();
    // Runs the current sweeping pass until it ends or `deadline` (of
    // get_time_ms) has passed; returns at once when idle.
    void collectGarbage(uint64_t deadline);
    // Removes every object from the heap list, none counting as live.
    void collectAll();
    // Reports each cached definition still held elsewhere, then empties the
    // cache.
    void releaseMovieCache();

    // Marking: gives an unmarked object the current mark and queues it so
    // that its referents are marked in turn; objects without a Player only
    // take the unowned mark.
    void pushMarked(ASObject* object);
    // Marks the referents of every queued object until the stack is empty.
    void drainMarkStack();

    // Call nesting: enterCall is false (and logs) past the depth limit, and
    // then leaveCall must not follow.
    bool enterCall();
    void leaveCall() { --mCallDepth; }
    int32_t getCallDepth() const { return mCallDepth; }
    // How many calls the depth limit has refused so far: a frame being built
    // learns from it that something it started hit the limit.
    uint32_t getRefusedCalls() const { return mRefusedCalls; }

    // What a running bytecode call holds: its function, registers, operand
    // stack and scope stack. Each call links its frame while it runs, and
    // beginCollection marks what the linked frames hold, so a cycle that
    // runs inside a call leaves the call's values alone.
    struct RunningFrame {
        ASObject* function = nullptr;
        const Array<ASValue>* registers = nullptr;
        const Array<ASValue>* stack = nullptr;
        const Array<StrongRef<ASObject>>* scopes = nullptr;
        RunningFrame* outer = nullptr;
    };
    void pushRunningFrame(RunningFrame& frame)
    {
        frame.outer = mRunningFrames;
        mRunningFrames = &frame;
    }
    void popRunningFrame(const RunningFrame& frame) { mRunningFrames = frame.outer; }

    // A limit on the bytecode instructions scripts run from now on, shared
    // by every call (a negative count, the default, sets none). Once spent,
    // each running call ends at its next instruction, so a block that loops
    // for ever returns to its caller; the first call to find it spent logs.
    void setInstructionBudget(int64_t count)
    {
        mInstructionsLeft = count;
        mBudgetReported = false;
    }
    int64_t getInstructionBudget() const { return mInstructionsLeft; }
    // True while the budget allows one more instruction, which it counts.
    bool takeInstruction()
    {
        if (mInstructionsLeft != 0) {
            mInstructionsLeft -= mInstructionsLeft > 0 ? 1 : 0;
            return true;
        }
        reportSpentBudget();
        return false;
    }

    // The blend modes of the containers being drawn, innermost last. A clip
    // layer may change the renderer's mode while it draws its mask; the
    // display list puts back the top mode when the layer closes.
    void pushBlendMode(int32_t mode) { mBlendModes.push_back(mode); }
    void popBlendMode()
    {
        if (mBlendModes.size() > 0) {
            mBlendModes.resize(mBlendModes.size() - 1);
        }
    }
    // False while no container draws with a blend mode.
    bool getTopBlendMode(int32_t& mode) const
    {
        if (mBlendModes.size() == 0) {
            return false;
        }
        mode = mBlendModes[mBlendModes.size() - 1];
        return true;
    }

    // The root movie that registered itself last; null once it died.
    RootMovie* getRootMovie();
    void setRootMovie(RootMovie* root);
    // The prototype every new sprite starts with (null until the sprite
    // class sets one).
    ASObject* getSpritePrototype() { return mSpritePrototype.get(); }
    void setSpritePrototype(ASObject* prototype);
    // While on, a movie definition hands out the root movie it made before,
    // as long as that one lives; off at first.
    bool isInstanceCacheOn() const { return mInstanceCache; }
    void setInstanceCache(bool on) { mInstanceCache = on; }

private:
    void reportSpentBudget();
    void markRunningFrames();
    void runDestroyPass(uint64_t deadline);
    void runClearRefsPass(uint64_t deadline);
    void endCollection();

    LibraryContext* mContext;
    Array<ASObject*> mHeapObjects;
    StringPool mStrings;
    int32_t mCollectionMark = 1;
    int32_t mNewObjectCount = 0;
    uint32_t mLastIdentity = 0;
    bool mIdentityWrapped = false;
    CollectionState mCollectionState = kIdle;
    int32_t mCollectionIndex = -1;
    bool mReferencesLeft = false;
    Array<ASObject*> mMarkStack;
    bool mDraining = false;
    int32_t mCallDepth = 0;
    uint32_t mRefusedCalls = 0;
    RunningFrame* mRunningFrames = nullptr;
    int64_t mInstructionsLeft = -1;
    bool mBudgetReported = false;
    StrongRef<ASObject> mGlobal;
    StrongRef<ASObject> mStage;
    uint64_t mStartTime = 0;
    int32_t mRootFrameWidth = 0;
    int32_t mRootFrameHeight = 0;
    WeakRef<ASObject> mRoot;
    String mWorkingDirectory;
    String mVariableString;
    MovieCache mMovieCache;
    RenderFX* mRenderFX = nullptr;
    bool mAS3 = false;
    bool mScriptProfiling = false;
    ClassRegistry mClassRegistry;
    PlayerDebugger mDebugger;
    Array<int32_t> mBlendModes;
    WeakRef<RootMovie> mRootMovie;
    StrongRef<ASObject> mSpritePrototype;
    bool mInstanceCache = false;
};

}  // namespace swfcore
