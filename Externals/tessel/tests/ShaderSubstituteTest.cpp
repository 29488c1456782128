/*
 * Checks how a shader program is replaced by one of two substitutes, numbered 1 and 2, where 0
 * means the program itself. selectSubstitute turns a code made of mode and request into such a
 * number and has the driver's shader manager build the substitutes when one is first chosen.
 * setSubstitute matches parameters by name into a table per stage, and remapBindings uses these
 * tables to rewrite the bindings of a draw. Stub programs, a manager that counts its calls and a
 * driver based on CNullDriver stand in for real shaders.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SShaderParameterDef.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::video {
namespace {

// A program whose two stages hold the named parameters given.
class CNamedProgram final : public IShaderProgram {
public:
    CNamedProgram(const char* name, IVideoDriver* driver, std::vector<std::string> vertex,
                  std::vector<std::string> fragment)
        : IShaderProgram(SUBSTITUTE_ID, name, driver)
    {
        // Filling waits for the constructor body because m_parameters is built after the base
        // class and does not exist while the base constructor runs.
        fill(0, vertex);
        fill(1, fragment);
    }
    void unload() override {}

private:
    void fill(u32 stage, const std::vector<std::string>& names)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            m_parameters[stage].emplace_back(names[i].c_str(), 255, 8, 1, s32(i), 255, 0xFFFF, 0);
        }
        // The array is handed over after the last emplace_back, since growth would move the
        // elements and leave an earlier pointer dangling. For the same reason m_parameters must
        // not change later.
        setStage(stage, m_parameters[stage].data(), 0, u16(names.size()));
    }

    std::vector<SShaderParameterDef> m_parameters[2];
};

// Builds both substitutes of a program when asked, and counts the asks.
class CCountingShaderManager final : public IShaderManager {
public:
    // The index is ignored and both substitutes are set in one go, so a program that has gone
    // through here once has no reason to ask again, whichever number is chosen next.
    void createSubstitute(IShaderProgram& program, u32 /*index*/) override
    {
        ++creations;
        program.setSubstitute(1, new CNamedProgram("trivial", nullptr, {"u_matrix"}, {}));
        program.setSubstitute(2, new CNamedProgram("derived", nullptr, {"u_matrix"}, {"u_colour"}));
    }
    int creations = 0;
};

class CSubstituteDriver final : public CNullDriver {
public:
    CSubstituteDriver() : CNullDriver(nullptr)
    {
        auto owned = std::make_unique<CCountingShaderManager>();
        // The plain pointer is taken before the move, which leaves owned empty. It lets the tests
        // read the counter after the driver has been given the manager.
        manager = owned.get();
        setShaderManager(std::move(owned));
    }
    CCountingShaderManager* manager;
};

TEST(ShaderSubstituteTest, TheSelectionTableChoosesByModeAndRequest)
{
    // Parameter names are shared strings.
    zktest::tessel::SharedStringHeapScope heap;
    // Rows: request 0 to 3; columns: mode 0 to 5.
    constexpr u32 kExpected[4][6] = {
        {0, 1, 2, 0, 1, 2},
        {1, 1, 1, 0, 1, 2},
        {2, 2, 2, 0, 1, 2},
        {0, 0, 0, 0, 0, 0},
    };
    // In modes 0 to 2, request 0 follows the mode while requests 1 and 2 override it. Modes 3 to 5
    // ignore those requests and give the mode less 3. Request 3 gives 0 in every mode.
    for (u32 request = 0; request < 4; ++request) {
        for (u32 mode = 0; mode < 6; ++mode) {
            // A new driver and program for each cell start the counter at 0 and leave no
            // substitute from the cell before. The program is declared after the driver and so
            // lets go first.
            CSubstituteDriver driver;
            boost::intrusive_ptr<CNamedProgram> program =
                new CNamedProgram("lit", &driver, {"u_matrix", "u_light"}, {"u_colour"});
            program->setSubstituteRequest(u8(request));
            // The request takes the low two bits: mode 5 with request 2 is 5 * 4 + 2 = 22.
            const u32 code = mode * 4 + program->getSubstituteRequest();
            const u32 expected = kExpected[request][mode];
            EXPECT_EQ(program->selectSubstitute(code), expected) << "mode " << mode << " request " << request;
            // Only a chosen substitute is built, once.
            EXPECT_EQ(driver.manager->creations, expected != 0 ? 1 : 0) << "mode " << mode << " request " << request;
            program->selectSubstitute(code);
            EXPECT_EQ(driver.manager->creations, expected != 0 ? 1 : 0) << "mode " << mode << " request " << request;
        }
    }
    // The largest code in the table is 5 * 4 + 3 = 23, so 24 is the first one outside it. Codes
    // out of range fall back to 0, the program itself.
    EXPECT_EQ(IShaderProgram::getSubstituteIndex(24), 0u);
    EXPECT_EQ(IShaderProgram::getSubstituteIndex(~0u), 0u);

    // Mode 1: the first draw builds both and takes the trivial one.
    CSubstituteDriver driver;
    boost::intrusive_ptr<CNamedProgram> program = new CNamedProgram("lit", &driver, {"u_matrix"}, {});
    EXPECT_EQ(program->selectSubstitute(1 * 4 + 0), 1u);
    ASSERT_NE(program->getSubstitute(1), nullptr);
    ASSERT_NE(program->getSubstitute(2), nullptr);
    EXPECT_EQ(program->getSubstitute(1)->getName(), "trivial");
}

TEST(ShaderSubstituteTest, SubstituteParametersAreMatchedByNameAndStrangersLogged)
{
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::RecordingLogger logger;
    boost::intrusive_ptr<CNamedProgram> program =
        new CNamedProgram("lit", nullptr, {"u_matrix", "u_light", "u_bones"}, {"u_colour", "u_texture"});
    program->setSubstitute(2, new CNamedProgram("derived", nullptr, {"u_bones", "u_debug", "u_matrix"}, {"u_colour"}));
    // The one message concerns u_debug, which the substitute wants and the program lacks. The
    // opposite case, u_light and u_texture missing from the substitute, is not logged.
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].text,
              "setting up debugger substitute shader for \"lit\": unmatched parameter: \"u_debug\" (Vertex)");
    EXPECT_EQ(logger.messages[0].level, ELL_ERROR);

    // A table is indexed by the program's own parameter and gives the index in the substitute, or
    // 0xFFFF for none. u_matrix is 0 in the program and 2 in the substitute, so entry 0 is 2;
    // u_light has no counterpart, so entry 1 is 0xFFFF.
    const u16* vertex = program->getSubstituteRemap(2, 0);
    const u16* fragment = program->getSubstituteRemap(2, 1);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(std::vector<u16>(vertex, vertex + 3), (std::vector<u16>{2, 0xFFFF, 0}));
    EXPECT_EQ(fragment[0], 0u);
    EXPECT_EQ(fragment[1], 0xFFFFu);
    EXPECT_EQ(program->getSubstituteRemap(1, 0), nullptr);

    // Setting it again rebuilds the tables; clearing it drops them.
    logger.messages.clear();
    program->setSubstitute(2, new CNamedProgram("derived", nullptr, {"u_light"}, {}));
    EXPECT_TRUE(logger.messages.empty());
    // u_light is parameter 1 of the program and 0 of the new substitute. The old table had 0xFFFF
    // in this entry, so the value shows that it was rebuilt.
    EXPECT_EQ(program->getSubstituteRemap(2, 0)[1], 0u);
    program->setSubstitute(2, nullptr);
    EXPECT_EQ(program->getSubstitute(2), nullptr);
    EXPECT_EQ(program->getSubstituteRemap(2, 0), nullptr);
}

TEST(ShaderSubstituteTest, RemappedBindingsDropParametersWithoutACounterpart)
{
    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<CNamedProgram> program =
        new CNamedProgram("lit", nullptr, {"u_matrix", "u_light", "u_bones"}, {"u_colour", "u_texture"});
    // Stage 0 parameter 1 ("u_light") and stage 1 parameter 1 have no
    // counterpart in the substitute.
    program->setSubstitute(1, new CNamedProgram("trivial", nullptr, {"u_bones", "u_matrix"}, {"u_colour"}));

    // In a binding, the low half names the parameter, with bit 14 set for stage 1, and the high
    // half is carried through the remapping unchanged.
    constexpr u32 kFragment = 1u << 14;
    const u32 bindings[] = {
        (7u << 16) | 0,               // group 1: stage 0 "u_matrix"
        (8u << 16) | 1,               // group 1: stage 0 "u_light", dropped
        (9u << 16) | kFragment | 0,   // group 1: stage 1 "u_colour"
        (10u << 16) | kFragment | 1,  // group 2: stage 1 "u_texture", dropped
        (11u << 16) | 2,              // group 2: stage 0 "u_bones"
    };
    // References use the same encoding as the low half of a binding. In the substitute u_bones
    // moves from 2 to 0, u_light drops out and u_colour stays at 0, which leaves two.
    const u16 references[] = {2, 1, u16(kFragment | 0)};

    struct Case {
        const char* name;
        u32 split;  // end of the first group
        std::vector<u32> entries;
        size_t firstGroup;
    };
    // u_matrix moves from 0 to 1 and u_bones from 2 to 0, while entries keep their order. The
    // split has to shrink with the entries dropped before it: of the three in front of split 3,
    // u_light goes and two remain.
    const Case cases[] = {
        {"two groups", 3, {(7u << 16) | 1, (9u << 16) | kFragment | 0, (11u << 16) | 0}, 2},
        {"all in the first group", 5, {(7u << 16) | 1, (9u << 16) | kFragment | 0, (11u << 16) | 0}, 3},
        {"all in the second group", 0, {(7u << 16) | 1, (9u << 16) | kFragment | 0, (11u << 16) | 0}, 0},
    };
    for (const Case& c : cases) {
        // remapBindings redirects these pointers to the filtered entries, as the source arrays are
        // const, so they are set afresh for each case.
        const u32* first = bindings;
        const u32* middle = bindings + c.split;
        const u32* end = bindings + 5;
        const u16* refs = references;
        const u16* refsEnd = references + 3;
        // Declared in the same scope as the checks, so that it is still alive when the redirected
        // pointers are read.
        IShaderProgram::SSubstituteBindings scratch;
        EXPECT_EQ(program->remapBindings(1, first, middle, end, refs, refsEnd, scratch), program->getSubstitute(1))
            << c.name;
        EXPECT_EQ(std::vector<u32>(first, end), c.entries) << c.name;
        EXPECT_EQ(size_t(middle - first), c.firstGroup) << c.name;
        EXPECT_EQ(std::vector<u16>(refs, refsEnd), (std::vector<u16>{0, u16(kFragment | 0)})) << c.name;
    }

    // Without the substitute nothing changes.
    const u32* first = bindings;
    const u32* middle = bindings + 3;
    const u32* end = bindings + 5;
    const u16* refs = references;
    const u16* refsEnd = references + 3;
    IShaderProgram::SSubstituteBindings scratch;
    // Substitute 1 is set but 2 is not, so the call returns null and the caller goes on with the
    // program and bindings it already had.
    EXPECT_EQ(program->remapBindings(2, first, middle, end, refs, refsEnd, scratch), nullptr);
    EXPECT_EQ(first, bindings);
    EXPECT_EQ(middle, bindings + 3);
    EXPECT_EQ(refsEnd, references + 3);
}

}  // namespace
}  // namespace tessel::video
