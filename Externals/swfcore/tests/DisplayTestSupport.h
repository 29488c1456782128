/*
 * Building blocks for display-list tests: rectangles and matrices, a drawable rectangle, a logging
 * container and a recording render handler installed for one scope. A test makes named containers
 * and shapes, links them with add_child, then displays or advances the tree. Draws are noted in
 * the installed handler, events and advances in a log the test supplies, so the order of the
 * strings shows the order of the calls. A handler must be installed before display is called if
 * the draws are to be noted.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "support/RecordingRenderHandler.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/EventId.h"
#include "swfcore/swf/CharacterDef.h"
#include "swfcore/swf/Rect.h"

namespace swftest {

inline swfcore::Rect make_rect(float xMin, float yMin, float xMax, float yMax)
{
    swfcore::Rect r;
    r.xMin = xMin;
    r.yMin = yMin;
    r.xMax = xMax;
    r.yMax = yMax;
    return r;
}

inline swfcore::Matrix make_matrix(float tx, float ty, float scale = 1.0f)
{
    swfcore::Matrix m;
    m.a = scale;
    m.d = scale;
    m.tx = tx;
    m.ty = ty;
    return m;
}

// A filled rectangle: it hits inside its bounds (edges included) and, when
// drawn, notes "draw:<instance name>" in the installed recording handler.
class RectDefinition : public swfcore::CharacterDef {
public:
    explicit RectDefinition(const swfcore::Rect& bounds) : CharacterDef(nullptr, 1), mBounds(bounds) {}

    void display(swfcore::Character* instance) override
    {
        // With no handler installed nothing is noted. The cast is unchecked, so an installed
        // handler has to be a RecordingRenderHandler.
        if (auto* handler = static_cast<RecordingRenderHandler*>(swfcore::get_render_handler())) {
            handler->note(std::string("draw:") + instance->getName().c_str());
        }
    }
    bool pointTest(float x, float y) override
    {
        return x >= mBounds.xMin && x <= mBounds.xMax && y >= mBounds.yMin && y <= mBounds.yMax;
    }
    void getBounds(swfcore::Rect& rect) override { rect = mBounds; }

private:
    swfcore::Rect mBounds;
};

// A container that notes its events and advances, and may run an action
// when advanced.
class TestContainer : public swfcore::DisplayObjectContainer {
public:
    TestContainer(swfcore::Player* player, std::vector<std::string>* log)
        : DisplayObjectContainer(player, nullptr, 5, kContainerId), mLog(log)
    {
    }

    bool onEvent(const swfcore::EventId& event) override
    {
        // A container named "box" that gets an event with id 4 logs "box:4". A null log turns the
        // notes off.
        if (mLog != nullptr) {
            mLog->push_back(std::string(getName().c_str()) + ":" + std::to_string(event.getId()));
        }
        return false;
    }
    void advance(float deltaSeconds) override
    {
        if (mLog != nullptr) {
            mLog->push_back(std::string("advance:") + getName().c_str());
        }
        if (onAdvance) {
            onAdvance();
        }
        DisplayObjectContainer::advance(deltaSeconds);
        // This is read after onAdvance and the base advance have run, so the callback can still
        // change keepAdvancing for the current call.
        setNeedsAdvance(keepAdvancing);
    }
    void display() override
    {
        if (auto* handler = static_cast<RecordingRenderHandler*>(swfcore::get_render_handler())) {
            handler->note(std::string("draw:") + getName().c_str());
        }
        DisplayObjectContainer::display();
    }

    std::function<void()> onAdvance;
    bool keepAdvancing = false;

private:
    // Not owned: the vector has to outlive every call that may log to it.
    std::vector<std::string>* mLog;
};

inline swfcore::StrongRef<TestContainer> make_container(swfcore::Player* player, const char* name,
                                                        std::vector<std::string>* log = nullptr)
{
    auto c = make_object<TestContainer>(player, log);
    c->setName(name);
    return c;
}

inline swfcore::StrongRef<swfcore::GenericCharacter> make_shape(swfcore::Player* player, const char* name,
                                                                const swfcore::Rect& bounds, int32_t id = 1)
{
    auto definition = make_object<RectDefinition>(bounds);
    auto shape = make_object<swfcore::GenericCharacter>(player, definition.get(), nullptr, id);
    shape->setName(name);
    return shape;
}

// Puts the child on the container's list at the depth, as a creator would.
inline void add_child(swfcore::DisplayObjectContainer* container, swfcore::Character* child, int32_t depth,
                      int32_t clipDepth = 0)
{
    // The parent is set first, so the child already knows it when the list receives the child.
    child->setParent(container);
    container->getDisplayList().addDisplayObject(child, depth, false, nullptr, nullptr, 0.0f, clipDepth);
}

// Installs a recording handler for the scope.
class ScopedRecordingHandler {
public:
    // The handler member is declared before mPrevious, so it is fully built when its address is
    // handed over here.
    ScopedRecordingHandler() : mPrevious(swfcore::set_render_handler(&handler)) {}
    // The destructor body runs before the members are destroyed, so the previous handler is back
    // while this one still exists. Nested scopes unwind in reverse order.
    ~ScopedRecordingHandler() { swfcore::set_render_handler(mPrevious); }
    ScopedRecordingHandler(const ScopedRecordingHandler&) = delete;
    ScopedRecordingHandler& operator=(const ScopedRecordingHandler&) = delete;

    RecordingRenderHandler handler;

private:
    swfcore::RenderHandler* mPrevious;
};

}  // namespace swftest
