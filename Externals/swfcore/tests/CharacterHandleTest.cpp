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

void other_handle_event(swfcore::NativeEventCall&) {}

TEST(CharacterHandle, PathsLeadFromTheRoot)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto root = make_container(&player, "root");
    auto menu = make_container(&player, "menu");
    auto item = make_shape(&player, "item", make_rect(0, 0, 1, 1));
    add_child(root.get(), menu.get(), 1);
    add_child(menu.get(), item.get(), 1);
    player.setRoot(root.get());

    struct Case {
        const char* path;
        Character* expected;
    } const cases[] = {
        {"/", root.get()},      {"/menu", menu.get()},   {"/menu/item", item.get()},
        {"/menu/", menu.get()}, {"/menu/none", nullptr}, {"/menu/item/below", nullptr},  // a shape has no children
        {"/Menu", nullptr},  // names are compared with their case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CharacterHandle::findByPath(&player, c.path), c.expected);
    }
    EXPECT_EQ(CharacterHandle::findByPath(nullptr, "/"), nullptr);

    root->getDisplayList().clear();
    menu->getDisplayList().clear();
    player.setRoot(nullptr);
    root = nullptr;
    player.collectAll();
}

TEST(CharacterHandle, AHandleFindsTheObjectNowAtItsPath)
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
    EXPECT_TRUE(handle.invokeMethod("anything", nullptr, 0).isUndefined());
    EXPECT_FALSE(handle.addEventListener("ping", count_handle_event, 0, false, 0));

    item->getHandle(handle);
    EXPECT_STREQ(handle.getPath().c_str(), "/menu/item");
    EXPECT_EQ(handle.getCharacter(), item.get());

    // The timeline remakes the item: the handle follows to the new one.
    menu->getDisplayList().clear();
    item = nullptr;
    player.collectAll();
    auto remade = make_shape(&player, "item", make_rect(0, 0, 2, 2));
    add_child(menu.get(), remade.get(), 1);
    EXPECT_EQ(handle.getCharacter(), remade.get());

    // Listeners through the handle; removal matches the callback alone.
    sHandleEvents = 0;
    ASSERT_TRUE(handle.addEventListener("ping", count_handle_event, 7, false, 0));
    swfcore::StrongRef<swfcore::ASEvent> ping = Character::fetchEvent(&player, "ping", false);
    remade->dispatchEvent(ping.get());
    EXPECT_EQ(sHandleEvents, 1);
    EXPECT_EQ(sHandleEventType, "ping");
    handle.removeEventListener("ping", other_handle_event, false);
    handle.removeEventListener("ping", count_handle_event, true);
    EXPECT_TRUE(remade->hasEventListener("ping"));
    handle.removeEventListener("ping", count_handle_event, false);
    EXPECT_FALSE(remade->hasEventListener("ping"));

    // Once nothing is at the path the handle finds nothing.
    menu->getDisplayList().clear();
    remade = nullptr;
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
