/*
 * These tests call the dispatcher natively and check which listeners run, in what order and in
 * which phase. Most build a Tree of three nested containers, register labelled functions on it and
 * dispatch an event from the leaf. All those functions share run_listener, which uses its userData
 * as an index into sListeners, appends "label:phase" to sLog and then runs the listener's action.
 * Tree keeps its functions in step with sListeners, so that list must be cleared before a Tree is
 * built. The last tests cover table queries, removal of native listeners and garbage collection
 * marking.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::ASEvent;
using swfcore::ASEventDispatcher;
using swfcore::StrongRef;
using swftest::ScopedLibrary;

// Every listener of a case: its label and what it does when called.
struct Listener {
    std::string label;
    // May be empty, in which case the call is only logged.
    std::function<void(ASEvent*)> action;
};
// Each index here is also the userData of a function and its position in Tree::functions. The list
// is global because run_listener is a plain function that receives only that number.
std::vector<Listener> sListeners;
std::vector<std::string> sLog;

void run_listener(const swfcore::FunctionCall& call)
{
    auto* event = swfcore::as_cast<swfcore::ASObject::kEventId, ASEvent>(call.arg(0).toObject());
    // A reference into the vector, so an action must not create listeners through Tree::listener:
    // growing sListeners could move the entry, and the action being run with it.
    const Listener& listener = sListeners[call.userData];
    // Logged before the action runs, so the entry shows the phase on arrival. The native phase
    // counts from 0; adding 1 gives the numbers scripts see: 1 for capture, 2 for target, 3 for
    // bubbling.
    sLog.push_back(listener.label + ":" + std::to_string(event->phase + 1));
    if (listener.action) {
        listener.action(event);
    }
}

// A three-level tree (root, mid, leaf) and the case's listener functions.
struct Tree {
    StrongRef<swftest::TestContainer> root = swftest::make_container(nullptr, "root");
    StrongRef<swftest::TestContainer> mid = swftest::make_container(nullptr, "mid");
    StrongRef<swftest::TestContainer> leaf = swftest::make_container(nullptr, "leaf");
    // Holds a reference to each function for the life of the tree, which keeps the raw pointers
    // returned by listener and find valid.
    std::vector<StrongRef<swfcore::ASCppFunction>> functions;

    Tree()
    {
        swftest::add_child(root.get(), mid.get(), 1);
        swftest::add_child(mid.get(), leaf.get(), 1);
    }
    swfcore::ASCppFunction* listener(const char* label, std::function<void(ASEvent*)> action = nullptr)
    {
        // The entry goes in first, so size() - 1 is its own index. The second listener made gets
        // userData 1 and logs as sListeners[1].
        sListeners.push_back(Listener{label, std::move(action)});
        functions.push_back(swftest::make_native(run_listener, sListeners.size() - 1));
        return functions.back().get();
    }
    // Searches by label and returns the function at the same index, the first one if labels
    // repeat, or null if there is none. This works only if sListeners was empty when the tree was
    // built.
    swfcore::ASCppFunction* find(const char* label)
    {
        for (size_t i = 0; i < sListeners.size(); ++i) {
            if (sListeners[i].label == label) {
                return functions[i].get();
            }
        }
        return nullptr;
    }
};

// The event has no Player. Callers often pass get() on the returned temporary, which lives until
// the dispatch call has finished.
StrongRef<ASEvent> make_event(const char* type, bool bubbles)
{
    auto event = swftest::make_object<ASEvent>(static_cast<swfcore::Player*>(nullptr), type);
    event->bubbles = bubbles;
    return event;
}

TEST(EventDispatcher, ListenerCases)
{
    ScopedLibrary library;
    struct Case {
        const char* name;
        std::function<void(Tree&)> act;
        // The log entries joined by single spaces; empty when no listener may run.
        const char* expected;
    } const cases[] = {
        {"equal priorities run in add order",
         [](Tree& t) {
             // The three arguments after the function are the capture flag, the priority and the
             // weak flag.
             t.leaf->addEventListener("x", t.listener("A"), false, 0, false);
             t.leaf->addEventListener("x", t.listener("B"), false, 0, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "A:2 B:2"},
        {"a higher priority runs first",
         [](Tree& t) {
             t.leaf->addEventListener("x", t.listener("A"), false, 0, false);
             t.leaf->addEventListener("x", t.listener("B"), false, 0, false);
             // Added last but with priority 5, so it must overtake the two at 0, which keep their
             // own order.
             t.leaf->addEventListener("x", t.listener("C"), false, 5, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "C:2 A:2 B:2"},
        {"adding again moves a listener behind its group",
         [](Tree& t) {
             t.leaf->addEventListener("x", t.listener("A"), false, 0, false);
             t.leaf->addEventListener("x", t.listener("B"), false, 0, false);
             // find returns the function already registered, so this is a repeat and not a third
             // listener. The order A, B becomes B, A, and A still runs once.
             t.leaf->addEventListener("x", t.find("A"), false, 0, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "B:2 A:2"},
        {"one function in both tables gives two entries",
         [](Tree& t) {
             swfcore::ASCppFunction* a = t.listener("A");
             t.leaf->addEventListener("x", a, true, 0, false);
             t.leaf->addEventListener("x", a, false, 0, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
             // Removes the non-capture entry only. The first dispatch logs A:1 A:2, and the second
             // just A:1 from the capture entry that remains.
             t.leaf->removeEventListener("x", a, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "A:1 A:2 A:1"},
        {"a listener removed during a delivery still runs in it",
         [](Tree& t) {
             Tree* tree = &t;
             // B does not exist yet when this action is created. It is looked up by label when A
             // runs, by which time B has been added.
             t.leaf->addEventListener(
                 "x",
                 t.listener("A", [tree](ASEvent*) { tree->leaf->removeEventListener("x", tree->find("B"), false); }),
                 false, 0, false);
             t.leaf->addEventListener("x", t.listener("B"), false, 0, false);
             // A removes B while this delivery is under way, yet B still runs; the removal shows
             // only in the next dispatch, which logs A:2 alone.
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "A:2 B:2 A:2"},
        {"capture, target and bubbling phases",
         [](Tree& t) {
             // The listeners are added in a different order from the one expected, so the log can
             // only come from the walk: down from the root in capture, the leaf, then back up. The
             // leaf's own capture listener runs with phase 1, before its target listener.
             t.root->addEventListener("x", t.listener("RB"), false, 0, false);
             t.root->addEventListener("x", t.listener("R"), true, 0, false);
             t.mid->addEventListener("x", t.listener("M"), true, 0, false);
             t.mid->addEventListener("x", t.listener("MB"), false, 0, false);
             t.leaf->addEventListener("x", t.listener("L"), false, 0, false);
             t.leaf->addEventListener("x", t.listener("LC"), true, 0, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "R:1 M:1 LC:1 L:2 MB:3 RB:3"},
        {"stopPropagation in an ancestor's capture listener",
         [](Tree& t) {
             // R2 sits on the same object and still runs; everything further along the walk,
             // including the root's own bubbling listener, is skipped.
             t.root->addEventListener("x", t.listener("R1", [](ASEvent* e) { e->stopPropagation(); }), true, 0, false);
             t.root->addEventListener("x", t.listener("R2"), true, 0, false);
             t.mid->addEventListener("x", t.listener("M"), true, 0, false);
             t.leaf->addEventListener("x", t.listener("L"), false, 0, false);
             t.root->addEventListener("x", t.listener("RB"), false, 0, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "R1:1 R2:1"},
        {"stopImmediatePropagation skips the object's other listeners",
         [](Tree& t) {
             // Here R2 is skipped too, although it is on the same object and in the same table as
             // R1.
             t.root->addEventListener("x", t.listener("R1", [](ASEvent* e) { e->stopImmediatePropagation(); }), true, 0,
                                      false);
             t.root->addEventListener("x", t.listener("R2"), true, 0, false);
             t.leaf->addEventListener("x", t.listener("L"), false, 0, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "R1:1"},
        {"a non-bubbling event sent directly reaches only the receiver",
         [](Tree& t) {
             // The parent gets a listener in each table, so any walk through the ancestors would
             // leave an entry in the log.
             t.mid->addEventListener("x", t.listener("MB"), false, 0, false);
             t.mid->addEventListener("x", t.listener("M"), true, 0, false);
             t.leaf->addEventListener("x", t.listener("L"), false, 0, false);
             // No phase is set by the test; L logs 2 because a new event starts in the target
             // phase.
             t.leaf->dispatchEvent(make_event("x", false).get());
             // The three-phase walk of such an event reaches nobody.
             t.leaf->dispatchEventWithPhases(make_event("x", false).get());
         },
         "L:2"},
        {"types differ by letter case",
         [](Tree& t) {
             t.leaf->addEventListener("Click", t.listener("A"), false, 0, false);
             t.leaf->dispatchEventWithPhases(make_event("click", true).get());
         },
         ""},
        {"a weak listener without a bound object never runs",
         [](Tree& t) {
             // The tree still holds this function, so it is skipped for having no bound object and
             // not because it has been freed.
             t.leaf->addEventListener("x", t.listener("W"), false, 0, true);
             t.leaf->addEventListener("x", t.listener("A"), false, 0, false);
             t.leaf->dispatchEventWithPhases(make_event("x", true).get());
         },
         "A:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the Tree, whose function indices must start at 0 together with this
        // list.
        sListeners.clear();
        sLog.clear();
        Tree tree;
        c.act(tree);
        std::string joined;
        for (const std::string& line : sLog) {
            joined += (joined.empty() ? "" : " ") + line;
        }
        // Compares the whole sequence at once, so an extra, missing or misplaced call fails the
        // case.
        EXPECT_EQ(joined, c.expected);
    }
}

TEST(EventDispatcher, TargetsAndPhaseAfterADelivery)
{
    ScopedLibrary library;
    sListeners.clear();
    Tree tree;
    ASEvent* seen = nullptr;
    swfcore::ASObject* currentInListener = nullptr;
    tree.root->addEventListener("x",
                                tree.listener("R",
                                              [&](ASEvent* e) {
                                                  seen = e;
                                                  // Noted during the call, because currentTarget is
                                                  // cleared once the delivery is over.
                                                  currentInListener = e->currentTarget.get();
                                              }),
                                false, 0, false);
    // Kept in a variable, unlike in the cases above, since its fields are read after the dispatch.
    auto event = make_event("x", true);
    tree.leaf->dispatchEventWithPhases(event.get());
    EXPECT_EQ(seen, event.get());
    EXPECT_EQ(currentInListener, tree.root.get());
    // The target outlasts the delivery, and the phase keeps the last value it had, while
    // currentTarget goes back to null.
    EXPECT_EQ(event->target.get(), tree.leaf.get());
    EXPECT_EQ(event->currentTarget.get(), nullptr);
    EXPECT_EQ(event->phase, ASEvent::kBubbling);
}

TEST(EventDispatcher, TableQueriesAndRefusals)
{
    ScopedLibrary library;
    sListeners.clear();
    Tree tree;
    // Capture listeners do not count.
    tree.leaf->addEventListener("x", tree.listener("C"), true, 0, false);
    // The leaf already has a listener for this type, but in the capture table, so the answer is
    // still false.
    EXPECT_FALSE(tree.leaf->hasEventListener("x"));
    tree.leaf->addEventListener("x", tree.listener("A"), false, 0, false);
    EXPECT_TRUE(tree.leaf->hasEventListener("x"));

    // A listener that is not a function is refused.
    EXPECT_FALSE(tree.leaf->addEventListener("y", nullptr, false, 0, false));
    EXPECT_EQ(tree.leaf->getListenerCount("y", false), 0);
    // A null event is ignored.
    tree.leaf->dispatchEvent(nullptr);
    // Neither call has a result to check; they only have to return.
    tree.leaf->dispatchEventWithPhases(nullptr);
}

// The bodies stay empty because these callbacks are never run. Only their identity matters.
void host_callback(swfcore::NativeEventCall&) {}
void other_host_callback(swfcore::NativeEventCall&) {}

TEST(EventDispatcher, NativeListenersMatchByCallbackAlone)
{
    ScopedLibrary library;
    auto dispatcher = swftest::make_object<ASEventDispatcher>(static_cast<swfcore::Player*>(nullptr));
    // Makes a new function object on each call, so the removals below cannot match by object
    // identity.
    auto make = [](swfcore::NativeEventCallback callback, uintptr_t data) {
        return swftest::make_object<swfcore::NativeListenerFunction>(static_cast<swfcore::Player*>(nullptr), callback,
                                                                     data);
    };
    auto first = make(host_callback, 1);
    auto other = make(other_host_callback, 1);
    dispatcher->addEventListener("x", other.get(), false, 0, false);
    dispatcher->addEventListener("x", first.get(), false, 0, false);
    // Matches the entry made with data 1, although this one carries 2. It was added second, so the
    // match is not simply the front of the list.
    dispatcher->removeEventListener("x", make(host_callback, 2).get(), false);
    EXPECT_EQ(dispatcher->getListenerCount("x", false), 1);
    // Reaching 0 after this also shows that the first removal took the right entry: had it taken
    // the other callback's, this call would find nothing to remove.
    dispatcher->removeEventListener("x", make(other_host_callback, 9).get(), false);
    EXPECT_EQ(dispatcher->getListenerCount("x", false), 0);
}

TEST(EventDispatcher, MarkingKeepsStrongListenersAndDropsUnboundWeakOnes)
{
    ScopedLibrary library;
    // A real Player is needed here, as the marks are compared with its current collection mark.
    swfcore::Player player;
    auto dispatcher = swftest::make_object<ASEventDispatcher>(&player);
    // run_listener is never called in this test, so userData 0 need not match an entry in
    // sListeners.
    auto strong = swftest::make_object<swfcore::ASCppFunction>(&player, run_listener, uintptr_t(0));
    auto weak = swftest::make_object<swfcore::ASCppFunction>(&player, run_listener, uintptr_t(0));
    dispatcher->addEventListener("x", strong.get(), false, 0, false);
    dispatcher->addEventListener("y", weak.get(), false, 0, true);

    // Must precede markAlive, so that the marks set there belong to the collection being compared
    // with.
    player.beginCollection();
    // Only the dispatcher is marked by hand; the strong listener can get its mark only through the
    // dispatcher's table.
    dispatcher->markAlive();
    EXPECT_EQ(strong->getMark(), player.getCollectionMark());
    EXPECT_NE(weak->getMark(), player.getCollectionMark());
    EXPECT_EQ(dispatcher->getListenerCount("x", false), 1);
    // Marking removed the entry itself, although the local weak variable still holds the function.
    EXPECT_EQ(dispatcher->getListenerCount("y", false), 0);
    player.collectAll();
}

}  // namespace
