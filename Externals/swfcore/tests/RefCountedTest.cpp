/*
 * Checks how strong counts, weak references and the small proxy between them share an object's
 * lifetime. A weak reference holds the proxy and not the object, so the object can die while the
 * proxy stays until its last holder lets go. The tests follow this through the proxy's holder
 * count, a destructor counter and the bytes in use in two unit heaps. Each test opens with a
 * ScopedLibrary and releases what it made.
 */
#include <gtest/gtest.h>

#include <new>

#include "SwfTestSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/RefCounted.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/UnitHeap.h"
#include "swfcore/core/WeakProxy.h"
#include "swfcore/core/WeakRef.h"

namespace {

using swfcore::get_unit_heap;
using swfcore::RefCounted;
using swfcore::StrongRef;
using swfcore::WeakProxy;
using swfcore::WeakRef;
using swftest::ScopedLibrary;

constexpr int kProxyHeap = 1;   // 8-byte units
constexpr int kObjectHeap = 5;  // 24-byte units

// Shared by the tests. Those that read it set it to 0 first, because the others destroy objects
// too and raise it.
int sDestroyed = 0;

class Counted : public RefCounted {
public:
    ~Counted() override { ++sDestroyed; }
};

Counted* makeCounted()
{
    return new (swfcore::swf_new(sizeof(Counted))) Counted();
}

TEST(References, WeakReferencesOutliveTheObjectThroughTheirProxy)
{
    ScopedLibrary library;
    sDestroyed = 0;
    Counted* object = makeCounted();
    object->addRef();
    auto* first = new WeakRef<Counted>(object);
    auto* second = new WeakRef<Counted>(*first);
    WeakProxy* proxy = object->getWeakProxy();
    // Three holders: the object itself and the two weak references. The object's own share goes
    // when it dies, which leaves the 2 expected below.
    EXPECT_EQ(proxy->holders, 3u);
    EXPECT_EQ(get_unit_heap(kProxyHeap)->usedBytes(), 8);

    object->dropRef();
    EXPECT_EQ(sDestroyed, 1);
    EXPECT_EQ(get_unit_heap(kObjectHeap)->usedBytes(), 0);
    EXPECT_FALSE(proxy->alive);
    EXPECT_EQ(proxy->holders, 2u);

    EXPECT_EQ(first->get(), nullptr);  // lets go of the dead proxy
    EXPECT_EQ(proxy->holders, 1u);
    // This call gives up the last share and so frees the proxy's 8 bytes. After it proxy must not
    // be read, so only the heap is asked.
    EXPECT_FALSE(second->checkAlive());
    EXPECT_EQ(get_unit_heap(kProxyHeap)->usedBytes(), 0);
    delete first;
    delete second;
}

TEST(References, ReleasingOrReassigningTheLastHolderFreesTheProxy)
{
    ScopedLibrary library;
    for (bool reassign : {false, true}) {
        SCOPED_TRACE(reassign ? "reassigned" : "released");
        Counted* object = makeCounted();
        Counted* other = makeCounted();
        object->addRef();
        other->addRef();
        {
            WeakRef<Counted> a(object);
            WeakRef<Counted> b(object);
            object->dropRef();
            // b still holds the dead proxy here. It lets go either by taking other or at the end
            // of the block, and both ways must leave the proxy heap empty.
            EXPECT_TRUE(a == nullptr);
            if (reassign) {
                b = other;
                EXPECT_TRUE(b == other);
                EXPECT_EQ(other->getWeakProxy()->holders, 2u);
            }
        }
        other->dropRef();
        EXPECT_EQ(get_unit_heap(kProxyHeap)->usedBytes(), 0);
    }
}

TEST(References, ReassigningTheSameObjectChangesNoCount)
{
    ScopedLibrary library;
    Counted* object = makeCounted();
    object->addRef();
    WeakProxy* proxy = object->getWeakProxy();
    EXPECT_EQ(object->getWeakProxy(), proxy);
    EXPECT_EQ(proxy->holders, 1u);
    {
        WeakRef<Counted> weak(object);
        weak = object;
        weak.assign(object);
        EXPECT_EQ(proxy->holders, 2u);
        StrongRef<Counted> strong(object);
        strong = object;
        // One count from addRef() and one from strong; assigning the object it already holds adds
        // none.
        EXPECT_EQ(object->getRefCount(), 2);
        StrongRef<Counted> copy(strong);
        EXPECT_EQ(object->getRefCount(), 3);
        copy = nullptr;
        EXPECT_EQ(object->getRefCount(), 2);
    }
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_EQ(proxy->holders, 1u);
    object->dropRef();
}

TEST(References, DropRefFromOneFreesThroughTheHeapSearch)
{
    ScopedLibrary library;
    sDestroyed = 0;
    StrongRef<Counted> holder(makeCounted());
    EXPECT_EQ(get_unit_heap(kObjectHeap)->usedBytes(), 24);
    holder = nullptr;
    EXPECT_EQ(sDestroyed, 1);
    EXPECT_EQ(get_unit_heap(kObjectHeap)->usedBytes(), 0);
}

}  // namespace
