/*
 * These tests pin down how a shader manager caches programs and the batching objects made for
 * them, and how it keeps its directory list. Two managers are in play: the null driver's own,
 * which creates placeholder programs by name, and the fixture's, which is filled by hand with
 * CTableProgram objects. Lifetime is checked through intrusive reference counts: a test clears its
 * own pointer, runs a sweep, and compares the returned number of drops with what the cache still
 * finds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CAttributes.h"
#include "tessel/video/CBatcher.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CNullProgram.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::video {
namespace {

// A program with a parameter table of its own, as a linked program has.
class CTableProgram final : public IShaderProgram {
public:
    // The null driver passed to the base leaves the program with no route to a manager. The table
    // is handed over in the body because the base constructor runs before m_parameters exists.
    CTableProgram(u16 id, const char* name, u8 parameterFlags) : IShaderProgram(id, name, nullptr)
    {
        m_parameters[0] = SShaderParameterDef("u_colour", 255, 8, 1, 0, 255, 0xFFFF, 0);
        // Only this entry takes the caller's flags. The first stays at 0, so a test can trace a
        // change in the batching object to this one parameter.
        m_parameters[1] = SShaderParameterDef("u_offset", 255, 8, 1, 1, 255, 0xFFFF, parameterFlags);
        setStage(0, m_parameters, 0, 2);
    }
    // Counts calls instead of releasing anything, so a test can tell one unload from none or
    // several.
    void unload() override { ++unloads; }

    int unloads = 0;

private:
    SShaderParameterDef m_parameters[2];
};

class ShaderManagerTest : public ::testing::Test {
protected:
    // The manager is given the driver's address, so driver is declared before manager: it is
    // constructed first and destroyed last.
    ShaderManagerTest() { manager.init(&driver, false); }

    CNullDriver driver{nullptr};
    // Separate from the manager that driver.getShaderManager() returns; programs added to one are
    // not registered with the other.
    IShaderManager manager;
};

TEST_F(ShaderManagerTest, TheNullDriversManagerHandsOutPlaceholdersByName)
{
    IShaderManager* driverManager = driver.getShaderManager();
    ASSERT_NE(driverManager, nullptr);
    boost::intrusive_ptr<IShaderProgram> first = driverManager->getOrCreatePlaceholderProgram("unlit");
    boost::intrusive_ptr<IShaderProgram> second = driverManager->getOrCreatePlaceholderProgram("lit");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Asking again for a known name returns the same object, so the next ids checked are still 0
    // and 1, in order of creation.
    EXPECT_EQ(driverManager->getOrCreatePlaceholderProgram("unlit"), first);
    EXPECT_EQ(first->getId(), 0u);
    EXPECT_EQ(second->getId(), 1u);
    EXPECT_EQ(first->getName(), "unlit");
    EXPECT_EQ(first->getVideoDriver(), &driver);
    EXPECT_EQ(first->getVertexAttributeMask(), 1u);
    EXPECT_EQ(first->getStage(0).count, 0u);
    EXPECT_EQ(driverManager->getProgramId("lit"), 1u);
    EXPECT_EQ(driverManager->getProgram(1), second);
    // 0xFFFF is the answer for a name that is not registered, so it cannot serve as a real id.
    EXPECT_EQ(driverManager->getProgramId("missing"), 0xFFFFu);
    // A program reaches its batching object through its driver.
    ASSERT_TRUE(first->getProgramInstance());
    EXPECT_EQ(first->getProgramInstance(), driverManager->getProgramInstance(0));
    EXPECT_EQ(static_cast<CBatcher*>(first->getProgramInstance().get())->getProgram(), first.get());
    EXPECT_FALSE(driverManager->getOrCreatePlaceholderProgram(nullptr));

    // No shading language: no substitutes.
    driverManager->createSubstitute(*first, 1);
    EXPECT_EQ(first->getSubstitute(1), nullptr);
    EXPECT_EQ(first->getSubstitute(2), nullptr);

    // Placeholders stay while held, and the driver's end of frame sweeps
    // the others.
    second = nullptr;
    driver.onEndFrame();
    EXPECT_EQ(driverManager->getProgramCount(), 1u);
    EXPECT_EQ(driverManager->getProgramId("unlit"), 0u);
}

TEST_F(ShaderManagerTest, NullProgramsKeepTheirIdThroughAttributesAndUnloading)
{
    IShaderManager* driverManager = driver.getShaderManager();
    ASSERT_NE(driverManager, nullptr);
    // The returned pointer is discarded, so only the manager keeps this program. It takes id 0,
    // which makes the id of "second" 1 and therefore distinguishable from a zero default.
    driverManager->getOrCreatePlaceholderProgram("first");
    boost::intrusive_ptr<IShaderProgram> asked = driverManager->getOrCreatePlaceholderProgram("second");
    ASSERT_EQ(driverManager->getOrCreatePlaceholderProgram("second"), asked);
    auto* program = dynamic_cast<CNullProgram*>(asked.get());
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getNativeHandle(), driverManager->getProgramId("second"));
    EXPECT_EQ(program->getNativeHandle(), 1u);
    EXPECT_EQ(program->getNativeState(), 0u);
    EXPECT_EQ(program->getVertexAttributeMask(), 1u);

    // Attributes may replace the mask but never the id.
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes);
    // Serializing first fills the set with the program's own values; the two overwritten next both
    // differ from the current 1, so an accepted change would show.
    program->serializeAttributes(attributes.get());
    attributes->setInt("VertexAttributeMask", 13);
    attributes->setInt("Id", 9);
    program->deserializeAttributes(attributes.get());
    EXPECT_EQ(program->getVertexAttributeMask(), 13u);
    EXPECT_EQ(program->getId(), 1u);
    EXPECT_EQ(program->getNativeHandle(), 1u);

    // No device program to release: the object stays as it was.
    program->unload();
    EXPECT_EQ(driverManager->getProgram(1), asked);
    EXPECT_EQ(program->getName(), "second");
    EXPECT_EQ(program->getNativeHandle(), 1u);
}

TEST_F(ShaderManagerTest, TheEndOfFrameSweepsCountWhatTheyDrop)
{
    boost::intrusive_ptr<IShaderProgram> held = new CTableProgram(0, "held", 0);
    // Without a driver there is no manager to ask.
    EXPECT_FALSE(held->getProgramInstance());
    boost::intrusive_ptr<IShaderProgram> dropped = new CTableProgram(1, "dropped", 0);
    ASSERT_TRUE(manager.addProgram(held));
    ASSERT_TRUE(manager.addProgram(dropped));
    EXPECT_FALSE(manager.addProgram(nullptr));
    // Both programs are still held here as well as by the manager, so nothing is dropped. Clearing
    // one pointer below makes the manager's reference the last, and the next sweep returns 1.
    EXPECT_EQ(manager.removeUnusedPrograms(), 0u);
    dropped = nullptr;
    EXPECT_EQ(manager.removeUnusedPrograms(), 1u);
    EXPECT_EQ(manager.getProgramCount(), 1u);
    EXPECT_EQ(manager.getProgramId("dropped"), 0xFFFFu);
    EXPECT_EQ(manager.removeUnusedPrograms(), 0u);
}

TEST_F(ShaderManagerTest, BatchingObjectsAreMadeOnFirstRequestAndDroppedWhenOnlyTheCacheHoldsThem)
{
    boost::intrusive_ptr<IShaderProgram> program = new CTableProgram(0, "unlit", 0);
    ASSERT_TRUE(manager.addProgram(program));
    // Taken after addProgram, so the manager's own reference is already included and any later
    // rise could only come from the batching object.
    const auto programReferences = program->getReferenceCount();

    boost::intrusive_ptr<IDynamicBatcher> batcher = manager.getProgramInstance(0);
    ASSERT_TRUE(batcher);
    EXPECT_EQ(static_cast<CBatcher*>(batcher.get())->getProgram(), program.get());
    EXPECT_EQ(manager.getProgramInstance(0), batcher);
    // The batching object does not hold its program.
    EXPECT_EQ(program->getReferenceCount(), programReferences);

    // Ids nothing is registered with, substitutes' among them, have none.
    for (u16 id : {u16(1), IShaderProgram::SUBSTITUTE_ID, IShaderProgram::UNREGISTERED_ID}) {
        EXPECT_FALSE(manager.getProgramInstance(id)) << id;
    }

    // The local pointer keeps the object in use, so the sweep returns 0 and the next request finds
    // the same one. Once the pointer is cleared the sweep returns 1, then 0 as nothing is left.
    EXPECT_EQ(manager.releaseUnusedInstances(), 0u);
    EXPECT_EQ(manager.getProgramInstance(0), batcher);
    batcher = nullptr;
    EXPECT_EQ(manager.releaseUnusedInstances(), 1u);
    EXPECT_EQ(manager.releaseUnusedInstances(), 0u);
    batcher = manager.getProgramInstance(0);
    ASSERT_TRUE(batcher);
    // One reference belongs to the cache and one to the local pointer.
    EXPECT_EQ(batcher->getReferenceCount(), 2);

    // A program nobody holds leaves the cache even while its batching
    // object lives on.
    program = nullptr;
    EXPECT_EQ(manager.removeUnusedPrograms(), 1u);
    EXPECT_EQ(manager.getProgramCount(), 0u);
}

TEST_F(ShaderManagerTest, BatchingObjectsKnowWhetherAParameterChangesPerInstance)
{
    // Bit 0 of the flags decides the result: 1 and 3 have it set and give true, while 0 and 2 do
    // not, so bit 1 alone has no effect.
    const struct {
        u8 flags;
        bool instanced;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    for (const auto& c : cases) {
        // A plain local works because the batching object takes no reference to its program. The
        // batcher is declared later, so it is released before the program goes away.
        CTableProgram program(0, "p", c.flags);
        boost::intrusive_ptr<IDynamicBatcher> batcher = manager.createProgramInstance(program);
        ASSERT_TRUE(batcher);
        EXPECT_EQ(static_cast<CBatcher*>(batcher.get())->hasInstanceParameters(), c.instanced) << int(c.flags);
        // Bone matrices and weight masks change per draw.
        EXPECT_EQ(batcher->getIgnoreMask(), 0x22000u);
    }
}

TEST_F(ShaderManagerTest, UnloadingReachesEveryRegisteredProgram)
{
    // The pointers keep the concrete type so that the counter can be read after unloadAll.
    boost::intrusive_ptr<CTableProgram> programs[] = {new CTableProgram(0, "a", 0), new CTableProgram(1, "b", 0)};
    for (const auto& program : programs) {
        ASSERT_TRUE(manager.addProgram(program));
    }
    manager.unloadAll();
    for (const auto& program : programs) {
        EXPECT_EQ(program->unloads, 1) << program->getName();
    }
}

TEST(ShaderManagerDirectoryTest, DirectoriesAreKeptOnceInTheOrderAsked)
{
    // Adding a directory that is already listed leaves it where it is. In "repeated", a is
    // appended, a at the front changes nothing, b goes in front, and b at the back changes
    // nothing, giving b, a.
    const struct {
        const char* name;
        bool addWorkingDirectory;
        std::vector<std::pair<const char*, bool>> adds;
        std::vector<std::string> expected;
    } cases[] = {
        {"none", false, {}, {}},
        {"working directory", true, {}, {"."}},
        {"front and back", true, {{"shaders", false}, {"override", true}}, {"override", ".", "shaders"}},
        {"repeated", false, {{"a", false}, {"a", true}, {"b", true}, {"b", false}}, {"b", "a"}},
        {"working directory again", true, {{".", true}}, {"."}},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh manager, since directories accumulate. Init accepts a null
        // driver here.
        IShaderManager manager;
        manager.init(nullptr, c.addWorkingDirectory);
        // The working directory is "." even in the cases where it is not put on the search list.
        EXPECT_EQ(manager.getWorkingDirectory(), ".") << c.name;
        for (const auto& add : c.adds) {
            manager.addDirectory(add.first, add.second);
        }
        // A null name is ignored: the expected lists hold no entry for it, although it asks for
        // the front.
        manager.addDirectory(nullptr, true);
        EXPECT_EQ(manager.getDirectories(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tessel::video
