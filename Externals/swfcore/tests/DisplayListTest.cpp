/*
 * Exercises the child list of a container by editing it directly and comparing its order, events
 * and draw calls with expected text. The small tests fill a box with named shapes or containers,
 * make one kind of change and turn the outcome into a single string, taken from the list itself,
 * from a log the containers write to, from script events or from a recording render handler. The
 * last test drives a list and a plain vector model with the same random edits and compares the two
 * after every step. Each test creates its ScopedLibrary before its characters, and the tests that
 * own a Player let go of the container before they call collectAll.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Avm2TestSupport.h"
#include "DisplayTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::Character;
using swfcore::DisplayList;
using swfcore::StrongRef;
using swftest::add_child;
using swftest::make_container;
using swftest::make_rect;
using swftest::make_shape;
using swftest::ScopedLibrary;

// Puts one space between entries, so a whole log compares as one string. The separator depends on
// the output so far being empty, which means that empty strings at the front add no space.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += (out.empty() ? "" : " ") + line;
    }
    return out;
}

// The children's names in list order, each with its depth.
std::string order(DisplayList& list)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.size(); ++i) {
        // Yields text such as "a@1 b@2", so one comparison covers position and depth together. Two
        // children on one depth, or an order that disagrees with the depths, stay visible.
        names.push_back(std::string(list.at(i)->getName().c_str()) + "@" + std::to_string(list.at(i)->getDepth()));
    }
    return joined(names);
}

TEST(DisplayList, NextHighestDepth)
{
    ScopedLibrary library;
    // The answer is one above the highest depth in use, but not less than 16384. Depths 1 and
    // 20000 give 20001, while 5 alone would give 6 and is raised to 16384. The pair 16383 and
    // 16384 checks both sides of that floor: the first gives 16384 by either rule, the second has
    // to move on to 16385.
    struct Case {
        std::vector<int32_t> depths;
        int32_t next;
    } const cases[] = {{{}, 16384}, {{1, 20000}, 20001}, {{5}, 16384}, {{16383}, 16384}, {{16384}, 16385}};
    for (const Case& c : cases) {
        auto box = make_container(nullptr, "box");
        // Keeps a reference to every shape for as long as the list is being asked, independent of
        // what the list itself holds.
        std::vector<StrongRef<swfcore::GenericCharacter>> children;
        for (int32_t depth : c.depths) {
            children.push_back(make_shape(nullptr, "s", make_rect(0, 0, 1, 1)));
            add_child(box.get(), children.back().get(), depth);
        }
        EXPECT_EQ(box->getDisplayList().getNextHighestDepth(), c.next);
    }
}

TEST(DisplayList, RemoveByDepthAndId)
{
    // Each case starts from "three@5 seven@5", because a child added to an occupied depth goes in
    // front of the one already there. An id of -1 matches any child and so takes the first, three;
    // id 7 has to look past three to find its target on the same depth.
    struct Case {
        const char* name;
        int32_t id;
        const char* left;
        const char* printed;
    } const cases[] = {
        {"the second of the depth", 7, "three@5", ""},
        {"the first of the depth", 3, "seven@5", ""},
        {"any", -1, "seven@5", ""},
        {"no such id", 9, "three@5 seven@5", "removeDisplayObject: no character at depth 5 with id 9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        auto box = make_container(nullptr, "box");
        auto seven = make_shape(nullptr, "seven", make_rect(0, 0, 1, 1), 7);
        auto three = make_shape(nullptr, "three", make_rect(0, 0, 1, 1), 3);
        add_child(box.get(), seven.get(), 5);
        add_child(box.get(), three.get(), 5);
        box->getDisplayList().removeDisplayObject(5, c.id);
        // Nothing sits at depth 6, and removal from an empty depth is silent whatever the id. The
        // message is expected for depth 5 alone, where children exist but none has id 9.
        box->getDisplayList().removeDisplayObject(6, c.id);
        EXPECT_EQ(order(box->getDisplayList()), c.left);
        EXPECT_EQ(library.host.printed(), c.printed);
    }
}

TEST(DisplayList, DepthChangesSwapsAndNames)
{
    ScopedLibrary library;
    auto box = make_container(nullptr, "box");
    auto a = make_shape(nullptr, "a", make_rect(0, 0, 1, 1));
    auto b = make_shape(nullptr, "b", make_rect(0, 0, 1, 1));
    // Shares the name "a" with another child on purpose, so that the lookups by name further down
    // have two candidates to choose from.
    auto c = make_shape(nullptr, "a", make_rect(0, 0, 1, 1));
    auto unnamed = make_shape(nullptr, "", make_rect(0, 0, 1, 1));
    DisplayList& list = box->getDisplayList();
    add_child(box.get(), b.get(), 2);
    add_child(box.get(), a.get(), 1);
    EXPECT_EQ(order(list), "a@1 b@2");

    // Onto an occupied depth the moved child goes first; the occupant keeps
    // its depth.
    list.changeDepth(a.get(), 2);
    EXPECT_EQ(order(list), "a@2 b@2");
    EXPECT_EQ(list.getCharacterAtDepth(2), a.get());
    // Puts a back on its own depth, so the swap below starts from "a@1 b@2" again with two
    // distinct depths.
    list.changeDepth(a.get(), 1);

    // A swap exchanges the entries, not the depths.
    list.swap(a.get(), b.get());
    EXPECT_EQ(order(list), "b@2 a@1");
    list.swap(a.get(), a.get());
    // The unnamed shape has not been added yet. Swapping with a child outside the list, like
    // swapping a child with itself, leaves the list as it was.
    list.swap(a.get(), unnamed.get());
    EXPECT_EQ(order(list), "b@2 a@1");
    // Restores the sorted order before more children are inserted by depth.
    list.swap(a.get(), b.get());

    // The name index keeps the lowest depth of a name.
    add_child(box.get(), c.get(), 0);
    add_child(box.get(), unnamed.get(), 3);
    EXPECT_EQ(list.getByName("a"), c.get());
    EXPECT_EQ(list.findByName("a"), c.get());
    // Lookup is case sensitive here, and the empty name finds nothing even though a child with an
    // empty name is in the list at depth 3.
    EXPECT_EQ(list.getByName("A"), nullptr);
    EXPECT_EQ(list.getByName(""), nullptr);
    // With c gone the name must lead to the remaining "a" at depth 1, so removal has to repair the
    // index and not just drop the name's entry.
    list.removeCharacter(c.get());
    EXPECT_EQ(list.getByName("a"), a.get());
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(c->getDepth(), 0);
}

TEST(DisplayList, ScriptRemovalDismantlesFromTheLeaves)
{
    ScopedLibrary library;
    std::vector<std::string> log;
    // All three containers write to the same log, which is what makes the order across the two
    // levels comparable.
    auto box = make_container(nullptr, "box", &log);
    auto parent = make_container(nullptr, "parent", &log);
    auto child = make_container(nullptr, "child", &log);
    add_child(box.get(), parent.get(), 1);
    add_child(parent.get(), child.get(), 1);
    // Only the outer child is removed by the call. The inner one is reached through its parent,
    // and the checks below expect both lists to be empty at the end.
    box->getDisplayList().removeDisplayObject(1, -1);
    // Kill focus (21), then unload (11), children first.
    EXPECT_EQ(joined(log), "child:21 child:11 parent:21 parent:11");
    EXPECT_EQ(box->getDisplayList().size(), 0);
    EXPECT_EQ(parent->getDisplayList().size(), 0);
}

// Lives outside the tests because the native listener is a plain function that receives nothing
// but the call, so it has no test object to write to.
std::vector<std::string> sEvents;

void note_event(const swfcore::FunctionCall& call)
{
    auto* event = swfcore::as_cast<swfcore::ASObject::kEventId, swfcore::ASEvent>(call.arg(0).toObject());
    // The user data given to make_native tells the listeners apart: "added:1" was heard on the
    // child and "added:2" on the box.
    sEvents.push_back(std::string(event->getType().c_str()) + ":" + std::to_string(call.userData));
}

TEST(DisplayList, BytecodeMoviesAnnounceAdditionsAndRemovals)
{
    ScopedLibrary library;
    swfcore::Player player;
    player.setAS3(true);
    {
        auto box = make_container(&player, "box");
        auto child = make_shape(&player, "child", make_rect(0, 0, 1, 1));
        auto onChild = swftest::make_native(note_event, 1);
        auto onBox = swftest::make_native(note_event, 2);
        for (const char* type : {"added", "addedToStage", "removed", "removedFromStage"}) {
            child->addEventListener(type, onChild.get(), false, 0, false);
            box->addEventListener(type, onBox.get(), false, 0, false);
        }
        // The box must be on stage before the child is added, otherwise the addition would not
        // bring the child onto the stage. The log is cleared afterwards because the box itself
        // listens for "addedToStage".
        box->setOnStage(true);
        sEvents.clear();
        add_child(box.get(), child.get(), 1);
        // The "added" event reaches the child first and then bubbles to the box, while
        // "addedToStage" is heard on the child alone. Removal below follows the same pattern.
        EXPECT_EQ(joined(sEvents), "added:1 added:2 addedToStage:1");
        sEvents.clear();
        box->getDisplayList().removeCharacterAt(0);
        EXPECT_EQ(joined(sEvents), "removed:1 removed:2 removedFromStage:1");
        EXPECT_FALSE(child->isOnStage());
    }
    player.collectAll();
}

TEST(DisplayList, ChangesDuringAdvanceDoNotDisturbTheWalk)
{
    ScopedLibrary library;
    std::vector<std::string> log;
    auto box = make_container(nullptr, "box", &log);
    auto a = make_container(nullptr, "a", &log);
    auto b = make_container(nullptr, "b", &log);
    auto late = make_container(nullptr, "late", &log);
    add_child(box.get(), a.get(), 1);
    add_child(box.get(), b.get(), 2);
    // Gives the walk a reason to answer true. Since b is taken out of the list while a advances, a
    // true result also shows that b's answer still counted.
    b->keepAdvancing = true;
    // Runs in the middle of the walk, when a is being advanced, and changes the list on both sides
    // of it: b after it goes away and late appears before it.
    a->onAdvance = [&] {
        box->getDisplayList().removeCharacter(b.get());
        add_child(box.get(), late.get(), 0);
    };
    EXPECT_TRUE(box->getDisplayList().advanceChildren(0.1f));
    // The walk covers the children present when it began. So b is unloaded and still advanced
    // after that, and late, added at depth 0, is not advanced in this round although the list
    // already shows it.
    EXPECT_EQ(joined(log), "advance:a b:21 b:11 advance:b");
    EXPECT_EQ(order(box->getDisplayList()), "late@0 a@1");
}

TEST(DisplayList, ClipLayersAndMasksDrawInOrder)
{
    ScopedLibrary library;
    struct Case {
        const char* name;
        bool masked;
        const char* expected;
    } const cases[] = {
        // Each mask wrapper first replays what is queued and flushes.
        {"clip layer over depths 2 and 3", false,
         "flush beginSubmitMask draw:clip flush endSubmitMask draw:a draw:b flush disableMask draw:c"},
        {"masked child", true,
         "flush beginSubmitMask draw:clip flush endSubmitMask draw:a draw:b flush disableMask flush beginSubmitMask "
         "draw:m flush endSubmitMask draw:c flush disableMask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swftest::ScopedRecordingHandler scoped;
        auto box = make_container(nullptr, "box");
        auto clip = make_shape(nullptr, "clip", make_rect(0, 0, 1, 1));
        auto a = make_shape(nullptr, "a", make_rect(0, 0, 1, 1));
        auto b = make_shape(nullptr, "b", make_rect(0, 0, 1, 1));
        auto cc = make_shape(nullptr, "c", make_rect(0, 0, 1, 1));
        auto mask = make_shape(nullptr, "m", make_rect(0, 0, 1, 1));
        auto hidden = make_shape(nullptr, "hidden", make_rect(0, 0, 1, 1));
        // The last argument makes clip a clip layer up to depth 3. Shapes a and b at depths 2 and
        // 3 draw inside it, and the mask is switched off before c at depth 4.
        add_child(box.get(), clip.get(), 1, 3);
        add_child(box.get(), a.get(), 2);
        add_child(box.get(), b.get(), 3);
        add_child(box.get(), cc.get(), 4);
        add_child(box.get(), hidden.get(), 5);
        // An invisible child must leave no trace in the calls, so the expected texts do not
        // mention it.
        hidden->setVisible(false);
        if (c.masked) {
            add_child(box.get(), mask.get(), 6);
            // As a mask, this shape is not drawn at its own turn at depth 6. It is drawn once,
            // just before c, between the calls that submit the mask.
            mask->setIsMask(true);
            cc->setMask(mask.get());
        }
        // Displays the list and not the box, so no "draw:box" appears in the recorded names.
        box->getDisplayList().display(false, false);
        EXPECT_EQ(scoped.handler.names(), c.expected);
    }
}

TEST(DisplayList, AClipLayerGivesBackTheBlendModeItsContainerDrawsWith)
{
    ScopedLibrary library;
    struct Case {
        const char* name;
        // Modes in the order they are pushed, so the last one is in force. With 5 and then 3 the
        // layer must set 3 again once its mask has been submitted and before a is drawn; with
        // nothing pushed no setBlendMode may appear.
        std::vector<int32_t> modes;
        const char* expected;
    } const cases[] = {
        {"no blend mode in force", {}, "flush beginSubmitMask draw:clip flush endSubmitMask draw:a flush disableMask"},
        {"the innermost mode comes back",
         {5, 3},
         "flush beginSubmitMask draw:clip flush endSubmitMask setBlendMode(3) draw:a flush disableMask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swftest::ScopedRecordingHandler scoped;
        swfcore::Player player;
        auto box = make_container(&player, "box");
        auto clip = make_shape(&player, "clip", make_rect(0, 0, 1, 1));
        auto a = make_shape(&player, "a", make_rect(0, 0, 1, 1));
        add_child(box.get(), clip.get(), 1, 2);
        add_child(box.get(), a.get(), 2);
        for (int32_t mode : c.modes) {
            player.pushBlendMode(mode);
        }
        box->getDisplayList().display(false, false);
        std::string seen;
        for (const auto& call : scoped.handler.calls) {
            // Arguments are added for setBlendMode alone, which keeps the other calls comparable
            // by name.
            seen += (seen.empty() ? "" : " ") + call.name + (call.name == "setBlendMode" ? "(" + call.args + ")" : "");
        }
        EXPECT_EQ(seen, c.expected);
        // Pops exactly as many modes as were pushed. The empty stack checked below then shows that
        // displaying the list neither left a mode behind nor took one away.
        for (size_t i = 0; i < c.modes.size(); ++i) {
            player.popBlendMode();
        }
        int32_t top = -1;
        EXPECT_FALSE(player.getTopBlendMode(top));
        box->getDisplayList().clear();
        box = nullptr;
        player.collectAll();
    }
}

TEST(DisplayList, AnAS3ContainersDeclaredPropertyHoldsTheChildOfThatName)
{
    ScopedLibrary library;
    swfcore::Player player;
    player.setAS3(true);
    // The bytecode declares a class Menu with one trait slot named "item". Reading it registers
    // the class with the player, which is why the lookup below can find it.
    auto abc = swftest::read_abc(player,
                                 swftest::assemble_abc(R"(
ns $pub package "p"
mn $Menu qname $pub "Menu"
method $init
end
method $cinit
end
class $Menu
  name $Menu
  super "Object"
  iinit $init
  cinit $cinit
  itrait slot "item" type "Object"
end
)",
                                                       false),
                                 false);
    swfcore::ASClass* menuClass =
        player.getClassRegistry().lookupClass(swfcore::String("p"), swfcore::String("Menu"), true);
    ASSERT_NE(menuClass, nullptr);
    auto box = make_container(&player, "box");
    // Gives a plain container the traits of Menu, so it has the declared slot without an object
    // being built by a script constructor.
    menuClass->initInstance(box.get());
    const int32_t slot = box->getTraits()->findSlot(box->getNameId(swfcore::String("item")));
    ASSERT_GE(slot, 1);

    struct Case {
        const char* childName;
        bool held;
    } const cases[] = {
        {"item", true},
        {"other", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.childName);
        auto child = make_shape(&player, c.childName, make_rect(0, 0, 1, 1));
        add_child(box.get(), child.get(), 1);
        swfcore::ASValue value;
        ASSERT_TRUE(box->getSlot(slot, value));
        EXPECT_EQ(value.toObject() == child.get(), c.held);
        box->getDisplayList().removeCharacter(child.get());
        // After removal the slot reads undefined in all three cases. For "item" this means the
        // list cleared what it had stored; for the others the slot was not filled in the first
        // place.
        ASSERT_TRUE(box->getSlot(slot, value));
        EXPECT_TRUE(value.isUndefined());
    }
    box = nullptr;
    abc = nullptr;
    player.collectAll();
}

}  // namespace

namespace {

// The list's rules written plainly over (child, depth) pairs in array order.
struct PlainList {
    std::vector<std::pair<Character*, int32_t>> entries;

    // The same halving search as the list's, over whatever order it holds.
    size_t firstNotBelow(int32_t depth) const
    {
        size_t low = 0;
        size_t high = entries.size();
        while (low < high) {
            const size_t mid = (low + high) / 2;
            if (entries[mid].second < depth) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    }
    void erase(size_t at) { entries.erase(entries.begin() + std::ptrdiff_t(at)); }
    // Compares by identity and answers the number of entries when the child is not listed, so
    // callers test against the size.
    size_t find(Character* child) const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].first == child) {
                return i;
            }
        }
        return entries.size();
    }
};

}  // namespace

TEST(DisplayList, RandomEditsKeepTheOrderAndDepthsOfThePlainRules)
{
    ScopedLibrary library;
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        // The generator's output is fixed by the seed and is reduced with plain remainders, so a
        // failing seed and step can be repeated. Adding, dropping or reordering a draw changes
        // every later step.
        std::mt19937 random(seed);
        auto box = make_container(nullptr, "box");
        DisplayList& list = box->getDisplayList();
        std::vector<StrongRef<swfcore::GenericCharacter>> pool;
        for (int32_t i = 0; i < 24; ++i) {
            pool.push_back(make_shape(nullptr, "s", make_rect(0, 0, 1, 1)));
        }
        PlainList plain;
        for (int32_t step = 0; step < 400; ++step) {
            // Twenty depths for up to 24 children make shared depths common, which is where the
            // placement rules matter.
            const int32_t depth = 1 + int32_t(random() % 20);
            Character* some = pool[random() % pool.size()].get();
            const size_t listed = plain.find(some);
            switch (random() % 7) {
            case 0:
            case 1: {
                if (listed != plain.entries.size()) {
                    break;
                }
                const bool replace = random() % 2 == 0;
                size_t at = plain.firstNotBelow(depth);
                if (replace && at < plain.entries.size() && plain.entries[at].second == depth) {
                    plain.erase(at);
                    // Searches again after the erase, because a shorter and perhaps unsorted array
                    // makes the search probe other entries and can give another position.
                    at = plain.firstNotBelow(depth);
                }
                plain.entries.insert(plain.entries.begin() + std::ptrdiff_t(at), {some, depth});
                some->setParent(box.get());
                list.addDisplayObject(some, depth, replace, nullptr, nullptr, 0.0f, 0);
                break;
            }
            case 2: {
                const size_t at = plain.firstNotBelow(depth);
                if (at < plain.entries.size() && plain.entries[at].second == depth) {
                    plain.erase(at);
                }
                list.removeDisplayObject(depth, -1);
                break;
            }
            case 3:
                if (listed != plain.entries.size()) {
                    // The child leaves before its new place is searched, so its own entry cannot
                    // influence the result. Moving the first of depths {1, 2} to 2 searches {2},
                    // gets 0 and puts the child in front of the occupant. A move to the depth it
                    // already has goes through the same steps.
                    plain.entries.erase(plain.entries.begin() + std::ptrdiff_t(listed));
                    plain.entries.insert(plain.entries.begin() + std::ptrdiff_t(plain.firstNotBelow(depth)),
                                         {some, depth});
                    list.changeDepth(some, depth);
                }
                break;
            case 4: {
                Character* other = pool[random() % pool.size()].get();
                const size_t second = plain.find(other);
                if (some != other && listed != plain.entries.size() && second != plain.entries.size()) {
                    // Child and depth are both exchanged, so the two entries trade places whole.
                    // The list is called even for equal or unlisted children, where the model
                    // stays unchanged.
                    std::swap(plain.entries[listed].first, plain.entries[second].first);
                    std::swap(plain.entries[listed].second, plain.entries[second].second);
                }
                list.swap(some, other);
                break;
            }
            case 5:
                if (listed != plain.entries.size()) {
                    const int32_t last = int32_t(plain.entries.size()) - 1;
                    const int32_t wanted = int32_t(random() % 30) - 5;
                    // The wanted index runs from -5 to 24 and is clamped to the ends of the array,
                    // while the list receives it unclamped. Since the child is listed, the last
                    // index is at least 0.
                    const int32_t to = wanted < 0 ? 0 : (wanted > last ? last : wanted);
                    if (size_t(to) != listed) {
                        const auto moved = plain.entries[listed];
                        plain.entries.erase(plain.entries.begin() + std::ptrdiff_t(listed));
                        // After the erase the index is already the final position. Moving the
                        // first of {A, B, C} to 2 leaves {B, C} and inserts at the end, giving {B,
                        // C, A}. The depth goes along unchanged.
                        plain.entries.insert(plain.entries.begin() + to, moved);
                    }
                    list.moveToIndex(some, wanted);
                }
                break;
            default: {
                // Indices run from -1 to 24, and 24 lies past the end even of a full list, so both
                // kinds of invalid index occur. These and equal indices must change nothing.
                const int32_t a = int32_t(random() % 26) - 1;
                const int32_t b = int32_t(random() % 26) - 1;
                const int32_t n = int32_t(plain.entries.size());
                if (a != b && a >= 0 && b >= 0 && a < n && b < n) {
                    std::swap(plain.entries[size_t(a)], plain.entries[size_t(b)]);
                }
                list.swapAt(a, b);
                break;
            }
            }
            ASSERT_EQ(list.size(), int32_t(plain.entries.size())) << "step " << step;
            for (size_t i = 0; i < plain.entries.size(); ++i) {
                ASSERT_EQ(list.at(int32_t(i)), plain.entries[i].first) << "step " << step << " entry " << i;
                ASSERT_EQ(list.at(int32_t(i))->getDepth(), plain.entries[i].second) << "step " << step;
            }
            // Probes one depth beyond each end of the range in use. A search that misses in an
            // unsorted list is compared too: the index must match the model's, and the character
            // is null unless the entry at that index has exactly this depth.
            for (int32_t d = 0; d <= 21; ++d) {
                const size_t at = plain.firstNotBelow(d);
                ASSERT_EQ(list.getIndexOfDepth(d), int32_t(at)) << "step " << step << " depth " << d;
                Character* expected =
                    at < plain.entries.size() && plain.entries[at].second == d ? plain.entries[at].first : nullptr;
                ASSERT_EQ(list.getCharacterAtDepth(d), expected) << "step " << step << " depth " << d;
            }
        }
        list.clear();
    }
}
