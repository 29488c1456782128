// Effects described in bdae-build's JSON scenes.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bdae/Scene.h"
#include "bdae/SceneJson.h"
#include "bdae/Writer.h"

namespace {

// Optional keys are left out in some places and given in others, so defaults are covered as well
// as values. In a raw string the \n stays as two characters, and the JSON parser turns it into the
// line end that expectedEffect() writes. The technique's closeValue of 300 does not fit a byte,
// unlike the effect's own closeValue, which is limited to 255.
constexpr const char* kEffectScene = R"({"effects": [{
    "id": "glow",
    "closeValue": 1,
    "parameters": [
        {"name": "tint", "colladaType": 7, "engineType": 8, "floats": [1, 0.5, 0, 1]},
        {"name": "count", "colladaType": 0, "engineType": 1, "elementCount": 2, "words": [3, 4]}],
    "techniques": [
        {"name": "low", "passes": [{"vertex": {"file": "a.vsh", "defines": "#define LOW\n"},
                                    "fragment": {"file": "a.fsh", "bindings": [{"symbol": "u_tint", "parameter": 0}],
                                                 "globals": [{"symbol": "u_time", "id": 9}]}}]},
        {"name": "high", "closeValue": 300, "passes": [
            {"vertex": {"file": "b.vsh"}, "fragment": {"file": "b.fsh"},
             "renderState": {"BlendEnable": true, "BlendFactorSrc": 4, "DepthFunc": 2, "LineWidth": 2.5}},
            {"vertex": {"file": "c.vsh"}, "fragment": {"file": "c.fsh"}}]}],
    "techniqueMap": {"levels": ["LowEnd", "HighEnd"], "names": ["main"], "rows": [[0], [1]]},
    "modifiers": [
        {"name": "FOG", "vertex": {"defines": [["FOG", "1"]]}, "overrides": [1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0]},
        {"name": "SKIN", "vertex": {"file": "skin.vsh", "defines": [["SKIN", "4"], ["BONES", "32"]],
                                    "dropDefines": true}}],
    "combinations": [{"mask": 3, "fragment": {"defines": [["BOTH", ""]]}}]
}]})";

// The same effect written with the scene's types.
bdae::Effect expectedEffect()
{
    bdae::Effect effect("glow");
    effect.closeValue = 1;
    const float tint[4] = {1.f, 0.5f, 0.f, 1.f};
    std::vector<uint32_t> words(4);
    // The JSON gives tint as floats, and they are stored as their bit patterns in unsigned words.
    // Copying the bytes keeps 0.5 as 0x3F000000, where assigning it to a word would cut it to 0.
    std::memcpy(words.data(), tint, sizeof tint);
    // The fifth value is elementCount. The JSON names it only for count, so tint shows that a
    // missing one is written as 1.
    effect.parameters = {{"tint", 7, 8, 1, 1, words}, {"count", 0, 1, 1, 2, {3, 4}}};
    bdae::EffectPass low;
    low.vertex = {"a.vsh", "#define LOW\n", {}, {}};
    low.fragment = {"a.fsh", "", {{"u_tint", 0}}, {{"u_time", 9}}};
    bdae::EffectPass high;
    high.vertex.file = "b.vsh";
    high.fragment.file = "b.fsh";
    high.renderState.setBlendEnable(true);
    // The JSON holds plain numbers for these states, so this line and the next tie 4 to
    // EBF_SRC_ALPHA and 2 to ECFN_EQUAL. Renumbering either enum would make the comparison fail.
    high.renderState.setBlendFactorSrc(tessel::video::EBF_SRC_ALPHA);
    high.renderState.setDepthFunc(tessel::video::ECFN_EQUAL);
    high.renderState.LineWidth = 2.5f;
    bdae::EffectPass plain;
    plain.vertex.file = "c.vsh";
    plain.fragment.file = "c.fsh";
    // The last value is the technique's closeValue, which is 0 for low because the JSON leaves it
    // out there.
    effect.techniques = {{"low", {low}, 0}, {"high", {high, plain}, 300}};
    // Rows follow the levels and columns follow the names, and each cell is an index into
    // techniques. LowEnd with main gives 0, the technique low, and HighEnd with main gives 1, the
    // technique high.
    effect.techniqueMap = {{"LowEnd", "HighEnd"}, {"main"}, {{0}, {1}}};
    // Names are held apart from the modifiers themselves, so this list and effect.modifiers below
    // must keep the same order.
    effect.modifierNames = {"FOG", "SKIN"};
    bdae::Modifier fog;
    fog.vertex.defines = {{"FOG", "1"}};
    fog.overrides = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    bdae::Modifier skin;
    skin.vertex = {"skin.vsh", {{"SKIN", "4"}, {"BONES", "32"}}, true};
    bdae::Modifier both;
    both.fragment.defines = {{"BOTH", ""}};
    effect.modifiers = {fog, skin};
    // Mask 3 has bits 0 and 1 set, matching the positions of FOG and SKIN in the modifier list. A
    // combination has a mask in place of a name.
    effect.combinations = {{3, both}};
    return effect;
}

// Compares the built resources and not the scene fields, so a difference counts only when it
// reaches the written bytes.
TEST(SceneJsonEffects, AnEffectWritesAsTheSameEffectBuiltInCode)
{
    bdae::Scene expected;
    expected.effects = {expectedEffect()};
    EXPECT_EQ(bdae::buildResource(bdae::sceneFromText(kEffectScene)), bdae::buildResource(expected));
}

// Each case is one effect object with a single mistake, and it passes when a runtime_error is
// thrown whose text contains the expected piece. Searching for a piece lets some cases give only
// the end of the path or the reason.
TEST(SceneJsonEffects, BadEffectsAreRefusedWithThePath)
{
    struct Case {
        const char* effect;
        const char* message;
    };
    // Numeric cases sit just past their limits: 256 for a byte, 65536 for a 16-bit value, 8 for a
    // 3-bit field whose largest value is 7, and nine modifiers where eight are allowed. The map
    // cases break the shape instead, with one cell for two names, then one row for two levels.
    const Case cases[] = {
        {R"({"shader": "x"})", "scene.effects[0]: unknown key \"shader\""},
        {R"({"closeValue": 256})", "scene.effects[0].closeValue: expected a byte"},
        {R"({"parameters": [{"floats": [1], "words": [1]}]})", "give \"floats\" or \"words\", not both"},
        {R"({"parameters": [{"words": [-1]}]})", "scene.effects[0].parameters[0].words[0]: expected an unsigned"},
        {R"({"techniques": [{"closeValue": 65536}]})", "scene.effects[0].techniques[0].closeValue"},
        {R"({"techniques": [{"passes": [{"renderState": {"DepthFunc": 8}}]}]})",
         "scene.effects[0].techniques[0].passes[0].renderState.DepthFunc: expected an unsigned integer of 3 bits"},
        {R"({"techniques": [{"passes": [{"renderState": {"BlendEnable": 1}}]}]})",
         "renderState.BlendEnable: expected true or false"},
        {R"({"techniques": [{"passes": [{"renderState": {"Blend": true}}]}]})", "renderState: unknown key \"Blend\""},
        {R"({"techniques": [{"passes": [{"vertex": {"bindings": [{"parameter": 65536}]}}]}]})",
         "vertex.bindings[0].parameter: expected a parameter index below 65536"},
        {R"({"techniqueMap": {"levels": ["a"], "names": ["x", "y"], "rows": [[0]]}})",
         "scene.effects[0].techniqueMap.rows[0]: expected one technique index per name"},
        {R"({"techniqueMap": {"levels": ["a", "b"], "names": ["x"], "rows": [[0]]}})",
         "techniqueMap.rows: expected one row per level"},
        {R"({"modifiers": [{"name": "A", "vertex": {"defines": [["A"]]}}]})",
         "scene.effects[0].modifiers[0].vertex.defines[0]: expected [name, value]"},
        {R"({"modifiers": [{"overrides": [256]}]})", "scene.effects[0].modifiers[0].overrides[0]: expected a byte"},
        {R"({"modifiers": [{}, {}, {}, {}, {}, {}, {}, {}, {}]})", "at most 8 modifiers"},
        {R"({"combinations": [{"mask": 256}]})", "scene.effects[0].combinations[0].mask: expected a byte"},
        {R"({"combinations": [{"name": "A"}]})", "scene.effects[0].combinations[0]: unknown key \"name\""},
    };
    for (const Case& c : cases) {
        // The effect becomes the only element of the list, which is why the expected paths start
        // with scene.effects[0].
        const std::string scene = std::string(R"({"effects": [)") + c.effect + "]}";
        try {
            bdae::sceneFromText(scene);
            // This records a failure without leaving the test, so the remaining cases still run.
            // It throws nothing itself and so does not reach the handler below.
            ADD_FAILURE() << "accepted " << c.effect;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.effect << "\n" << error.what();
        }
    }
}

}  // namespace
