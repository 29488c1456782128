/*
 * Checks the intrusive reference counts: when an object is destroyed, which hooks run first, and
 * how a cache or owner gives up its own reference. Probe and Both use the library's plain release,
 * while Texture and Material supply their own intrusive_ptr_release, which boost picks by the
 * pointer's static type. Those two act when a release finds the count at 2, meaning that just the
 * caller and the cache are left. Destructors and hooks append to gEvents and the memory handlers
 * count frees, and the fixture resets both before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "zkf/mem/MemoryImpl.h"

namespace refcounttest {

// Records what happened to counted objects, in order.
std::vector<std::string> gEvents;

// Records the hook and the destructor separately, so that a test can tell a release from a plain
// delete.
class Probe : public tessel::IReferenceCounted {
public:
    explicit Probe(bool startReferenced = false) : IReferenceCounted(startReferenced) {}
    ~Probe() override { gEvents.push_back("destroyed"); }
    void onPreDelete() override { gEvents.push_back("pre-delete"); }
};

// Two interfaces over one virtual count, as scene nodes and drivers are built.
class IFirst : public virtual tessel::IReferenceCounted {};
class ISecond : public virtual tessel::IReferenceCounted {};
class Both : public IFirst, public ISecond {
public:
    ~Both() override { gEvents.push_back("destroyed"); }
};

// A cached object with a manager that holds one reference, as textures are.
class Texture;

// Owns one reference to each registered texture through its map. The mutex covers the map and the
// ids of the textures in it.
class TextureManager {
public:
    uint16_t add(Texture* texture);
    // Lets go of the texture when only the caller and the manager hold it.
    void handBack(Texture* texture);
    size_t size() const { return m_textures.size(); }

private:
    std::mutex m_mutex;
    std::map<uint16_t, boost::intrusive_ptr<Texture>> m_textures;
    uint16_t m_nextId = 0;
};

class Texture : public tessel::IReferenceCounted {
public:
    static constexpr uint16_t kUnregistered = 0xFFFF;

    explicit Texture(TextureManager* manager) : m_manager(manager) {}
    ~Texture() override { gEvents.push_back("texture destroyed"); }
    void onPreDelete() override { gEvents.push_back("texture pre-delete"); }

    uint16_t id = kUnregistered;
    TextureManager* m_manager;
};

// Chosen over the base class release only for an intrusive_ptr<Texture>. The first lambda says
// whether the texture is registered, the second asks its manager to let go.
inline void intrusive_ptr_release(Texture* texture)
{
    tessel::releaseWithCacheHandBack(
        texture, [](Texture* t) { return t->id != Texture::kUnregistered; },
        [](Texture* t) { t->m_manager->handBack(t); });
}

uint16_t TextureManager::add(Texture* texture)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    texture->id = m_nextId++;
    // Storing the raw pointer in the map takes the manager's own reference, so a texture held by
    // one user goes from 1 to 2.
    m_textures[texture->id] = texture;
    return texture->id;
}

void TextureManager::handBack(Texture* texture)
{
    // Held during the erase below as well, which releases the texture again. That release must not
    // reach handBack, as std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> guard(m_mutex);
    // Looks at the count again under the lock and keeps the entry unless exactly the caller and
    // the manager hold the texture.
    if (texture->getReferenceCount() != 2) {
        return;
    }
    auto found = m_textures.find(texture->id);
    // Unregistered first, so that dropping the manager's reference below
    // only lowers the count and does not come back here.
    texture->id = Texture::kUnregistered;
    if (found != m_textures.end()) {
        m_textures.erase(found);
        gEvents.push_back("unregistered");
    }
}

// A record without virtual table whose owner keeps it in a list, as materials are.
class Material;

class MaterialOwner {
public:
    std::vector<boost::intrusive_ptr<Material>> materials;
    void onReferenceDropToOne(Material* material);
};

class Material : public tessel::IReferenceCountedBase {
public:
    explicit Material(MaterialOwner* owner) : owner(owner) {}
    ~Material() { gEvents.push_back("material destroyed"); }
    MaterialOwner* owner;
};

// Letting go of the entry releases the owner's reference through the same
// release, which finds the count at 2 again and notifies once more; by then
// the entry is gone and nothing happens.
void MaterialOwner::onReferenceDropToOne(Material* material)
{
    for (auto it = materials.begin(); it != materials.end(); ++it) {
        if (it->get() == material) {
            gEvents.push_back("owner let go");
            materials.erase(it);
            return;
        }
    }
}

// Builds the material in a block from MemoryImpl because its release gives the block back with
// MemoryImpl::Free; a plain new would not match that.
Material* newMaterial(MaterialOwner* owner)
{
    void* block = MemoryImpl::AllocWithFlags(sizeof(Material), 0);
    return new (block) Material(owner);
}

inline void intrusive_ptr_release(Material* material)
{
    // The notice goes out before the caller's own reference is dropped. With a user and an owner,
    // the owner's nested release takes the count from 2 to 1, and the outer one then takes it to 0
    // and gets true.
    const bool last = tessel::dropWithCacheNotice(material, [](Material* m) {
        if (m->owner != nullptr) {
            m->owner->onReferenceDropToOne(m);
        }
    });
    if (last) {
        // There is no virtual destructor to rely on, so the destructor is called by its exact type
        // before the memory is returned.
        material->~Material();
        MemoryImpl::Free(material);
    }
}

int gFrees = 0;
void countingFree(void* block)
{
    ++gFrees;
    free(block);
}
// The flags are ignored. calloc hands out zeroed memory, which the last test checks, and pairs
// with the free in countingFree.
void* plainAlloc(size_t size, uint32_t)
{
    return calloc(1, size);
}

class RefCountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gEvents.clear();
        gFrees = 0;
        MemoryImpl::SetHandlers(plainAlloc, countingFree);
    }
    // Takes the handlers out again so that they do not stay in place for tests outside this
    // fixture.
    void TearDown() override { MemoryImpl::SetHandlers(nullptr, nullptr); }
};

using Events = std::vector<std::string>;

TEST_F(RefCountTest, FirstPointerTakesCountFromZeroAndLastReleaseDeletesAfterHook)
{
    Probe* probe = new Probe;
    EXPECT_EQ(probe->getReferenceCount(), 0);
    {
        boost::intrusive_ptr<Probe> a(probe);
        EXPECT_EQ(probe->getReferenceCount(), 1);
        boost::intrusive_ptr<Probe> b = a;
        EXPECT_EQ(probe->getReferenceCount(), 2);
        // A pointer to the base type shares the same count, which lives in the object itself.
        boost::intrusive_ptr<tessel::IReferenceCounted> base = b;
        EXPECT_EQ(probe->getReferenceCount(), 3);
    }
    EXPECT_EQ(gEvents, (Events{"pre-delete", "destroyed"}));
}

TEST_F(RefCountTest, ObjectNeverHeldKeepsCountZeroUntilItsCreatorDeletesIt)
{
    Probe* probe = new Probe;
    EXPECT_EQ(probe->getReferenceCount(), 0);
    EXPECT_TRUE(gEvents.empty());
    // A direct delete bypasses the release, so the pre-delete hook does not run.
    delete probe;
    EXPECT_EQ(gEvents, Events{"destroyed"});
}

TEST_F(RefCountTest, StartReferencedBeginsAtOne)
{
    Probe* probe = new Probe(true);
    EXPECT_EQ(probe->getReferenceCount(), 1);
    // The false adopts the reference the object was born with; adding another would leave the
    // count at 1 after the reset, and the probe would never be deleted.
    boost::intrusive_ptr<Probe> held(probe, false);
    EXPECT_EQ(probe->getReferenceCount(), 1);
    held.reset();
    EXPECT_EQ(gEvents, (Events{"pre-delete", "destroyed"}));
}

TEST_F(RefCountTest, SelfAssignmentLeavesTheCount)
{
    boost::intrusive_ptr<Probe> p(new Probe);
    boost::intrusive_ptr<Probe>& alias = p;
    p = alias;
    EXPECT_EQ(p->getReferenceCount(), 1);
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(RefCountTest, CopyOfACountedObjectStartsUnheld)
{
    Probe original;
    boost::intrusive_ptr<Probe> held(&original);
    Probe copy(original);
    // The count belongs to the object and is not copied along with it.
    EXPECT_EQ(copy.getReferenceCount(), 0);
    EXPECT_EQ(original.getReferenceCount(), 1);
    // Lets go without releasing, because a release from 1 would delete an object that lives on the
    // stack.
    held.detach();
}

TEST_F(RefCountTest, VirtualBaseGivesOneCountThroughEveryInterface)
{
    Both* both = new Both;
    boost::intrusive_ptr<IFirst> first(both);
    boost::intrusive_ptr<ISecond> second(both);
    EXPECT_EQ(both->getReferenceCount(), 2);
    // With two separate counts, each pointer would see 1 and this reset would already delete the
    // object.
    first.reset();
    EXPECT_TRUE(gEvents.empty());
    second.reset();
    EXPECT_EQ(gEvents, Events{"destroyed"});
}

TEST_F(RefCountTest, BaseDropAnswersTrueOnlyForTheLastReference)
{
    // Uses the size of Material, the type really built here, although the pointer is to the base.
    tessel::IReferenceCountedBase* record = new (MemoryImpl::AllocWithFlags(sizeof(Material), 0)) Material(nullptr);
    record->grab();
    record->grab();
    EXPECT_FALSE(record->drop());
    // drop only reports that the last reference is gone. The object is still there, so its count
    // can be read, and the caller has to destroy and free it.
    EXPECT_TRUE(record->drop());
    EXPECT_EQ(record->getReferenceCount(), 0);
    static_cast<Material*>(record)->~Material();
    MemoryImpl::Free(record);
    EXPECT_EQ(gFrees, 1);
}

TEST_F(RefCountTest, TextureHeldByManagerAndUserIsUnregisteredAndDeletedByTheUsersRelease)
{
    TextureManager manager;
    boost::intrusive_ptr<Texture> user(new Texture(&manager));
    manager.add(user.get());
    EXPECT_EQ(user->getReferenceCount(), 2);
    // The release finds 2 and hands the texture back; the manager's reference goes first, taking
    // the count to 1, and this one then deletes the texture. The pre-delete hook is not called on
    // this path.
    user.reset();
    EXPECT_EQ(manager.size(), 0u);
    EXPECT_EQ(gEvents, (Events{"unregistered", "texture destroyed"}));
}

TEST_F(RefCountTest, UnregisteredTextureWithCountTwoOnlyDecrements)
{
    Texture* texture = new Texture(nullptr);
    boost::intrusive_ptr<Texture> a(texture);
    boost::intrusive_ptr<Texture> b(texture);
    // The id is still kUnregistered, so the count of 2 triggers no hand-back and the null manager
    // is never used.
    a.reset();
    EXPECT_EQ(texture->getReferenceCount(), 1);
    EXPECT_TRUE(gEvents.empty());
    b.reset();
    // The release that finds the count at 1 skips the pre-delete hook.
    EXPECT_EQ(gEvents, Events{"texture destroyed"});
}

TEST_F(RefCountTest, RegisteredTextureWithMoreUsersIsLeftWithItsManager)
{
    TextureManager manager;
    boost::intrusive_ptr<Texture> a(new Texture(&manager));
    boost::intrusive_ptr<Texture> b = a;
    manager.add(a.get());
    // Goes from 3 to 2 without involving the manager. The later release of b finds 2 and ends the
    // texture.
    a.reset();
    EXPECT_EQ(b->getReferenceCount(), 2);
    EXPECT_EQ(manager.size(), 1u);
    EXPECT_TRUE(gEvents.empty());
    b.reset();
    EXPECT_EQ(gEvents, (Events{"unregistered", "texture destroyed"}));
}

TEST_F(RefCountTest, MaterialOwnerIsNotifiedAtTwoAndTheMaterialIsFreed)
{
    MaterialOwner owner;
    boost::intrusive_ptr<Material> user(newMaterial(&owner));
    // The copy in the list is the owner's reference and brings the count to 2.
    owner.materials.push_back(user);
    user.reset();
    EXPECT_TRUE(owner.materials.empty());
    EXPECT_EQ(gEvents, (Events{"owner let go", "material destroyed"}));
    EXPECT_EQ(gFrees, 1);
}

TEST_F(RefCountTest, MaterialOwnerIsNotNotifiedAtThree)
{
    MaterialOwner owner;
    boost::intrusive_ptr<Material> a(newMaterial(&owner));
    boost::intrusive_ptr<Material> b = a;
    owner.materials.push_back(a);
    // Finds the count at 3, so the owner hears nothing and keeps its entry until b is released.
    a.reset();
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(owner.materials.size(), 1u);
    b.reset();
    EXPECT_EQ(gEvents, (Events{"owner let go", "material destroyed"}));
}

TEST_F(RefCountTest, MaterialWithoutOwnerIsSimplyDropped)
{
    boost::intrusive_ptr<Material> a(newMaterial(nullptr));
    boost::intrusive_ptr<Material> b = a;
    // The count is 2 here as well, so the notice does fire, but the null check on the owner makes
    // it do nothing.
    a.reset();
    b.reset();
    EXPECT_EQ(gEvents, Events{"material destroyed"});
    EXPECT_EQ(gFrees, 1);
}

TEST_F(RefCountTest, RoutedAllocationIsZeroFilledAndNullFreeIsIgnored)
{
    unsigned char* block = static_cast<unsigned char*>(MemoryImpl::AllocWithFlags(64, MemoryImpl::kFlagSharedString));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(block[i], 0);
    }
    // A null pointer must not reach the installed handler, so the counter stays at 0.
    MemoryImpl::Free(nullptr);
    EXPECT_EQ(gFrees, 0);
    MemoryImpl::Free(block);
    EXPECT_EQ(gFrees, 1);
}

}  // namespace refcounttest
