/*
 * Runs an SWF button as a display object: the constructor makes child characters from the
 * definition's records, and the mouse state decides which of them are advanced, drawn and
 * measured. Events enter through onEvent, which updates that state and lets runActions execute the
 * matching actions on the parent sprite. The child array and the definition's record array share
 * their indexes, so a record without a child keeps a null slot that the loops skip. World
 * transforms flow from the button down to its children, so the button's own must be refreshed
 * first.
 */
#include "swfcore/display/ButtonCharacterInstance.h"

#include <cfloat>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/ButtonCharacterDef.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

namespace {

// Codes from this value up are not looked up in the table; runActions uses them directly as key
// codes.
constexpr int32_t kKeyPressCodes = 32;

// The key codes that the SWF key press codes below 32 stand for; 0 marks a
// code that never matches.
constexpr uint8_t kKeyPressTable[kKeyPressCodes] = {
    0, 37, 39, 36, 35, 45, 46, 0, 8, 0, 0, 0, 0, 13, 38, 40, 34, 33, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The condition bits each mouse transition fires, by event code 1 to 7.
constexpr int32_t kTransitionMask[8] = {0, 0x04, 0x08, 0x40, 0x01, 0x02, 0x20, 0x10};

// A button's records may show other buttons, whose children are made in
// their constructors: a button that shows itself, or a chain of buttons each
// showing the next twice, would make children without end. How deeply
// buttons are made inside buttons, and how many children one outermost
// button makes in all, are bounded.
constexpr int32_t kMaxButtonNesting = 16;
constexpr int32_t kMaxButtonChildren = 4096;
// These are shared by constructors that run inside one another on the same thread: the outermost
// resets the child count and the report flag, and the inner ones add to them.
thread_local int32_t sButtonNesting = 0;
thread_local int32_t sButtonChildren = 0;
thread_local bool sButtonLimitReported = false;

}  // namespace

Character* ButtonCharacterDef::createCharacterInstance(Character* parent, int32_t id)
{
    // A failed allocation gives null, which the button constructor treats as a record without a
    // child.
    void* block = swf_new(sizeof(ButtonCharacterInstance));
    return block != nullptr ? new (block) ButtonCharacterInstance(getPlayer(), this, parent, id) : nullptr;
}

ButtonCharacterInstance::ButtonCharacterInstance(Player* player, ButtonCharacterDef* definition, Character* parent,
                                                 int32_t id)
    : Character(player, parent, id, kCharacterClassId), mDefinition(definition)
{
    setPendingConstruction(false);
    if (definition == nullptr) {
        return;
    }
    Array<ButtonRecord>& records = definition->records();
    // Sized before the limit check, so that a button refused below still has one null slot per
    // record and the indexes keep matching.
    mChildren.resize(records.size());
    // Nesting 0 means that no other button is being built on this thread, so a new budget starts
    // here.
    if (sButtonNesting == 0) {
        sButtonChildren = 0;
        sButtonLimitReported = false;
    }
    // The whole record count is charged up front: with 4000 already used, a button of 100 records
    // is refused because 4100 exceeds 4096, and the count stays at 4000. The refused button still
    // exists and can run its actions.
    if (sButtonNesting >= kMaxButtonNesting || sButtonChildren + records.size() > kMaxButtonChildren) {
        if (!sButtonLimitReported) {
            sButtonLimitReported = true;
            log_error("error: buttons nest too deeply or show too many children; character %d shows none\n", int(id));
        }
        return;
    }
    sButtonChildren += records.size();
    ++sButtonNesting;
    MovieDefinition* movie = parent != nullptr ? parent->getOwningDefinition() : nullptr;
    for (int32_t i = 0; i < records.size(); ++i) {
        ButtonRecord& record = records[i];
        // The looked-up definition is kept in the shared record.
        if (record.definition == nullptr && movie != nullptr) {
            record.definition = movie->getCharacterDef(record.characterId);
        }
        if (record.definition == nullptr) {
            continue;
        }
        // If the record shows another button, its constructor runs inside this call and sees the
        // raised nesting count.
        StrongRef<Character> child(record.definition->createCharacterInstance(this, id));
        if (!child) {
            continue;
        }
        child->setMatrix(record.matrix);
        child->setColorTransform(record.colorTransform);
        child->setWorldColorTransformDirty();
        child->invalidate();
        mChildren[i] = child;
    }
    // Balances the increment above. The early returns lie before that increment, so they must not
    // decrement.
    --sButtonNesting;
}

void ButtonCharacterInstance::pushReferents(Player& player)
{
    Character::pushReferents(player);
    for (const StrongRef<Character>& child : mChildren) {
        if (child) {
            player.pushMarked(child.get());
        }
    }
}

CharacterDef* ButtonCharacterInstance::getCharacterDef()
{
    return mDefinition.get();
}

bool ButtonCharacterInstance::hasKeyPressHandler() const
{
    return mDefinition && mDefinition->hasKeyPressHandler();
}

// Runs the actions that match and tells whether there were any. With a key, the key code stored in
// the conditions decides and conditionMask is ignored; without one, a single shared bit is enough.
// The definition must not be null, which onEvent checks beforehand.
bool ButtonCharacterInstance::runActions(int32_t conditionMask, const EventId* key)
{
    Character* parent = getParent();
    if (parent == nullptr || !parent->is(SpriteInstance::kSpriteClassId)) {
        return false;
    }
    SpriteInstance* sprite = static_cast<SpriteInstance*>(parent);
    bool ran = false;
    Array<ButtonAction>& actions = mDefinition->actions();
    for (int32_t i = 0; i < actions.size(); ++i) {
        ButtonAction& action = actions[i];
        if (key != nullptr) {
            // Bits 9 to 15 hold the key press code. Conditions of 0x1C00 give code 14, which the
            // table turns into key 38, while a code of 65 is compared as 65.
            const int32_t code = (action.conditions >> 9) & 0x7F;
            const EventId expected = code < kKeyPressCodes
                                         ? EventId(kKeyPressTable[code] != 0 ? EventId::kKeyPress : EventId::kInvalid,
                                                   kKeyPressTable[code], 0)
                                         : EventId(EventId::kKeyPress, uint8_t(code), 0);
            if (!(expected == *key)) {
                continue;
            }
        } else if ((action.conditions & conditionMask) == 0) {
            continue;
        }
        sprite->executeActions(action.actions);
        ran = true;
    }
    return ran;
}

bool ButtonCharacterInstance::onEvent(const EventId& event)
{
    // The actions may remove the button or its parent: both stay alive
    // until the event is done.
    StrongRef<ButtonCharacterInstance> self(this);
    StrongRef<Character> parent(getParent());
    StrongRef<ButtonCharacterDef> definition(mDefinition);
    if (!parent || !definition) {
        return false;
    }
    // Key presses go straight to the actions and leave the mouse state alone.
    const uint8_t code = event.getId();
    if (code == EventId::kKeyPress) {
        return runActions(0, &event);
    }
    // Also keeps the index into kTransitionMask within its eight entries.
    if (code < EventId::kPress || code > EventId::kDragOut) {
        return false;
    }
    // The new state is stored before the actions run, so a script that looks at or redraws the
    // button meets the state after the transition.
    const int32_t previous = mMouseState;
    switch (code) {
    case EventId::kPress:
    case EventId::kDragOver:
        mMouseState = kDown;
        break;
    case EventId::kReleaseOutside:
    case EventId::kRollOut:
        mMouseState = kUp;
        break;
    default:
        mMouseState = kOver;
        break;
    }
    if (mMouseState != previous) {
        invalidate();
    }
    // The transition sounds need a sound back end with the movie's samples
    // in it; the player has none, so the entries are kept unplayed.
    return runActions(kTransitionMask[code], nullptr);
}

void ButtonCharacterInstance::advance(float deltaSeconds)
{
    if (!mDefinition) {
        return;
    }
    // Called for its side effect: dirty matrices from the outermost dirty ancestor down are
    // brought up to date before the children advance.
    getWorldMatrix();
    Array<ButtonRecord>& records = mDefinition->records();
    for (int32_t i = 0; i < mChildren.size() && i < records.size(); ++i) {
        Character* child = mChildren[i].get();
        if (child == nullptr) {
            continue;
        }
        if (records[i].isActive(mMouseState)) {
            child->advance(deltaSeconds);
        } else {
            // A child that the current state does not show stands still, but is still marked alive
            // because a later state may show it.
            child->markAlive();
        }
    }
}

// Returns the button itself, not the child that was hit. The hit area comes from the records
// flagged hitTest, whatever the mouse state, and a record whose definition was never found cannot
// be hit.
Character* ButtonCharacterInstance::findTopmostAt(float x, float y)
{
    if (!isVisible() || !mDefinition) {
        return nullptr;
    }
    float localX = x;
    float localY = y;
    getInverseMatrix().transformPoint(localX, localY, x, y);
    for (const ButtonRecord& record : mDefinition->records()) {
        if (!record.hitTest || record.definition == nullptr) {
            continue;
        }
        float rx = localX;
        float ry = localY;
        // Each record places its shape with its own matrix, so the point goes through that inverse
        // as well before the shape is tested.
        record.matrix.inverseTransformPoint(rx, ry, localX, localY);
        if (record.definition->pointTest(rx, ry)) {
            return this;
        }
    }
    return nullptr;
}

void ButtonCharacterInstance::executeFrameTags(int32_t frame, bool stateOnly)
{
    for (const StrongRef<Character>& child : mChildren) {
        if (child) {
            child->executeFrameTags(frame, stateOnly);
        }
    }
}

void ButtonCharacterInstance::updateWorldMatrix()
{
    // Must come first, because the children build their world matrices from the one stored here.
    Character::updateWorldMatrix();
    for (const StrongRef<Character>& child : mChildren) {
        if (child) {
            child->updateWorldMatrix();
        }
    }
}

void ButtonCharacterInstance::updateWorldColorTransform()
{
    Character::updateWorldColorTransform();
    for (const StrongRef<Character>& child : mChildren) {
        if (child) {
            child->updateWorldColorTransform();
        }
    }
}

void ButtonCharacterInstance::display()
{
    if (!isVisible() || !mDefinition) {
        return;
    }
    // Read before refreshWorldTransforms, which clears both flags; afterwards there would be
    // nothing left to pass on to the children.
    const bool matrixDirty = isWorldMatrixDirty();
    const bool colorDirty = isWorldColorTransformDirty();
    refreshWorldTransforms();
    Array<ButtonRecord>& records = mDefinition->records();
    for (int32_t i = 0; i < mChildren.size() && i < records.size(); ++i) {
        Character* child = mChildren[i].get();
        if (child == nullptr || !records[i].isActive(mMouseState)) {
            continue;
        }
        // A child hidden in the last state missed the moves made since.
        if (matrixDirty) {
            child->setWorldMatrixDirty();
        }
        if (colorDirty) {
            child->setWorldColorTransformDirty();
        }
        child->display();
    }
    runDisplayCallback();
}

void ButtonCharacterInstance::getBoundsInParent(Rect& rect)
{
    // Starts inverted, so that the first point added sets all four edges. With no active child it
    // stays inverted, which Character::getWidth and getHeight report as 0.
    rect.xMin = FLT_MAX;
    rect.yMin = FLT_MAX;
    rect.xMax = -FLT_MAX;
    rect.yMax = -FLT_MAX;
    if (!mDefinition) {
        return;
    }
    Array<ButtonRecord>& records = mDefinition->records();
    for (int32_t i = 0; i < mChildren.size() && i < records.size(); ++i) {
        Character* child = mChildren[i].get();
        if (child == nullptr || !records[i].isActive(mMouseState)) {
            continue;
        }
        Rect bounds;
        child->getBoundsInParent(bounds);
        // The child's bounds are in the button's space; the button's matrix takes them to its
        // parent's.
        getMatrix().transformRect(bounds);
        rect.expandToPoint(bounds.xMin, bounds.yMin);
        rect.expandToPoint(bounds.xMax, bounds.yMax);
    }
}

}  // namespace swfcore
