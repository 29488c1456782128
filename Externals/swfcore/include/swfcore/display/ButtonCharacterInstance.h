#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/Character.h"

namespace swfcore {

class ButtonCharacterDef;
class EventId;

// A placed button: one child per record of its definition, shown by the
// mouse state, a hit area made of the hit-test records alone, and the
// condition actions run in the parent's environment on mouse transitions
// and key presses.
class ButtonCharacterInstance : public Character {
public:
    enum MouseState : int32_t { kUp = 0, kDown = 1, kOver = 2 };

    ButtonCharacterInstance(Player* player, ButtonCharacterDef* definition, Character* parent, int32_t id);

    void pushReferents(Player& player) override;
    // Codes 1 to 7 move the state and run the actions of the transition;
    // code 8 runs the actions of the key. True when some list ran.
    bool onEvent(const EventId& event) override;
    // Active children advance; the others are only kept alive.
    void advance(float deltaSeconds) override;
    // The button itself when a hit-test record holds the point (in the
    // parent's space), whatever the state shows.
    Character* findTopmostAt(float x, float y) override;
    bool hitTestPoint(float x, float y, bool /*shapeFlag*/) override { return findTopmostAt(x, y) != nullptr; }
    void executeFrameTags(int32_t frame, bool stateOnly) override;
    void display() override;
    // The active children's bounds through the button's matrix.
    void getBoundsInParent(Rect& rect) override;
    void updateWorldMatrix() override;
    void updateWorldColorTransform() override;
    CharacterDef* getCharacterDef() override;
    bool isMouseTarget() override { return true; }
    bool hasKeyPressHandler() const;

    int32_t getMouseState() const { return mMouseState; }
    // Null for a record whose character the movie lacks.
    Character* getChild(int32_t record) const { return mChildren[record].get(); }
    int32_t getChildCount() const { return mChildren.size(); }

protected:
    ~ButtonCharacterInstance() override = default;

private:
    // Hands every list of the matching actions to the parent sprite.
    bool runActions(int32_t conditionMask, const EventId* key);

    StrongRef<ButtonCharacterDef> mDefinition;
    Array<StrongRef<Character>> mChildren;
    int32_t mMouseState = kUp;
};

}  // namespace swfcore
