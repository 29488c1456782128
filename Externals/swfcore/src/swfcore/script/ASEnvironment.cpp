/*
 * Holds the state of running script code: a value stack, local variables split into frames,
 * registers, and the current target object. Variable names are resolved through the with stack,
 * the locals, the target and finally the global object, while names that carry a path go to the
 * object the path leads to. The stack starts in inline storage or on the heap and can move to the
 * heap as it grows. The collector calls markAlive to report what is held here and clearRefs to
 * drop what did not survive, and both must cover the same places.
 */
#include "swfcore/script/ASEnvironment.h"

#include <cstring>

#include "swfcore/core/CString.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/SpriteControl.h"
#include "swfcore/script/VariablePath.h"

namespace swfcore {

// A hint from 0 to kInlineValues picks the inline stack, which needs no allocation. A larger or
// negative hint picks the heap. A hint that proves too low is handled by pushSlow.
ASEnvironment::ASEnvironment(Player* player, int32_t sizeHint)
    : mInlineStack(reinterpret_cast<ASValue*>(mInlineStorage), kInlineValues),
      mStack(sizeHint >= 0 && sizeHint <= kInlineValues ? &mInlineStack : &mHeapStack),
      mPlayer(player)
{
}

ASEnvironment::~ASEnvironment()
{
    mPlayer = nullptr;
    mLocals.reserve(0);
    mTarget = nullptr;
    mLocalRegisters.reserve(0);
    for (int32_t i = kGlobalRegisters - 1; i >= 0; --i) {
        mGlobalRegisters[i].setUndefined();
    }
    // Both stacks are emptied, whichever one is in use, since pushSlow may have changed it during
    // the environment's life.
    mInlineStack.clear();
    mHeapStack.reserve(0);
}

// Handles the two cases that need care: a property reference, which is read so that its value is
// pushed instead of the reference, and a full inline stack.
void ASEnvironment::pushSlow(const ASValue& value)
{
    if (value.tag() == ASValue::kProperty && value.getPropertyTarget() != nullptr) {
        // The getter may run on this environment and move its stack: the
        // value is read before a slot is made for it.
        ASValue read;
        read = value;
        push(read);
        return;
    }
    if (mStack == &mInlineStack && mInlineStack.size() == kInlineValues) {
        // A long body run on a short call's environment: the stack moves to
        // the heap instead of writing past the inline storage.
        const int32_t n = mInlineStack.size();
        // Leaves room for half as many values again: 10 values reserve 15 places. The values are
        // swapped across, not copied, and the stack pointer changes only once they are all in
        // place. The move is one way; later pushes stay on the heap.
        mHeapStack.reserve(n + n / 2);
        mHeapStack.resize(n);
        for (int32_t i = 0; i < n; ++i) {
            mHeapStack[i].swap(mInlineStack[i]);
        }
        mInlineStack.clear();
        mStack = &mHeapStack;
    }
    mStack->push_back(value);
}

void ASEnvironment::push(const String& text)
{
    ASValue value;
    value.setString(text);
    push(value);
}

// Can only shrink the stack. A negative size, or one at or above the current size, is ignored.
void ASEnvironment::cutStack(int32_t size)
{
    if (size >= 0 && size < mStack->size()) {
        mStack->resize(size);
    }
}

// Adds an entry even if the name exists already; searches run from the end, so the newest one
// hides the older. An empty name would act as a frame barrier.
void ASEnvironment::declareLocal(const String& name, const ASValue& value)
{
    const int32_t n = mLocals.size();
    if (n == mLocals.capacity()) {
        // Growing by half plus one works from zero as well: capacity 0 becomes 1, and 4 becomes 7.
        mLocals.reserve(n + n / 2 + 1);
    }
    mLocals.resize(n + 1);
    Local& local = mLocals.back();
    local.name = name;
    local.value = value;
}

void ASEnvironment::declareLocalIfMissing(const String& name)
{
    if (findLocal(name, false) < 0) {
        declareLocal(name, ASValue());
    }
}

// Looks only in the current frame, so a variable of the same name below the barrier is left alone
// and a new one is declared here.
void ASEnvironment::setLocal(const String& name, const ASValue& value)
{
    const int32_t index = findLocal(name, false);
    if (index >= 0) {
        mLocals[index].value = value;
    } else {
        declareLocal(name, value);
    }
}

// An entry with an empty name separates the locals of one frame from those below it. Cutting the
// locals back to the count from before the barrier removes it together with the whole frame.
void ASEnvironment::pushFrameBarrier()
{
    declareLocal(String(), ASValue());
}

void ASEnvironment::cutLocals(int32_t count)
{
    if (count >= 0 && count < mLocals.size()) {
        mLocals.resize(count);
    }
}

// Returns the index of the newest match, or -1. With the locals a, barrier, b, a search for a
// gives -1 in the current frame but 0 across all frames. An empty name never matches, because
// barriers are passed over before the comparison.
int32_t ASEnvironment::findLocal(const String& name, bool allFrames) const
{
    for (int32_t i = mLocals.size() - 1; i >= 0; --i) {
        const Local& local = mLocals[i];
        if (local.name.length() == 0) {
            if (!allFrames) {
                return -1;
            }
            continue;
        }
        if (local.name.length() == name.length() && strcmp(local.name.c_str(), name.c_str()) == 0) {
            return i;
        }
    }
    return -1;
}

// A name with a path skips the with stack and the locals: the path is followed from the target,
// then from the global object if that finds nothing. A failed lookup gives undefined, and
// withIndex stays -1 for paths.
ASValue ASEnvironment::getVariable(const String& name, const Array<WithStackEntry>& withStack, int32_t* withIndex)
{
    String path;
    String variable;
    if (withIndex != nullptr) {
        *withIndex = -1;
    }
    if (!splitVariablePath(name, path, variable)) {
        return getVariableRaw(name, withStack, withIndex);
    }
    ASValue result;
    ASObject* target = mTarget.get();
    ASObject* object = target != nullptr ? target->findTarget(path.c_str()) : nullptr;
    if (object == nullptr) {
        Player* player = getPlayer();
        ASObject* global = player != nullptr ? player->getGlobal() : nullptr;
        object = global != nullptr ? global->findTarget(path.c_str()) : nullptr;
    }
    if (object != nullptr && !object->getMemberByName(variable, result)) {
        result.setUndefined();
    }
    return result;
}

// The order of the steps decides which variable hides another: the with stack from its innermost
// entry, locals of all frames, members of the target, the built-in names, then the global object.
// withIndex reports the entry that matched, so a hit in the outer of two entries gives 0.
ASValue ASEnvironment::getVariableRaw(const String& name, const Array<WithStackEntry>& withStack, int32_t* withIndex)
{
    ASValue result;
    if (withIndex != nullptr) {
        *withIndex = -1;
    }
    for (int32_t i = withStack.size() - 1; i >= 0; --i) {
        ASObject* object = withStack[i].object.get();
        if (object != nullptr && object->getMemberByName(name, result)) {
            if (withIndex != nullptr) {
                *withIndex = i;
            }
            return result;
        }
    }
    const int32_t local = findLocal(name, true);
    if (local >= 0) {
        return mLocals[local].value;
    }
    ASObject* target = mTarget.get();
    if (target != nullptr && target->getMemberByName(name, result)) {
        return result;
    }
    result.setUndefined();
    Player* player = getPlayer();
    const char* text = name.c_str();
    // The built-in names are tested only after the target's own members, so a member called root
    // on the target wins over the player's root. The name this gives a null object unless the
    // target is a character.
    if (strcmp(text, "this") == 0) {
        result.setObject(target != nullptr && target->is(ASObject::kCharacterId) ? target : nullptr);
        return result;
    }
    if (strcmp(text, "_root") == 0 || strcmp(text, "root") == 0 || strcmp(text, "_level0") == 0) {
        result.setObject(player != nullptr ? player->getRoot() : nullptr);
        return result;
    }
    if (strcmp(text, "_global") == 0) {
        result.setObject(player != nullptr ? player->getGlobal() : nullptr);
        return result;
    }
    if (strcmp(text, "stage") == 0) {
        result.setObject(player != nullptr ? player->getStage() : nullptr);
        return result;
    }
    ASObject* global = player != nullptr ? player->getGlobal() : nullptr;
    if (global == nullptr || !global->getMemberByName(name, result)) {
        result.setUndefined();
    }
    return result;
}

// Unlike getVariable, a path is followed from the target alone, with no second try from the global
// object. If it leads nowhere or to something other than a character, the assignment is dropped
// silently.
void ASEnvironment::setVariable(const String& name, const ASValue& value, const Array<WithStackEntry>& withStack)
{
    String path;
    String variable;
    if (!splitVariablePath(name, path, variable)) {
        setVariableRaw(name, value, withStack);
        return;
    }
    ASObject* target = mTarget.get();
    ASObject* object = target != nullptr ? target->findTarget(path.c_str()) : nullptr;
    if (object != nullptr && object->is(ASObject::kCharacterId)) {
        object->setMemberByName(variable, value);
    }
}

// Assigns where the name already exists in the with stack or the locals. A name found in neither
// goes to the target as a member, and becomes a local only when there is no target.
void ASEnvironment::setVariableRaw(const String& name, const ASValue& value, const Array<WithStackEntry>& withStack)
{
    ASValue scratch;
    for (int32_t i = withStack.size() - 1; i >= 0; --i) {
        ASObject* object = withStack[i].object.get();
        if (object != nullptr && object->getMemberByName(name, scratch)) {
            object->setMemberByName(name, value);
            return;
        }
    }
    const int32_t local = findLocal(name, true);
    if (local >= 0) {
        mLocals[local].value = value;
        return;
    }
    if (ASObject* target = mTarget.get()) {
        target->setMemberByName(name, value);
        return;
    }
    declareLocal(name, value);
}

// An empty string returns to the default target. A path that finds no character, or a value that
// is not one, leaves the current target in place, so a failed change is not visible to the caller.
void ASEnvironment::setTargetByValue(const ASValue& value, ASObject* defaultTarget)
{
    if (value.isString()) {
        if (value.getStringRef().length() == 0) {
            setTarget(defaultTarget);
            return;
        }
        ASObject* target = mTarget.get();
        ASObject* found = target != nullptr ? target->findTarget(value.toCString()) : nullptr;
        if (found != nullptr && found->is(ASObject::kCharacterId)) {
            setTarget(found);
        }
        return;
    }
    ASObject* object = value.toObject();
    if (object != nullptr && object->is(ASObject::kCharacterId)) {
        setTarget(object);
    }
}

// Accepts whatever object the value leads to. Unlike setTargetByValue, it does not require a
// character, so callers must check the kind they need.
ASObject* ASEnvironment::findTargetByValue(const ASValue& value)
{
    if (value.isString()) {
        ASObject* target = mTarget.get();
        return target != nullptr ? target->findTarget(value.toCString()) : nullptr;
    }
    return value.toObject();
}

bool ASEnvironment::getTargetMember(const String& name, ASValue& result)
{
    ASObject* target = mTarget.get();
    return target != nullptr && target->getMemberByName(name, result);
}

bool ASEnvironment::setTargetMember(const String& name, const ASValue& value)
{
    ASObject* target = mTarget.get();
    return target != nullptr && target->setMemberByName(name, value);
}

// Replaces the target's content with a file, or unloads it when the url is empty. Returns null
// when the target is not a sprite, after an unload, and when the file cannot be used.
ASObject* ASEnvironment::loadMovie(const String& url, const ASValue& targetValue)
{
    ASObject* targetObject = findTargetByValue(targetValue);
    SpriteControl* target = targetObject != nullptr ? targetObject->getSpriteControl() : nullptr;
    if (target == nullptr) {
        return nullptr;
    }
    // Removing or replacing the sprite can release the last other reference to it while its
    // methods are still running.
    StrongRef<ASObject> keep(targetObject);
    if (url.length() == 0) {
        // A sprite that cannot be removed from a parent is emptied instead.
        if (!target->removeFromParent()) {
            target->clearDisplayList();
        }
        return nullptr;
    }
    ASValue parent;
    const bool hasParent = targetObject->getMemberByName(String("_parent"), parent) && parent.toObject() != nullptr;
    Player* player = getPlayer();
    const String path = makeFilePath(player != nullptr ? player->getWorkingDirectory() : String(), url);
    switch (getFileKind(path)) {
    case 1:
        return target->replaceWithMovieFile(path);
    case 2:
        log_error("swfcore is not linked to jpeglib -- can't load jpeg image data!\n");
        return nullptr;
    default:
        // An image can replace only a character that has a parent, whereas the movie case does not
        // need one.
        if (!hasParent) {
            log_error("character can't replace _root\n");
            return nullptr;
        }
        return target->replaceWithImageFile(path);
    }
}

namespace {

// A value can hold an object and a property target at once, so both are reported.
void mark_env_value(Player& player, const ASValue& value)
{
    if (ASObject* object = value.toObject()) {
        player.pushMarked(object);
    }
    if (ASObject* target = value.getPropertyTarget()) {
        player.pushMarked(target);
    }
}

// One stale reference is enough to discard the whole value, as a property whose target is gone can
// no longer be read.
void clear_env_value(ASValue& value, int32_t mark)
{
    ASObject* object = value.toObject();
    ASObject* target = value.getPropertyTarget();
    if ((object != nullptr && object->getMark() < mark) || (target != nullptr && target->getMark() < mark)) {
        value.setUndefined();
    }
}

}  // namespace

// Only the active stack is visited; the other holds no values, since pushSlow empties the inline
// one when it moves. Without a player there is nobody to report to.
void ASEnvironment::markAlive()
{
    Player* player = getPlayer();
    if (player == nullptr) {
        return;
    }
    if (mTarget) {
        player->pushMarked(mTarget.get());
    }
    for (const Local& local : mLocals) {
        mark_env_value(*player, local.value);
    }
    for (const ASValue& value : *mStack) {
        mark_env_value(*player, value);
    }
    for (const ASValue& value : mGlobalRegisters) {
        mark_env_value(*player, value);
    }
    for (const ASValue& value : mLocalRegisters) {
        mark_env_value(*player, value);
    }
}

// Must run after marking, with the mark of that collection: at mark 7, an object still at 6 is let
// go. Values become undefined in place instead of being removed, so stack positions and local
// indices stay valid.
void ASEnvironment::clearRefs(int32_t mark)
{
    if (mTarget && mTarget->getMark() < mark) {
        mTarget = nullptr;
    }
    for (Local& local : mLocals) {
        clear_env_value(local.value, mark);
    }
    for (ASValue& value : *mStack) {
        clear_env_value(value, mark);
    }
    for (ASValue& value : mGlobalRegisters) {
        clear_env_value(value, mark);
    }
    for (ASValue& value : mLocalRegisters) {
        clear_env_value(value, mark);
    }
}

// Takes null or an object of whatever kind. The check for a character is made in setTargetByValue,
// so direct callers go without it.
void ASEnvironment::setTarget(ASObject* target)
{
    mTarget = target;
}

ASObject* ASEnvironment::getRoot()
{
    Player* player = getPlayer();
    return player != nullptr ? player->getRootObject() : nullptr;
}

}  // namespace swfcore
