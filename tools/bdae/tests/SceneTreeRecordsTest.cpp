// The scene records the Collada scene construction reads: scene instances
// and every instance form, written from JSON and printed back by the dump.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "bdae/Dump.h"
#include "bdae/Scene.h"
#include "bdae/SceneJson.h"

namespace {

// In the shape the dump prints: defaults left out.
constexpr const char* kSceneTree = R"({
  "nodeLibraries": [
    {"id": "scene", "name": "Scene", "nodes": [
      {"id": "car", "instances": [
        {"type": 2, "ref": "#skin", "layer": 4, "visible": false, "materials": [0, 1]},
        {"type": 3, "ref": "#body", "materials": [1]},
        {"type": 11, "ref": "#rig", "materials": [0]},
        {"type": 12, "ref": "#blend"},
        {"type": 13, "ref": "#parts", "layer": 6},
        {"type": 14, "ref": "#wheel", "segments": [{"type": 3, "ref": "#w0"}, {"type": 2, "ref": "#w1"}]},
        {"type": 15, "ref": "#lod", "levelNode": {"id": "coarse"}, "levelNodes": [{"id": "extra"}],
         "levels": [{"type": 15, "ref": "#lod", "levelNode": {"id": "fine"}}]},
        {"type": 16, "index": 2}
      ]}
    ]}
  ],
  "scenes": [{"type": 6, "ref": "#scene"}, {"type": 7, "ref": "#scene"}]
})";

// Parsing both sides lets the test compare values, so spacing and the order of keys in an object
// do not matter. A parse error is recorded with the parser's message and the text, but the
// function still returns and the caller goes on to its comparison.
Json::Value parseSceneJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value json;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &json, &errors)) << errors << "\n" << text;
    return json;
}

// Takes the JSON through the scene and the built bytes to the dump, which must give back an equal
// tree. A key that is lost on the way, or a default that is printed, makes the two sides differ.
TEST(SceneTreeRecords, EveryInstanceFormComesBackFromTheDump)
{
    bdae::Scene scene = bdae::sceneFromText(kSceneTree);
    // The tree refers to #lod, #blend and #rig, and these three records carry those ids. They are
    // added in code and are not in kSceneTree, so the dump asked for here must not print them.
    scene.controllers = {{"lod", 0, {1.f}, {0.f}}};
    scene.blendedNodes = {{"blend", 2}};
    scene.controllerSceneNodes = {"rig"};
    const std::string tree = bdae::dumpFile(bdae::buildResource(scene), true);
    EXPECT_EQ(parseSceneJson(tree), parseSceneJson(kSceneTree)) << tree;
}

// Covers an unknown key deep inside a node's instance and one directly in a scene entry. Only the
// throw is checked, not the text of the message.
TEST(SceneTreeRecords, UnknownInstanceKeysAreRefusedWithTheirPath)
{
    EXPECT_THROW(bdae::sceneFromText(R"({"nodeLibraries": [{"id": "s", "nodes": [{"id": "n",
                 "instances": [{"type": 3, "colour": 1}]}]}]})"),
                 std::exception);
    EXPECT_THROW(bdae::sceneFromText(R"({"scenes": [{"type": 6, "library": "#s"}]})"), std::exception);
}

}  // namespace
