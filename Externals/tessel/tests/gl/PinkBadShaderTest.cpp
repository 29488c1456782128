#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"

using namespace tessel;
using namespace tessel::video;

namespace {

using PinkBadShaderTest = gltest::GLWindowTest;

// The renderer manager's fallback compiles on Mesa, is cached under its
// name and shared, and reads its vertices through the engine's matrix.
TEST_F(PinkBadShaderTest, TheFallbackProgramLinksOnceAndIsShared)
{
    CGLSLShaderManager shaders(nullptr);
    shaders.init(driver, false);
    auto build = [&] {
        return shaders.getProgramFromSources("Pink Bad Shader", "PinkBadShaderVS.glsl",
                                             CMaterialRendererManager::getPinkVertexSource(), "PinkBadShaderFS.glsl",
                                             CMaterialRendererManager::getPinkFragmentSource());
    };
    boost::intrusive_ptr<IShaderProgram> pink = build();
    ASSERT_TRUE(pink);
    EXPECT_EQ(pink->getName(), "Pink Bad Shader");
    EXPECT_NE(pink->getFlags() & IShaderProgram::FLAG_LINKED, 0);
    EXPECT_EQ(build(), pink);
    EXPECT_EQ(shaders.getProgramCount(), 1u);
    EXPECT_NE(pink->getParameterIDBySemantic(ESPS_MODEL_VIEW_PROJECTION_MATRIX, 0, 0), 0xFFFF);
    // Without a diffuse colour the pink pass declares no colour parameter.
    EXPECT_EQ(pink->getParameterIDBySemantic(ESPS_DIFFUSE_COLOR, 0, 0), 0xFFFF);
}

}  // namespace
