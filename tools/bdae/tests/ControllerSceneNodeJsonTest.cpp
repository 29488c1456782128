// Rotating billboard descriptions (controller scene node records) from JSON:
// an id alone or the whole description, written as the same bytes as the
// records built in code.
#include <exception>
#include <vector>

#include <gtest/gtest.h>

#include "bdae/Scene.h"
#include "bdae/SceneJson.h"

namespace {

TEST(ControllerSceneNodeJson, IdsAndDescriptionsWriteAsInCode)
{
    const bdae::Scene fromJson = bdae::sceneFromText(R"({"controllerSceneNodes": [
        "plain",
        {"id": "sun", "name": "sun-glow", "width": 3, "height": 2.5, "rotationScale": 0.5, "rotationOffset": -1}
    ]})");
    bdae::Scene inCode;
    bdae::ControllerSceneNode sun("sun");
    sun.name = "sun-glow";
    sun.width = 3;
    sun.height = 2.5f;
    sun.rotationScale = 0.5f;
    sun.rotationOffset = -1;
    inCode.controllerSceneNodes = {"plain", sun};
    EXPECT_EQ(bdae::buildResource(fromJson), bdae::buildResource(inCode));
}

TEST(ControllerSceneNodeJson, BadDescriptionsAreRefused)
{
    for (const char* text :
         {R"({"controllerSceneNodes": [{"id": "a", "size": 2}]})",
          R"({"controllerSceneNodes": [{"id": "a", "width": "wide"}]})", R"({"controllerSceneNodes": [7]})"}) {
        EXPECT_THROW(bdae::sceneFromText(text), std::exception) << text;
    }
}

}  // namespace
