// Recipes: their reader's checks, their values in a system, the sample
// recipes, and equal systems staying equal over many updates.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PsRecipe.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "zktest/RunProgram.h"

namespace {

using tessel::f32;
using tessel::s32;
using tessel::u32;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;

TEST(PsRecipe, LinesAreCheckedAgainstTheirParameters)
{
    const struct {
        const char* text;
        bool ok;
        const char* error;  // a part of the message
    } rows[] = {
        {"# nothing\n\n", true, ""},
        {"11 40\n16 1 2 3\n27 255 0 0 128\n5 1\n98 10 20\n", true, ""},
        {"curve 21 0:1,1,1 1000:0.5,0.5,0.5\n", true, ""},
        {"curve 25 0:255,0,0,255 1000:0,0,255,0\n", true, ""},
        {"curve 23 0:0,0,0,1,1\ncurve 31 0:1,2,3,4\ncurve 51 0:1\n", true, ""},
        {"108 1\n", false, "line 1: \"108\" is not a parameter id"},
        {"-1 1\n", false, "not a parameter id"},
        {"1.5 1\n", false, "not a parameter id"},
        {"11\n", false, "takes 1 value"},
        {"16 1 2\n", false, "takes 3 value"},
        {"11 abc\n", false, "\"abc\" is not a number"},
        {"11 1e999\n", false, "not a number"},
        {"14 1.5\n", false, "out of range"},
        {"5 2\n", false, "out of range"},
        {"27 256 0 0 0\n", false, "out of range"},
        {"0 1\n", false, "cannot be set by value"},
        {"21 1\n", false, "cannot be set by value"},
        {"\n\ncurve 11 0:1\n", false, "line 3: parameter 11 is not a curve"},
        {"curve 51 10:1 10:2\n", false, "key times must increase"},
        {"curve 51 10-1\n", false, "bad key"},
        {"curve 21\n", false, "needs a parameter id and keys"},
        // Every key gives the value its parameter reads.
        {"curve 25 0:1 1000:0\n", false,
         "line 1: bad key \"0:1\" of curve 25: the parameter reads 4 colour bytes (red, green, blue, alpha) a key, "
         "not 1"},
        {"curve 21 0:1 1000:3\n", false, "the parameter reads 3 floats a key, not 1"},
        {"curve 51 0:1,2\n", false, "the parameter reads 1 float a key, not 2"},
        {"curve 25 0:256,0,0,0\n", false, "colour byte \"256\" out of range"},
        {"curve 25 0:1.5,0,0,0\n", false, "colour byte \"1.5\" out of range"},
        {"curve 21 0:1,,1\n", false, "\"\" is not a number"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // A new recipe and message for each row keep one row's leftovers from deciding the next.
        psrecipe::SRecipe recipe;
        std::string error;
        EXPECT_EQ(psrecipe::parse(row.text, recipe, error), row.ok);
        // The search is for a part of the message, so a row spells out only the wording it is
        // about; the full message is shown on failure.
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
}

// Takes values through parse and apply into a system's fields. The lines cover different kinds: a
// float, an integer, three floats, a colour, a switch and a pair.
TEST(PsRecipe, ValuesLandInTheirParameters)
{
    psrecipe::SRecipe recipe;
    std::string error;
    ASSERT_TRUE(psrecipe::parse("11 40\n14 7\n16 1 2 3\n27 255 128 0 64\n5 1\n98 10 20\n", recipe, error)) << error;
    IColladaParticleSystem system;
    ASSERT_TRUE(psrecipe::apply(recipe, system, error)) << error;
    EXPECT_EQ(system.emissionRate, 40.0f);
    EXPECT_EQ(system.maxParticles, 7);
    EXPECT_EQ(system.baseSize, tessel::core::vector3df(1, 2, 3));
    // The recipe gives red, green, blue, alpha, so the last number of "27 255 128 0 64" must
    // arrive as alpha 64 and not as a colour channel.
    EXPECT_EQ(system.baseColor.getRed(), 255u);
    EXPECT_EQ(system.baseColor.getGreen(), 128u);
    EXPECT_EQ(system.baseColor.getAlpha(), 64u);
    EXPECT_TRUE(system.localSpace);
    // One id fills two fields here: "98 10 20" sets the near distance to 10 and the far distance
    // to 20.
    EXPECT_EQ(system.lodNearDistance, 10.0f);
    EXPECT_EQ(system.lodFarDistance, 20.0f);
}

TEST(PsRecipe, SampleRecipesReadAndApply)
{
    for (const char* name : {"dust", "smoke", "sparkle", "debris", "trail", "lod", "budget"}) {
        SCOPED_TRACE(name);
        psrecipe::SRecipe recipe;
        std::string error;
        // An assertion, since applying a recipe that did not load would only add misleading
        // failures.
        ASSERT_TRUE(psrecipe::load(std::string(PSRECIPE_DIR) + "/" + name + ".psr", recipe, error)) << error;
        EXPECT_FALSE(recipe.values.empty());
        IColladaParticleSystem system;
        EXPECT_TRUE(psrecipe::apply(recipe, system, error)) << error;
        psrecipe::CRecipeCurves curves;
        // The same system takes the recipe a second time, now through the overload that also
        // builds the curves, so both forms of apply run on each sample.
        EXPECT_TRUE(psrecipe::apply(recipe, system, curves, error)) << error;
        for (const psrecipe::SCurve& curve : recipe.curves) {
            EXPECT_NE(curves.track(curve.id), nullptr) << curve.id;
        }
    }
    psrecipe::SRecipe recipe;
    std::string error;
    EXPECT_FALSE(psrecipe::load(std::string(PSRECIPE_DIR) + "/missing.psr", recipe, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

// Runs the built tool as a separate process, once on a sample and once on a path that does not
// exist, and checks both its text and its exit code.
TEST(PsRecipe, TheToolPrintsWhatARecipeSets)
{
    // Quoting keeps a path that contains spaces together as one argument.
    const std::string quote = "'";
    const zktest::CommandOutcome result =
        zktest::RunCommand(quote + PSRECIPE_TOOL + quote + " " + quote + PSRECIPE_DIR + "/lod.psr" + quote);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("98 50 400"), std::string::npos) << result.output;
    // The keys hold floats, yet 0.1 prints as 0.1 because %g rounds to six significant digits.
    EXPECT_NE(result.output.find("curve 99: 0:0 1000:0.1 1100:5"), std::string::npos) << result.output;
    const zktest::CommandOutcome missing = zktest::RunCommand(quote + PSRECIPE_TOOL + quote + " /nonexistent.psr");
    // 1 is the code for a recipe that failed to load; 2 would mean that the tool saw no argument
    // at all.
    EXPECT_EQ(missing.exitCode, 1);
    // The tool writes this message to standard error, so the check needs the captured output to
    // include that stream.
    EXPECT_NE(missing.output.find("cannot be read"), std::string::npos) << missing.output;
}

// The system reads its curves only while its curve data is set; these tests
// read no block, so any address stands for the one an effect is bound with.
const tessel::collada::CAnimationBlock* boundBlock()
{
    // Static, so the address is still valid after the function returns.
    static const tessel::u64 storage = 0;
    return reinterpret_cast<const tessel::collada::CAnimationBlock*>(&storage);
}

// A recipe's curve becomes the track its parameter holds, and the stages
// read it: the size curve scales a particle's start size by the curve at its
// age, the speed scale curve sets its speed scale.
TEST(PsRecipe, CurvesBecomeTheTracksTheSystemReads)
{
    // In the first row age 0.25 falls at 250 ms, where the curve from 1 to 3 gives 1.5, and 1.5
    // times the start size 2 is 3. In the second, 250 ms lies halfway between 4 and 2, so the
    // speed scale is 3 and the size stays 2. In the last, the later curve gives 2 * 2 = 4, where
    // the earlier one would give 0.
    const struct {
        const char* text;
        f32 age;
        f32 size;   // x of the size, from a start size of 2
        f32 speed;  // the speed scale: the curve's, else parameter 50
    } rows[] = {
        {"50 1\n22 1\ncurve 21 0:1,1,1 1000:3,3,3\n", 0.25f, 3.0f, 1.0f},
        {"52 1\ncurve 51 0:4 500:2 1000:0\n", 0.25f, 2.0f, 3.0f},
        // Without its switch a curve is held and not read.
        {"50 1\n22 0\ncurve 21 0:1,1,1 1000:3,3,3\n", 0.5f, 2.0f, 1.0f},
        // A later curve for a parameter replaces the earlier one.
        {"50 1\n22 1\ncurve 21 0:0,0,0 1000:0,0,0\ncurve 21 0:2,2,2 1000:2,2,2\n", 0.5f, 4.0f, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        psrecipe::SRecipe recipe;
        std::string error;
        ASSERT_TRUE(psrecipe::parse(row.text, recipe, error)) << error;
        IColladaParticleSystem system;
        psrecipe::CRecipeCurves curves;
        ASSERT_TRUE(psrecipe::apply(recipe, system, curves, error)) << error;
        // When a recipe has two curves for one parameter, both turns look up the same track. The
        // count check below still holds in the last row because both of its curves have two keys.
        for (const psrecipe::SCurve& curve : recipe.curves) {
            const tessel::collada::CAnimationTrack* track = curves.track(curve.id);
            ASSERT_NE(track, nullptr);
            // The parameter's storage holds a pointer to a track, so its address is cast to a
            // pointer to a pointer and read once.
            EXPECT_EQ(*static_cast<const tessel::collada::CAnimationTrack**>(system.getParameterPointer(curve.id)),
                      track);
            EXPECT_EQ(track->getKeyCount(), static_cast<s32>(curve.keys.size()));
        }

        SParticle particle;
        particle.age = row.age;
        particle.startSize = tessel::core::vector3df(2.0f, 2.0f, 2.0f);
        // Starting from the start size gives the row with its switch off a known result: a stage
        // that leaves the particle alone keeps 2.
        particle.size = particle.startSize;
        system.particles.push_back(&particle);
        system.curveData = boundBlock();
        system.applyPSize();
        system.applySpeedScale();
        // The curves object is declared after the system and so is destroyed first. Clearing the
        // curve data ends the system's reading of its tracks before they go.
        system.curveData = nullptr;
        // The particle is a local of this turn and dies before the system does, so its address
        // must not stay in the list.
        system.particles.clear();
        EXPECT_EQ(particle.size, tessel::core::vector3df(row.size, row.size, row.size));
        EXPECT_FLOAT_EQ(particle.speedScale, row.speed);
    }
}

// A colour curve is a track of colour bytes: the colour stage writes its
// red, green, blue and alpha into the particle's colour, read linearly
// between keys.
TEST(PsRecipe, AColourCurveGivesTheParticleItsColour)
{
    psrecipe::SRecipe recipe;
    std::string error;
    ASSERT_TRUE(psrecipe::parse("curve 25 0:200,0,100,255 1000:0,200,100,55\n", recipe, error)) << error;
    IColladaParticleSystem system;
    psrecipe::CRecipeCurves curves;
    ASSERT_TRUE(psrecipe::apply(recipe, system, curves, error)) << error;
    // At age 0.5 red falls from 200 to 100, green rises from 0 to 100, blue stays at 100 and alpha
    // falls from 255 to 155, which is SColor(155, 100, 100, 100) with alpha in front.
    const struct {
        f32 age;
        tessel::video::SColor colour;  // alpha first
    } rows[] = {
        {0.0f, tessel::video::SColor(255, 200, 0, 100)},
        {0.5f, tessel::video::SColor(155, 100, 100, 100)},
        {1.0f, tessel::video::SColor(55, 0, 200, 100)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.age);
        SParticle particle;
        particle.age = row.age;
        system.particles.push_back(&particle);
        system.curveData = boundBlock();
        system.applyPColor();
        system.curveData = nullptr;
        // Emptied each turn, as the next row brings its own particle and this one is about to go
        // out of scope.
        system.particles.clear();
        EXPECT_EQ(particle.color, row.colour);
    }
}

TEST(PsRecipe, CurvesWithoutTheirTracksAreLeftAlone)
{
    psrecipe::SRecipe recipe;
    std::string error;
    ASSERT_TRUE(psrecipe::parse("22 0\ncurve 21 0:1,1,1 1000:3,3,3\n", recipe, error)) << error;
    IColladaParticleSystem system;
    // The overload without a curves object writes the values only, so the curve that parse
    // accepted must leave no track in the system.
    ASSERT_TRUE(psrecipe::apply(recipe, system, error)) << error;
    EXPECT_EQ(system.sizeCurve, nullptr);
    EXPECT_EQ(system.sizeCurveEnabled, 0);
}

// Two systems with the same seed, recipe and steps hold the same particles.
TEST(PsRecipe, EqualSystemsStayEqual)
{
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    psrecipe::SRecipe recipe;
    std::string error;
    ASSERT_TRUE(psrecipe::load(std::string(PSRECIPE_DIR) + "/smoke.psr", recipe, error)) << error;
    // The test owns both systems: at the end it takes each out of the manager and then deletes it.
    IColladaParticleSystem* systems[2] = {manager.createParticleSystem(), manager.createParticleSystem()};
    for (IColladaParticleSystem* system : systems) {
        ASSERT_TRUE(psrecipe::apply(recipe, *system, error)) << error;
        // Set after apply so that it replaces the recipe's own rate.
        system->emissionRate = 120.0f;
        // The seed is set before reinitialize, in the same order for both systems, so they start
        // from equal states.
        system->setSeed(2024);
        system->reinitialize();
    }
    // 300 steps of 1/60 s make five seconds. The systems take turns within each step, so state
    // leaking from one into the other would make them differ.
    for (int step = 0; step < 300; ++step) {
        for (IColladaParticleSystem* system : systems) {
            system->update(1.0f / 60.0f);
        }
    }
    // The loop below indexes both lists by the first one's size, so unequal sizes must stop the
    // test here.
    ASSERT_EQ(systems[0]->particles.size(), systems[1]->particles.size());
    // Without this, two empty lists would pass as equal.
    EXPECT_GT(systems[0]->particles.size(), 10u);
    for (size_t i = 0; i < systems[0]->particles.size(); ++i) {
        // Comparing bytes is stricter than comparing floats: even 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(systems[0]->particles[i], systems[1]->particles[i], sizeof(SParticle)), 0) << i;
    }
    for (IColladaParticleSystem* system : systems) {
        manager.removeParticleSystem(system);
        delete system;
    }
    // Checked only after both systems are gone, as their live particles would still hold records.
    EXPECT_EQ(manager.getLiveRecordCount(), 0u);
    EXPECT_EQ(manager.getBookedTotal(), 0);
}

}  // namespace
