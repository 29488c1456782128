// The factory's inverse-kinematics chains, read from setup records.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/core/tessel_math.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CIKSolver.h"
#include "zktest/AssertRecorder.h"

namespace {

using tessel::core::PI;
using tessel::core::vector3df;
using tessel::scene::CIKSolver;

// Holds one constraint entry in the order it is stored: four single bytes, then two floats, 12
// bytes in all. writeFile copies it field by field, so padding in this struct would not matter.
struct SConstraint {
    uint8_t enabled;
    uint8_t limited;
    uint8_t joint;
    uint8_t axis;
    float lower;
    float upper;
};

// The defaults describe a setup that yields a chain, so a test changes only the field it is about.
// The values end up in three linked blocks of the file, not in one run.
struct SSetup {
    int32_t zeroWord = 0;
    int32_t type = 1;
    int32_t recordIndex = 0;
    int32_t chainKind = 1;
    std::vector<SConstraint> constraints;
};

// GoogleTest builds a new fixture for each test, so both tests can write the same file name
// without seeing each other's data.
class ColladaIKSetupTest : public ::testing::Test {
protected:
    ColladaIKSetupTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())),
          manager(new tessel::collada::CColladaResFileManager(fileSystem.get()))
    {
    }

    // Writes one IK record and the given setups; the setups' image offsets.
    std::vector<uint32_t> writeFile(const std::vector<SSetup>& setups)
    {
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root, "0,0,0,893");
        // One record with three joints: joint 0 has one axis, joint 1 has two, joint 2 has none.
        // The (0, 0, 2) axis is deliberately not of unit length, so that the stored axis shows
        // whether it was normalised.
        bdae::putIkRecords(writer, {{"ik", {{{1, {1, 0, 0}}}, {{1, {0, 0, 2}}, {1, {1, 0, 0}}}, {}}}});
        std::vector<uint32_t> positions;
        for (const SSetup& s : setups) {
            // The setup refers to the block at +12, and the block refers to the chain at +16. The
            // constraint array is anchored at block + 8, between the record index and the chain
            // reference.
            const uint32_t setup = writer.allocate(16);
            const uint32_t block = writer.allocate(20);
            const uint32_t chain = writer.allocate(8);
            writer.putS32(setup + 8, s.zeroWord);
            writer.putSelfRelative(setup + 12, block);
            writer.putS32(block, s.type);
            writer.putS32(block + 4, s.recordIndex);
            writer.putSelfRelative(block + 16, chain);
            writer.putS32(chain, s.chainKind);
            writer.putString(chain + 4, "arm");
            if (!s.constraints.empty()) {
                const uint32_t entries =
                    writer.allocateArray(block + 8, static_cast<uint32_t>(s.constraints.size()), 12);
                for (size_t i = 0; i < s.constraints.size(); ++i) {
                    const SConstraint& c = s.constraints[i];
                    // Entries are packed 12 bytes apart, so entry 2 starts at entries + 24.
                    const uint32_t entry = entries + static_cast<uint32_t>(i) * 12;
                    writer.putU8(entry, c.enabled);
                    writer.putU8(entry + 1, c.limited);
                    writer.putU8(entry + 2, c.joint);
                    writer.putU8(entry + 3, c.axis);
                    writer.putF32(entry + 4, c.lower);
                    writer.putF32(entry + 8, c.upper);
                }
            }
            positions.push_back(setup);
        }
        const std::vector<uint8_t> bytes = writer.finish();
        folder.write("ik.bdae", std::string(bytes.begin(), bytes.end()));
        std::vector<uint32_t> offsets;
        // Positions are converted only after every setup is written, because the relocation count
        // covers the whole file. Each relocation takes 4 bytes off the file offset: with 10 of
        // them, an image offset is 40 lower.
        for (uint32_t position : positions) {
            offsets.push_back(writer.fileOffset(position) - 4 * writer.relocationCount());
        }
        return offsets;
    }

    // Members are initialised in declaration order, and the constructor passes folder to
    // fileSystem and fileSystem to manager, so this order must stay.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> manager;
};

// Enabled entries on active default axes with axis data of type 1 set their
// limits, clamped to the default bounds; the others are skipped, and an entry
// naming a joint or axis outside the chain is skipped with a warning.
TEST_F(ColladaIKSetupTest, ConstraintEntriesSetTheChainsLimits)
{
    SSetup setup;
    setup.constraints = {
        {1, 1, 1, 0, -4, 0.5f},  // hinge: lower bound 0 wins; (0, 0, 2) stored as (0, 0, 1)
        {1, 1, 1, 1, -1, 1},     // inactive by default
        {1, 1, 3, 0, -1, 1},     // no such joint
        {1, 1, 0, 7, -1, 1},     // no such axis
        {0, 1, 0, 0, -1, 1},     // disabled
        {1, 0, 2, 0, -1, 1},     // joint 2 has no axis data
        {1, 0, 0, 0, -1, 9},     // ball joint: upper bound PI wins
    };
    const std::vector<uint32_t> offsets = writeFile({setup});
    tessel::collada::CColladaDatabase db("ik.bdae");
    ASSERT_TRUE(db.getResFile());
    tesseltest::RecordingLogger logger;
    zktest::AssertRecorder asserts;
    // The 16 bytes requested match the size writeFile allocates for a setup.
    boost::intrusive_ptr<CIKSolver> chain =
        db.getFactory().createIKSolver(db, db.getResFile()->getImage().at(offsets[0], 16));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->getName(), "arm");
    // Bad joint and axis numbers must take the warning path without raising an assertion.
    EXPECT_EQ(asserts.Count(), 0) << asserts.Last();

    const CIKSolver::SAxisInfo& hinge = chain->Joints[1][0];
    EXPECT_EQ(hinge.Axis, vector3df(0, 0, 1));
    EXPECT_TRUE(hinge.IsLimited);
    EXPECT_EQ(hinge.MinAngle, 0);
    EXPECT_EQ(hinge.MaxAngle, 0.5f);
    // The limited flag and the angles are independent: this entry has the flag at 0, yet its
    // bounds are still applied, -1 as given and 9 cut to PI.
    const CIKSolver::SAxisInfo& ball = chain->Joints[0][0];
    EXPECT_FALSE(ball.IsLimited);
    EXPECT_EQ(ball.MinAngle, -1);
    EXPECT_EQ(ball.MaxAngle, PI);
    const std::vector<CIKSolver::SJoint> defaults = CIKSolver::makeDefaultJoints(1);
    // Joint 1 axis 1 is inactive, joint 2 has no axis data, and joint 0 axis 1 has no entry at
    // all, so these three must still match the defaults.
    for (auto [joint, axis] : {std::pair{1, 1}, {2, 0}, {0, 1}}) {
        EXPECT_EQ(chain->Joints[joint][axis].MaxAngle, defaults[joint][axis].MaxAngle) << joint << axis;
        EXPECT_FALSE(chain->Joints[joint][axis].IsLimited) << joint << axis;
    }
    // Only the entries for joint 3 and axis 7 count here; disabled, inactive and data-less ones
    // are passed over without such a warning.
    const auto warnings = std::count_if(logger.messages.begin(), logger.messages.end(), [](const auto& m) {
        return m.level == tessel::ELL_WARNING && m.text.find("skipped") != std::string::npos;
    });
    EXPECT_EQ(warnings, 2);
}

// Setups that do not describe a kind 1 chain make nothing; a record index
// outside the file's IK records is logged and leaves the default axes.
TEST_F(ColladaIKSetupTest, SetupsThatMakeNoChain)
{
    SSetup badWord;
    badWord.zeroWord = 1;
    SSetup badType;
    badType.type = 2;
    SSetup badKind;
    badKind.chainKind = 2;
    SSetup badIndex;
    badIndex.recordIndex = 5;
    // With no usable record there is no axis data, so this otherwise valid entry must not lower
    // the upper limit to 1.
    badIndex.constraints = {{1, 1, 1, 0, -1, 1}};
    // Offsets come back in argument order: 0 to 2 are the rejected setups, 3 is the bad record
    // index.
    const std::vector<uint32_t> offsets = writeFile({badWord, badType, badKind, badIndex});
    tessel::collada::CColladaDatabase db("ik.bdae");
    ASSERT_TRUE(db.getResFile());
    tessel::collada::CColladaFactory& factory = db.getFactory();
    auto setupAt = [&](uint32_t offset) { return db.getResFile()->getImage().at(offset, 16); };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(factory.createIKSolver(db, setupAt(offsets[i]))) << i;
    }
    EXPECT_FALSE(factory.createIKSolver(db, nullptr));

    // Created after the rejected setups have run, so that the first message recorded belongs to
    // the bad index.
    tesseltest::RecordingLogger logger;
    boost::intrusive_ptr<CIKSolver> chain = factory.createIKSolver(db, setupAt(offsets[3]));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->Joints[1][0].MaxAngle, PI);
    // Stops the test here if nothing was logged, since messages[0] below needs an element.
    ASSERT_FALSE(logger.messages.empty());
    EXPECT_NE(logger.messages[0].text.find("inverse-kinematics record index 5 out of range"), std::string::npos)
        << logger.messages[0].text;
}

}  // namespace
