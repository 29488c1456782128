// The planar-shadow effect file, written by our tools with the repository's
// shader files, built into a renderer on Mesa.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "bdae/ShadowProjection.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/SRenderPass.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "zktest/TempFolder.h"

namespace {

using tessel::u8;

class ShadowProjectionGLTest : public gltest::GLWindowTest {
protected:
    ShadowProjectionGLTest() { window.size = 64; }

    zktest::TempFolder folder{"shadow_projection_gl"};
};

TEST_F(ShadowProjectionGLTest, EveryTechniqueCompilesInTheNodesOrder)
{
    const std::string path = folder / "ShadowProjection.bdae";
    const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(bdae::shadowProjection(BDAE_EFFECTS_DIR)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    boost::intrusive_ptr<tessel::video::CMaterialRenderer> renderer;
    {
        const tessel::collada::CColladaDatabase db(path.c_str());
        ASSERT_TRUE(db.getResFile());
        renderer = db.constructEffect(driver, "ShadowProjection", nullptr);
    }
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(renderer->getName(), "ShadowProjection");
    EXPECT_NE(renderer->getParameterID("shadowcolor"), tessel::video::CMaterialRenderer::INVALID_ID);
    const char* const names[] = {"stencil", "framebufferAlpha", "twoPassDepth", "twoPassShade"};
    ASSERT_EQ(renderer->getTechniqueCount(), 4);
    for (u8 t = 0; t < 4; ++t) {
        SCOPED_TRACE(names[t]);
        EXPECT_STREQ(renderer->getTechnique(t)->text, names[t]);
        auto* program = dynamic_cast<const tessel::video::CGLSLProgram*>(renderer->getTechnique(t)->passes[0].program);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->isLinked());
    }
}

}  // namespace
