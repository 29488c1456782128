/*
 * Checks that a CharacterHandle stays bound to the object it was taken from and does not pick up a
 * later object with the same name under the same parent. An empty handle is tried first, then one
 * whose object is collected and remade, then event listeners added and removed through the handle.
 * Objects go away only when both the display list and the test's own references let go before
 * collectAll.
 */
#include <gtest/gtest.h>

#include <string>

#include "DisplayTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::Character;
using swfcore::CharacterHandle;
using swftest::add_child;
using swftest::make_container;
using swftest::make_rect;
using swftest::make_shape;
using swftest::ScopedLibrary;

int sHandleEvents = 0;
std::string sHandleEventType;

void count_handle_event(swfcore::NativeEventCall& call)
{
    ++sHandleEvents;
    sHandleEventType = call.type.c_str();
}

// A second callback that is never registered, for trying a removal that must miss.
void other_handle_event(swfcore::NativeEventCall&) {}

TEST(CharacterHandle, AHandleNeverFollowsToANewObjectAtItsPath)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto root = make_container(&player, "root");
    auto menu = make_container(&player, "menu");
    auto item = make_shape(&player, "item", make_rect(0, 0, 1, 1));
    add_child(root.get(), menu.get(), 1);
    add_child(menu.get(), item.get(), 1);
    player.setRoot(root.get());

    CharacterHandle handle;
    EXPECT_FALSE(handle.isValid());
    // Starts as 1, so the undefined read below shows that invokeMethod on an empty handle resets
    // its result.
    swfcore::ASValue result(1);
    handle.invokeMethod(result, "anything", nullptr, 0);
    EXPECT_TRUE(result.isUndefined());
    handle.addEventListener("ping", count_handle_event, 0, false, 0);

    item->getHandle(handle);
    EXPECT_EQ(handle.getCharacter(), item.get());

    // The timeline remakes the item: the new object needs a new handle.
    menu->getDisplayList().clear();
    // This reference would keep the item alive through collectAll, and the handle would still find
    // it.
    item = nullptr;
    player.collectAll();
    auto remade = make_shape(&player, "item", make_rect(0, 0, 2, 2));
    add_child(menu.get(), remade.get(), 1);
    EXPECT_EQ(handle.getCharacter(), nullptr);
    EXPECT_FALSE(handle.isValid());
    remade->getHandle(handle);

    // Listeners through the handle; removal matches the callback alone.
    sHandleEvents = 0;
    handle.addEventListener("ping", count_handle_event, 7, false, 0);
    swfcore::StrongRef<swfcore::ASEvent> ping = Character::fetchEvent(&player, "ping", false);
    remade->dispatchEvent(ping.get());
    EXPECT_EQ(sHandleEvents, 1);
    EXPECT_EQ(sHandleEventType, "ping");
    // Both removals miss: the first names another callback, the second passes true where the
    // listener was added with false.
    handle.removeEventListener("ping", other_handle_event, false);
    handle.removeEventListener("ping", count_handle_event, true);
    EXPECT_TRUE(remade->hasEventListener("ping"));
    handle.removeEventListener("ping", count_handle_event, false);
    EXPECT_FALSE(remade->hasEventListener("ping"));

    // Once the object is gone the handle finds nothing.
    menu->getDisplayList().clear();
    remade = nullptr;
    // The event was dispatched to the object, so it is released as well before collecting.
    ping = nullptr;
    player.collectAll();
    EXPECT_EQ(handle.getCharacter(), nullptr);

    root->getDisplayList().clear();
    player.setRoot(nullptr);
    root = nullptr;
    menu = nullptr;
    player.collectAll();
}

}  // namespace
