/*
 * Draws small triangles through the desktop GL driver while stubs record each GL call as text, and
 * checks which calls a draw sends, leaves out or repeats. The fixture builds the app globals, an
 * app, a windowless device and then the driver, and makes materials whose programs report the
 * uniforms a test lists. A test typically begins a scene, sets a material, clears the log, draws
 * and searches the log by prefix. Expected strings therefore depend on the recorder's text format
 * and on the uniform locations chosen in the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLRecordingDispatch.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/SCaptureFilter.h"
#include "tessel/os/Timer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/Profiler.h"
#include "zktest/tessel/OnePassRenderer.h"

namespace tessel::video {
namespace {

using tesseltest::GLStub;

// GL type names of the uniforms the stub programs report.
constexpr gl::GLenum kFloat = 0x1406;
constexpr gl::GLenum kVec2 = 0x8B50;
constexpr gl::GLenum kVec3 = 0x8B51;
constexpr gl::GLenum kVec4 = 0x8B52;
constexpr gl::GLenum kInt = 0x1404;
constexpr gl::GLenum kIVec2 = 0x8B53;
constexpr gl::GLenum kIVec3 = 0x8B54;
constexpr gl::GLenum kIVec4 = 0x8B55;
constexpr gl::GLenum kMat2 = 0x8B5A;
constexpr gl::GLenum kMat3 = 0x8B5B;
constexpr gl::GLenum kMat4 = 0x8B5C;
constexpr gl::GLenum kSampler2D = 0x8B5E;

// The 16 values of a 4x4 identity matrix as the recorder writes them, without spaces.
constexpr char kIdentity[] = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";

class DrawCallsApp : public zkf::App {
public:
    DrawCallsApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// The GL driver over recording stubs whose programs always link. A device
// without a window brings up the string heap that parameter names live in.
class GLDrawCallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Built in the order globals, app, device, driver. TearDown lets go of them in reverse.
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        app = std::make_unique<DrawCallsApp>();
        app->GetCreationSettings().renderer = 0;
        device = createDevice(app.get());
        ASSERT_TRUE(device);
        // The driver queries GL during init, so the version strings, extensions and limits have to
        // be in place before it. The limit of 16 vertex attributes matters again in the shadow
        // state test, which counts one array switch for each.
        GLStub& stub = GLStub::get();
        stub.reset();
        stub.strings[gl::VERSION] = "4.5 (Compatibility Profile) Mesa 22.3.6";
        stub.strings[gl::SHADING_LANGUAGE_VERSION] = "4.50";
        stub.strings[gl::EXTENSIONS] = "GL_ARB_framebuffer_object GL_ARB_texture_non_power_of_two";
        stub.integers[gl::MAX_TEXTURE_IMAGE_UNITS] = 8;
        stub.integers[gl::MAX_TEXTURE_SIZE] = 4096;
        stub.integers[gl::MAX_VERTEX_ATTRIBS] = 16;
        // Programs report a successful link, with one attribute, Vertex, at location 0. The fields
        // of a variable are its name, type, array size and location.
        stub.linkPrograms = true;
        stub.attributes = {{"Vertex", kVec4, 1, 0}};
        driver = new CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup);
        ASSERT_TRUE(driver->init(SGLWindowHandles(), core::dimension2di(128, 128)));
        // The stubs stand for a context current on this thread.
        driver->setContextQuery([] { return true; });
    }
    void TearDown() override
    {
        // The materials hold renderers and programs made with the driver, so they go before it.
        // The stub is reset once the driver is gone, which also wipes any calls made by its
        // destruction.
        materials.clear();
        driver = nullptr;
        GLStub::get().reset();
        device = nullptr;
        app.reset();
        globals.reset();
    }

    // A one-pass material whose program reports `uniforms`.
    boost::intrusive_ptr<CMaterial> makeMaterial(const char* name, std::vector<GLStub::Variable> uniforms)
    {
        // The stub reports this list when the program below links, so it has to be set first, and
        // it stays in place for later programs until it is replaced. Program ids start at 100 and
        // go up with the number of materials, so those made here differ within a test.
        GLStub::get().uniforms = std::move(uniforms);
        // No stages: the stubs link the program as it is, and no shader file
        // is looked for.
        boost::intrusive_ptr<IShaderProgram> program(
            new CGLSLProgram(static_cast<u16>(100 + materials.size()), name, nullptr, nullptr, driver.get()));
        EXPECT_TRUE(program->getFlags() & IShaderProgram::FLAG_LINKED);
        boost::intrusive_ptr<CMaterialRenderer> renderer =
            zktest::tessel::OnePassRenderer(driver.get(), name, program.get());
        EXPECT_TRUE(renderer);
        // ASSERT cannot be used in a function that returns a value, so a failure comes back as
        // null and the caller asserts on the material.
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));
        // This reference keeps the material alive after the test's own pointer is gone, until
        // TearDown.
        materials.push_back(material);
        return material;
    }

    // Three positions in client memory.
    boost::intrusive_ptr<CVertexStreams> makeTriangle()
    {
        const f32 xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        // The usage EBU_NONE below is what keeps these bytes in client memory; the warnings test
        // passes EBU_STATIC where it wants a buffer object.
        auto* data = new u8[sizeof(xyz)];
        std::memcpy(data, xyz, sizeof(xyz));
        boost::intrusive_ptr<IBuffer> buffer =
            driver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, sizeof(xyz), data));
        boost::intrusive_ptr<CVertexStreams> streams;
        EXPECT_TRUE(createVertexStreams(streams, 1u << EVA_POSITION));
        streams->setVertexCount(3);
        // Three floats per vertex, tightly packed, give the stride of 3 * 4 = 12 bytes.
        streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        return streams;
    }

    // Without an index buffer the three vertices are drawn in order, which is recorded as
    // glDrawArrays(4,0,3), where 4 is GL_TRIANGLES.
    static SIndexStream triangle() { return SIndexStream(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES); }

    // The calls recorded since the last clear whose text starts with `prefix`.
    static std::vector<std::string> callsTo(const std::string& prefix)
    {
        // The calls come back in the order they were made. A prefix should reach at least to the
        // opening bracket: glUniform1f without it would also match glUniform1fv calls.
        std::vector<std::string> found;
        for (const std::string& call : GLStub::get().calls) {
            if (call.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }
    static void clearCalls() { GLStub::get().calls.clear(); }

    // A writable array, since argv holds pointers to non-const char and a string literal is const.
    char program[8] = "program";
    char* argv[1] = {program};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<DrawCallsApp> app;
    boost::intrusive_ptr<IDevice> device;
    boost::intrusive_ptr<CWin32GLDriver> driver;
    std::vector<boost::intrusive_ptr<CMaterial>> materials;
};

// Drawing the same material again is one draw call plus the per-draw
// uniforms: the program, textures, buffers and array switches stay.
TEST_F(GLDrawCallsTest, ARepeatedDrawSendsOnlyItsUniformsAndTheDraw)
{
    boost::intrusive_ptr<CMaterial> material =
        makeMaterial("Repeat", {{"DiffuseColor", kVec4, 1, 1}, {"WorldViewProjectionMatrix", kMat4, 1, 0}});
    ASSERT_TRUE(material);
    ASSERT_TRUE(driver->beginScene());
    boost::intrusive_ptr<CVertexStreams> streams = makeTriangle();
    // The first draw pays for the setup: the program is made current and array 0 is switched on,
    // once each.
    driver->setMaterial(material);
    driver->draw(streams, triangle());
    EXPECT_EQ(callsTo("glUseProgram(").size(), 1u);
    EXPECT_EQ(callsTo("glEnableVertexAttribArray(0)").size(), 1u);

    // From here the log holds the second draw alone. DiffuseColor is a value of the material and
    // is not sent again, hence no glUniform4fv, whereas the matrix belongs to the draw and goes
    // out once more at location 0.
    clearCalls();
    driver->setMaterial(material);
    driver->draw(streams, triangle());
    for (const char* none : {"glUseProgram(", "glBindTexture(", "glActiveTexture(", "glBindBuffer(",
                             "glEnableVertexAttribArray(", "glDisableVertexAttribArray(", "glUniform4fv("}) {
        EXPECT_TRUE(callsTo(none).empty()) << none;
    }
    EXPECT_EQ(callsTo("glUniformMatrix4fv(0,1,").size(), 1u);
    EXPECT_EQ(callsTo("glDrawArrays(4,0,3)").size(), 1u);
    driver->endScene();
    // Both draws count in full, however little the second one sent, and each is one triangle.
    EXPECT_EQ(driver->getDrawCallCount(), 2u);
    EXPECT_EQ(driver->getPrimitiveCount(), 2u);
}

// Each value type reaches its own glUniform call; a float4x4 nobody set is
// the identity.
TEST_F(GLDrawCallsTest, EachValueTypeReachesItsUniformCall)
{
    struct SCase {
        gl::GLenum type;
        const char* call;
    };
    // Location 5 and count 1 come from the uniform declared in the loop. Nobody sets a value, so
    // scalars and vectors go out as zeros, and the smaller matrices as identity, like the float4x4
    // checked last.
    const SCase cases[] = {
        {kFloat, "glUniform1fv(5,1,[0])"},
        {kVec2, "glUniform2fv(5,1,[0,0])"},
        {kVec3, "glUniform3fv(5,1,[0,0,0])"},
        {kVec4, "glUniform4fv(5,1,[0,0,0,0])"},
        {kInt, "glUniform1iv(5,1,[0])"},
        {kIVec2, "glUniform2iv(5,1,[0,0])"},
        {kIVec3, "glUniform3iv(5,1,[0,0,0])"},
        {kIVec4, "glUniform4iv(5,1,[0,0,0,0])"},
        {kMat2, "glUniformMatrix2fv(5,1,[1,0,0,1])"},
        {kMat3, "glUniformMatrix3fv(5,1,[1,0,0,0,1,0,0,0,1])"},
    };
    int k = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.call);
        // A fresh name for each case, so that no two renderers in the test share one.
        const std::string name = "Values" + std::to_string(k++);
        boost::intrusive_ptr<CMaterial> material = makeMaterial(name.c_str(), {{"value", c.type, 1, 5}});
        ASSERT_TRUE(material);
        // These values are sent by setMaterial itself; no scene is begun and nothing is drawn
        // here.
        clearCalls();
        driver->setMaterial(material);
        EXPECT_EQ(callsTo(c.call).size(), 1u);
    }
    boost::intrusive_ptr<CMaterial> matrix = makeMaterial("Matrix", {{"value", kMat4, 1, 5}});
    ASSERT_TRUE(matrix);
    clearCalls();
    driver->setMaterial(matrix);
    EXPECT_EQ(callsTo(std::string("glUniformMatrix4fv(5,1,") + kIdentity + ")").size(), 1u);
}

// A renderer parameter named "global_..." reads the global of the rest of
// its name, which the binding creates, at every draw.
TEST_F(GLDrawCallsTest, AGlobalParameterIsSentFromTheGlobalValues)
{
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Global", {{"global_Tint", kVec4, 1, 7}});
    ASSERT_TRUE(material);
    CGlobalMaterialParameterManager& globals = *driver->getGlobalMaterialParameterManager();
    // The lookup has to follow makeMaterial, because binding global_Tint is what brings the global
    // Tint into being.
    const u16 id = globals.getParameterID("Tint");
    ASSERT_NE(id, CGlobalMaterialParameterManager::INVALID_ID);
    ASSERT_TRUE(globals.setParameter(id, core::vector4df(0.25f, 0.5f, 0.75f, 1.0f)));
    ASSERT_TRUE(driver->beginScene());
    driver->setMaterial(material);
    // Cleared after setMaterial, so that a match must come from the draw.
    clearCalls();
    boost::intrusive_ptr<CVertexStreams> streams = makeTriangle();
    driver->draw(streams, triangle());
    EXPECT_EQ(callsTo("glUniform4fv(7,1,[0.25,0.5,0.75,1])").size(), 1u);
    // The global changes while the material stays set. The next draw has to pick up the new value
    // without another setMaterial.
    ASSERT_TRUE(globals.setParameter(id, core::vector4df(1.0f, 0.0f, 0.0f, 1.0f)));
    driver->draw(streams, triangle());
    EXPECT_EQ(callsTo("glUniform4fv(7,1,[1,0,0,1])").size(), 1u);
    driver->endScene();
}

// Values the driver's own state supplies, by semantic and declared type.
TEST_F(GLDrawCallsTest, EngineParametersFollowTheirDeclaredType)
{
    // A time with its top bit set, 2147484148, which has to be read as unsigned. Divided by 1000
    // it is 2147484.148, written with six digits as 2.14748e+06; a signed reading would come out
    // negative.
    os::Timer::setTime(0x80000000u + 500u);
    struct SCase {
        const char* uniform;
        gl::GLenum type;
        const char* call;  // null: nothing is sent
    };
    // 128 is the width and height given to init, and 1 / 128 = 0.0078125 is exact in a float. The
    // same semantic goes to the float or the integer call by its declared type, but an ivec2
    // declared for the reciprocal gets no call at all.
    const SCase cases[] = {
        {"ViewportDimension", kVec2, "glUniform2fv(3,1,[128,128])"},
        {"ViewportDimension", kIVec2, "glUniform2iv(3,1,[128,128])"},
        {"ViewportDimensionInv", kVec2, "glUniform2fv(3,1,[0.0078125,0.0078125])"},
        {"ViewportDimensionInv", kIVec2, nullptr},
        {"Viewport", kIVec4, "glUniform4iv(3,1,[0,0,128,128])"},
        {"Time", kFloat, "glUniform1f(3,2.14748e+06)"},
        {"PositionNormalize", kFloat, "glUniform1f(3,1)"},
        // No colour stream: the factor of float data.
        {"ColorNormalize", kFloat, "glUniform1f(3,1)"},
        {"PointSize", kFloat, "glUniform1f(3,1)"},
    };
    int k = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.uniform) + " " + std::to_string(c.type));
        const std::string name = "Engine" + std::to_string(k++);
        boost::intrusive_ptr<CMaterial> material = makeMaterial(name.c_str(), {{c.uniform, c.type, 1, 3}});
        ASSERT_TRUE(material);
        ASSERT_TRUE(driver->beginScene());
        driver->setMaterial(material);
        // Engine values belong to the draw, so what setMaterial sent is dropped before it.
        clearCalls();
        driver->draw(makeTriangle(), triangle());
        // For a null call the search widens to all the glUniform variants, so a value sent through
        // another of them would fail the case as well.
        const std::vector<std::string> sent = callsTo(c.call != nullptr ? c.call : "glUniform");
        EXPECT_EQ(sent.size(), c.call != nullptr ? 1u : 0u);
        driver->endScene();
    }
}

// Properties of a material's texture reach the uniforms named after it.
TEST_F(GLDrawCallsTest, TextureSemanticsSendTheTexturesProperties)
{
    // Both sizes are powers of two, so the reciprocals 1 / 64 = 0.015625 and 1 / 32 = 0.03125 are
    // exact. The sides differ, which would reveal swapped width and height. An ivec3 gets 1 as the
    // third component for this 2D texture.
    STextureDesc desc;
    desc.type = ETT_2D;
    desc.width = 64;
    desc.height = 32;
    boost::intrusive_ptr<ITexture> texture = driver->createTexture("t", desc);
    ASSERT_TRUE(texture);
    struct SCase {
        const char* uniform;
        gl::GLenum type;
        const char* call;
    };
    const SCase cases[] = {
        {"diffuse_size", kVec2, "glUniform2fv(4,1,[64,32])"},
        {"diffuse_size", kIVec3, "glUniform3iv(4,1,[64,32,1])"},
        {"diffuse_sizeinv", kVec2, "glUniform2fv(4,1,[0.015625,0.03125])"},
        {"diffuse_alphachannelmask", kVec4, "glUniform4fv(4,1,[0,0,0,1])"},
    };
    int k = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.uniform) + " " + std::to_string(c.type));
        const std::string name = "Texture" + std::to_string(k++);
        boost::intrusive_ptr<CMaterial> material =
            makeMaterial(name.c_str(), {{"diffuse", kSampler2D, 1, 2}, {c.uniform, c.type, 1, 4}});
        ASSERT_TRUE(material);
        // The sampler at location 2 and the property at location 4 are separate uniforms. The part
        // of the property's name before the underscore ties it to the texture set on the diffuse
        // parameter here.
        const u16 id = material->getParameterID("diffuse");
        ASSERT_NE(id, CMaterialRenderer::INVALID_ID);
        ASSERT_TRUE(material->setParameterTexture(id, 0, texture.get()));
        ASSERT_TRUE(driver->beginScene());
        driver->setMaterial(material);
        clearCalls();
        driver->draw(makeTriangle(), triangle());
        EXPECT_EQ(callsTo(c.call).size(), 1u);
        driver->endScene();
    }
}

// A texture of another driver is refused where it would be bound, rather
// than read as one of this driver's.
TEST_F(GLDrawCallsTest, ATextureOfAnotherDriverIsNotBound)
{
    STextureDesc desc;
    desc.type = ETT_2D;
    desc.width = 4;
    desc.height = 4;
    boost::intrusive_ptr<ITexture> foreign = new CNullTexture("foreign", nullptr, desc);
    // Two ways in are tried. The direct call reports the refusal; the material parameter below
    // accepts the texture, and it is the draw that leaves out the bind.
    EXPECT_FALSE(driver->setTexture(0, foreign.get(), ETT_2D));
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Foreign", {{"diffuse", kSampler2D, 1, 2}});
    ASSERT_TRUE(material);
    ASSERT_TRUE(material->setParameterTexture(material->getParameterID("diffuse"), 0, foreign.get()));
    ASSERT_TRUE(driver->beginScene());
    driver->setMaterial(material);
    clearCalls();
    driver->draw(makeTriangle(), triangle());
    // The refusal costs the bind alone: the draw call itself still goes out.
    EXPECT_TRUE(callsTo("glBindTexture(").empty());
    EXPECT_EQ(callsTo("glDrawArrays(").size(), 1u);
    driver->endScene();
}

// A bound spot light's falloff and outer cone reach the program as the
// spot exponent and cutoff.
TEST_F(GLDrawCallsTest, SpotValuesReachTheProgram)
{
    boost::intrusive_ptr<CMaterial> material =
        makeMaterial("Spot", {{"Light0.SpotExponent", kFloat, 1, 3}, {"Light0.SpotCutoff", kFloat, 1, 4}});
    ASSERT_TRUE(material);
    boost::intrusive_ptr<CLight> light = CLight::create();
    light->setType(ELT_SPOT);
    light->setFalloff(3.5f);
    light->setOuterConeAngle(30.0f);
    // The light is bound to the driver and not to the material, so the Light0 uniforms are filled
    // from driver state when the draw happens.
    driver->bindDynamicLight(light.get());
    ASSERT_TRUE(driver->beginScene());
    driver->setMaterial(material);
    clearCalls();
    driver->draw(makeTriangle(), triangle());
    // Comparing whole lists shows that each value is sent exactly once and as it was set: the cone
    // angle of 30 arrives as 30, without conversion.
    EXPECT_EQ(callsTo("glUniform1f(3,"), std::vector<std::string>{"glUniform1f(3,3.5)"});
    EXPECT_EQ(callsTo("glUniform1f(4,"), std::vector<std::string>{"glUniform1f(4,30)"});
    driver->endScene();
    driver->unbindDynamicLights();
}

// Draws that feed GL from client memory show in profiler captures under a
// warning that names the case; buffer objects alone show nothing.
TEST_F(GLDrawCallsTest, ClientMemoryDrawsShowTheirPerformanceWarning)
{
    const f32 xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const u16 indices[3] = {0, 1, 2};
    // Gives each buffer a copy of the bytes in a block of its own, so the local arrays can serve
    // all the cases.
    const auto buffer = [&](u32 type, u32 usage, const void* bytes, u32 size) {
        auto* data = new u8[size];
        std::memcpy(data, bytes, size);
        return driver->createBuffer(SBufferDesc(type, usage, size, data));
    };
    enum EIndex { NO_INDEX, CLIENT_INDEX, BUFFER_INDEX };
    // With both vertex flags set, the positions lie in client memory and the normals in a buffer
    // object, which is the mixed case, and a client index adds its part to that label after a bar.
    // With client vertices alone, a client index changes the label from vertex client only to all
    // client only.
    const struct {
        bool clientVertices;
        bool bufferVertices;
        EIndex index;
        const char* warning;  // null: none
    } cases[] = {
        {false, true, NO_INDEX, nullptr},
        {false, true, BUFFER_INDEX, nullptr},
        {false, true, CLIENT_INDEX, "[Tessel] perf warning: client index"},
        {true, false, NO_INDEX, "[Tessel] perf warning: vertex client only"},
        {true, false, CLIENT_INDEX, "[Tessel] perf warning: all client only"},
        {true, true, BUFFER_INDEX, "[Tessel] perf warning: mix client/buffer vertex"},
        {true, true, CLIENT_INDEX, "[Tessel] perf warning: mix client/buffer vertex | client index"},
    };
    // The program needs a second attribute so that the draw has a use for the normals. It links
    // inside makeMaterial, after which the list goes back to the fixture's single attribute.
    GLStub::get().attributes = {{"Vertex", kVec4, 1, 0}, {"Normal", kVec4, 1, 1}};
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Warnings", {});
    GLStub::get().attributes = {{"Vertex", kVec4, 1, 0}};
    ASSERT_TRUE(material);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clientVertices << c.bufferVertices << c.index);
        // Positions from one kind of memory and normals from the other when
        // both are asked for.
        const u32 positionUsage = c.clientVertices ? EBU_NONE : EBU_STATIC;
        const u32 normalUsage = c.bufferVertices ? EBU_STATIC : EBU_NONE;
        boost::intrusive_ptr<CVertexStreams> streams;
        ASSERT_TRUE(createVertexStreams(streams, (1u << EVA_POSITION) | (1u << EVA_NORMAL)));
        streams->setVertexCount(3);
        streams->setStream(0, SVertexStream(buffer(EBT_VERTEX, positionUsage, xyz, sizeof xyz), 0, ECT_FLOAT, 3, 12),
                           false);
        streams->setStream(1, SVertexStream(buffer(EBT_VERTEX, normalUsage, xyz, sizeof xyz), 0, ECT_FLOAT, 3, 12),
                           false);
        SIndexStream primitives = triangle();
        if (c.index != NO_INDEX) {
            // The usage alone decides whether the indices are client memory or a buffer object;
            // the three 16-bit indices name the same triangle either way.
            primitives = SIndexStream(
                buffer(EBT_INDEX, c.index == CLIENT_INDEX ? EBU_NONE : EBU_STATIC, indices, sizeof indices), 0, 3, 0, 3,
                EIT_16BIT, EPT_TRIANGLES);
        }
        ASSERT_TRUE(driver->beginScene());
        driver->setMaterial(material);
        zkf::debugger::Profiler* profiler = zkf::debugger::Profiler::GetInstance();
        // Recording spans the draw alone, which keeps events of the setup out, and it is stopped
        // before the events are read.
        ASSERT_TRUE(profiler->StartCapture());
        driver->draw(streams, primitives);
        ASSERT_TRUE(profiler->StopRecording());
        std::vector<std::string> warnings;
        // Thread ids count from 1 and the profiler's threads from 0, hence the subtraction below.
        // An id of 0 would wrap around to a huge index, so it is ruled out first.
        const u32 thread = zkf::Thread::GetSequentialId();
        ASSERT_NE(thread, 0u);
        const zkf::debugger::ProfilerEventList& events = profiler->GetThread(thread - 1)->GetEvents();
        for (u32 i = 0; i < events.GetCount(); ++i) {
            // The capture may hold other events of the draw, so labels are picked by the words the
            // warnings share.
            if (std::string(events.Get(i)->label).find("perf warning") != std::string::npos) {
                warnings.push_back(events.Get(i)->label);
            }
        }
        // Empties the profiler, so that the next case does not find this one's warning again.
        profiler->Reset();
        // The whole list is compared: a draw gives a single warning even when two conditions hold,
        // and none when all its data is in buffer objects.
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        driver->endScene();
    }
}

// With the tools' skip switch on, a draw is prepared and counted but no draw
// call reaches GL.
TEST_F(GLDrawCallsTest, SkippedDrawCallsAreStillCounted)
{
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Skipped", {});
    ASSERT_TRUE(material);
    debugger::SCaptureFilter skip;
    skip.skipDrawCalls = true;
    // The round without the filter comes first and gives the counts to compare with. Between the
    // two rounds the number of glDrawArrays calls may change, and the other counts may not.
    for (const bool skipped : {false, true}) {
        SCOPED_TRACE(skipped);
        debugger::setCaptureFilter(skipped ? &skip : nullptr);
        ASSERT_TRUE(driver->beginScene());
        driver->setMaterial(material);
        clearCalls();
        driver->draw(makeTriangle(), triangle());
        driver->draw(makeTriangle(), triangle());
        // Whatever is still pending has to be sent before the log is read.
        driver->flush(1);
        EXPECT_EQ(callsTo("glDrawArrays(").size(), skipped ? 0u : 2u);
        // The vertex pointers are set in both rounds, one for each draw, which shows that the
        // preparation still runs when the draw call is left out.
        EXPECT_EQ(callsTo("glVertexAttribPointer(").size(), 2u);
        driver->endScene();
        // Two in each round, so the count starts anew with the scene and does not add up over the
        // loop.
        EXPECT_EQ(driver->getDrawCallCount(), 2u);
    }
    // The switch outlives the test and was given the address of a local, so it is taken back
    // before the test ends.
    debugger::setCaptureFilter(nullptr);
}

// A probe evaluator that answers numbered values and counts its calls.
class CountingIrradiance : public IIrradianceProvider {
public:
    void evaluate(const core::vector3df& point, SIrradianceValues& out) override
    {
        // Counted so that the test can tell one evaluation per draw from one per uniform.
        ++calls;
        at = point;
        // The numbers run on through all the fields: cA holds 1 to 12, cB 13 to 24, cC 25 to 27,
        // specularDirection 28 to 30 and specularIntensity 31 to 33. A number seen in a uniform
        // therefore tells which field and row it came from.
        f32 next = 1;
        for (auto* row : {&out.cA[0][0], &out.cA[1][0], &out.cA[2][0], &out.cB[0][0], &out.cB[1][0], &out.cB[2][0]}) {
            for (u32 i = 0; i < 4; ++i) {
                row[i] = next++;
            }
        }
        for (f32* row : {out.cC, out.specularDirection, out.specularIntensity}) {
            for (u32 i = 0; i < 3; ++i) {
                row[i] = next++;
            }
        }
    }
    int calls = 0;
    core::vector3df at;
};

// The scene's lighting reaches the irradiance uniforms, asked once per draw
// at the centre of the world; without a source the values are zero, and the
// global-illumination values stay zero.
TEST_F(GLDrawCallsTest, IrradianceAndGlobalIlluminationReachTheirUniforms)
{
    boost::intrusive_ptr<CountingIrradiance> probes(new CountingIrradiance);
    // Locations 3 to 9 tell the uniforms apart in the log. GIBasisColors is an array of four vec3,
    // hence the count of 4 and the twelve numbers in its call.
    const std::vector<GLStub::Variable> uniforms = {
        {"irradiance_car", kVec4, 1, 3},           {"irradiance_cbb", kVec4, 1, 4},    {"irradiance_cc", kVec3, 1, 5},
        {"irradiance_specintensity", kVec3, 1, 6}, {"camera_irradiance", kVec3, 1, 7}, {"GIBasisColors", kVec3, 4, 8},
        {"GIHotspotPosition", kVec3, 1, 9},
    };
    // irradiance_car takes the first row of cA (1 to 4), irradiance_cbb the last row of cB (21 to
    // 24), irradiance_cc is cC (25 to 27) and irradiance_specintensity is specularIntensity (31 to
    // 33). camera_irradiance at location 7 is declared as well, yet the lists expect no call for
    // it during the draw.
    const struct {
        bool provider;
        std::vector<std::string> calls;
    } cases[] = {
        {true,
         {"glUniform4fv(3,1,[1,2,3,4])", "glUniform4fv(4,1,[21,22,23,24])", "glUniform3fv(5,1,[25,26,27])",
          "glUniform3fv(6,1,[31,32,33])", "glUniform3fv(8,4,[0,0,0,0,0,0,0,0,0,0,0,0])", "glUniform3fv(9,1,[0,0,0])"}},
        {false,
         {"glUniform4fv(3,1,[0,0,0,0])", "glUniform4fv(4,1,[0,0,0,0])", "glUniform3fv(5,1,[0,0,0])",
          "glUniform3fv(6,1,[0,0,0])", "glUniform3fv(8,4,[0,0,0,0,0,0,0,0,0,0,0,0])", "glUniform3fv(9,1,[0,0,0])"}},
    };
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Irradiance", uniforms);
    ASSERT_TRUE(material);
    // The centre of this box is ((0 + 10) / 2, (2 + 12) / 2, (4 + 14) / 2) = (5, 7, 9), the point
    // the provider has to be asked about.
    driver->setWorldBoundingBox(core::aabbox3df(0, 2, 4, 10, 12, 14));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        driver->setIrradianceProvider(c.provider ? probes : nullptr);
        ASSERT_TRUE(driver->beginScene());
        driver->setMaterial(material);
        clearCalls();
        driver->draw(makeTriangle(), triangle());
        // The vec4 calls are gathered before the vec3 ones, so the expected lists are in that
        // order, and the order between the two kinds is not checked.
        std::vector<std::string> sent = callsTo("glUniform4fv(");
        for (const std::string& call : callsTo("glUniform3fv(")) {
            sent.push_back(call);
        }
        EXPECT_EQ(sent, c.calls);
        driver->endScene();
    }
    // One call over both rounds: four uniforms share a single evaluation, and the draw without a
    // provider asks nobody.
    EXPECT_EQ(probes->calls, 1);
    EXPECT_EQ(probes->at, core::vector3df(5, 7, 9));
    driver->setIrradianceProvider(nullptr);
}

// A technique of three passes draws three times; drawing it again through
// redrawImpl is one GL draw call and nothing else, counted as a draw.
TEST_F(GLDrawCallsTest, ThreePassesDrawThreeTimesAndARedrawOnce)
{
    // The renderer is built by hand here, so the uniform list has to be set before the program
    // links. The id 200 below stays clear of those makeMaterial counts up from 100.
    GLStub::get().uniforms = {{"DiffuseColor", kVec4, 1, 3}};
    boost::intrusive_ptr<IShaderProgram> program(new CGLSLProgram(200, "Three Passes", nullptr, nullptr, driver.get()));
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    CMaterialRendererManager::SCreationContext context;
    ASSERT_FALSE(manager.beginMaterialRenderer(driver.get(), "Three Passes", nullptr, true, context));
    context.beginTechnique("base", true);
    // The passes share one program and default render states, so a missing pass would show in the
    // number of draw calls alone.
    for (int pass = 0; pass < 3; ++pass) {
        context.beginPass(program.get(), SRenderState());
    }
    context.endTechnique(true, 0);
    boost::intrusive_ptr<CMaterialRenderer> renderer = manager.endMaterialRenderer(context);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->getPassCount(0), 3);
    boost::intrusive_ptr<CMaterial> material(new CMaterial(renderer.get()));

    ASSERT_TRUE(driver->beginScene());
    driver->setMaterial(material);
    clearCalls();
    // Calls the implementation directly, which lets the test check the result that draw does not
    // hand back.
    ASSERT_TRUE(driver->drawImpl(makeTriangle(), triangle()));
    EXPECT_EQ(callsTo("glDrawArrays(").size(), 3u);
    clearCalls();
    // The redraw relies on the state the last pass left in GL: program, arrays and uniforms are
    // not sent again. It therefore has to follow the draw it repeats, with no other draw or
    // material change between them.
    EXPECT_TRUE(driver->redrawImpl(triangle()));
    EXPECT_EQ(GLStub::get().calls, std::vector<std::string>{"glDrawArrays(4,0,3)"});
    driver->endScene();
    // The three passes count as one draw and the redraw as another.
    EXPECT_EQ(driver->getDrawCallCount(), 2u);
}

// Attribute locations past 31 have bits of their own: a program reading its
// position at such a location feeds and enables that array alone (never the
// one the location wraps to), and the next program's draw switches it off
// again. A location the masks cannot name reads its default value and gets
// no array at all.
TEST_F(GLDrawCallsTest, AttributeLocationsFrom32OnEnableTheirOwnArraysOnly)
{
    // In drawing order; 40 wraps to 8 in a 32-bit shift, 70 to 6 in a 64-bit one.
    const gl::GLint locations[] = {0, 40, 63, 8, 70, 200, 31};
    boost::intrusive_ptr<CVertexStreams> streams = makeTriangle();
    ASSERT_TRUE(driver->beginScene());
    // The location whose array the last draw left on, or -1 when it used none. Along the list, 40
    // switches off 0, 63 switches off 40, 8 switches off 63 and 70 switches off 8, while 200 and
    // 31 find nothing to switch off.
    gl::GLint previous = -1;
    for (const gl::GLint at : locations) {
        const std::string location = std::to_string(at);
        SCOPED_TRACE(location);
        // Read when the program links inside makeMaterial, so each round gets a program with its
        // position at another location.
        GLStub::get().attributes = {{"Vertex", kVec4, 1, at}};
        boost::intrusive_ptr<CMaterial> material = makeMaterial(("At" + location).c_str(), {});
        ASSERT_TRUE(material);
        clearCalls();
        driver->setMaterial(material);
        driver->draw(streams, triangle());
        // The masks name 64 locations, so 63 is the last with an array. For 70 and 200 a single
        // glVertexAttrib4f supplies the default value instead.
        const bool array = at < 64;
        EXPECT_EQ(callsTo("glVertexAttribPointer(" + location + ",").size(), array ? 1u : 0u);
        EXPECT_EQ(callsTo("glVertexAttrib4f(" + location + ",").size(), array ? 0u : 1u);
        // Comparing the full list also proves that no second array was switched on, such as 8 in
        // the round for 40.
        const std::vector<std::string> enabled = callsTo("glEnableVertexAttribArray(");
        EXPECT_EQ(enabled, array ? std::vector<std::string>{"glEnableVertexAttribArray(" + location + ")"}
                                 : std::vector<std::string>{});
        const std::vector<std::string> disabled = callsTo("glDisableVertexAttribArray(");
        EXPECT_EQ(disabled, previous >= 0 ? std::vector<std::string>{"glDisableVertexAttribArray(" +
                                                                     std::to_string(previous) + ")"}
                                          : std::vector<std::string>{});
        previous = array ? at : -1;
    }
    driver->endScene();
}

// Restoring the shadow state after GL was changed behind the driver's back
// sends the program the driver draws with before its arrays, then the
// static values of the bound material's pass 0; with nothing bound there
// is no program to send.
TEST_F(GLDrawCallsTest, TheShadowStateRestoreSendsTheProgramItsArraysAndItsStaticValues)
{
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Restored", {{"value", kVec4, 1, 5}});
    ASSERT_TRUE(material);
    ASSERT_TRUE(driver->beginScene());
    driver->setMaterial(material);
    driver->draw(makeTriangle(), triangle());
    // The GL name of the program is needed to build the exact glUseProgram text whose place in the
    // log is compared below.
    const auto* program = dynamic_cast<const CGLSLProgram*>(driver->getCurrentProgram());
    ASSERT_NE(program, nullptr);
    const std::string useProgram = "glUseProgram(" + std::to_string(program->getGLProgram()) + ")";
    // A reference to the live log, so the lambda below sees the calls made after a later clear.
    const std::vector<std::string>& calls = GLStub::get().calls;
    auto position = [&calls](const std::string& call) {
        // For a call that is not in the log this gives the length of the log. A missing second
        // call would thus pass the order checks, which is why the counts are checked before them.
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };

    struct SCase {
        const char* name;
        bool bound;
    };
    // The round with the material bound has to come first, since the other one takes the material
    // away and does not set it again.
    for (const SCase& c : {SCase{"a material bound", true}, SCase{"nothing bound", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.bound) {
            driver->setMaterial(nullptr);
        }
        clearCalls();
        driver->restoreShadowState();
        EXPECT_EQ(callsTo("glUseProgram(").size(), c.bound ? 1u : 0u);
        EXPECT_EQ(callsTo("glUniform4fv(5,1,[0,0,0,0])").size(), c.bound ? 1u : 0u);
        // The arrays follow the driver's mask whether or not a program is
        // current: location 0 stays on from the triangle's draw.
        EXPECT_EQ(callsTo("glEnableVertexAttribArray(0)").size(), 1u);
        // The stub's limit of 16 attributes, less location 0, leaves 15 arrays to switch off.
        EXPECT_EQ(callsTo("glDisableVertexAttribArray(").size(), 15u);
        if (c.bound) {
            // The program has to be current before its uniforms are sent, because glUniform calls
            // act on the current program.
            EXPECT_LT(position(useProgram), position("glEnableVertexAttribArray(0)"));
            EXPECT_LT(position(useProgram), position("glUniform4fv(5,1,[0,0,0,0])"));
        }
    }
    driver->endScene();
}

// ---- GPU analyzer capture passes ----

// Each capture mode runs the draw body its number of times; transform
// feedback runs around the measured draw only while the driver has the
// feature, and no transform-feedback call is made without it.
TEST_F(GLDrawCallsTest, CaptureModesRunTheBodyTheirNumberOfTimesAndFeedbackOnlyWithTheFeature)
{
    using CFrame = debugger::CGPUAnalyzer::CFrame;
    boost::intrusive_ptr<CMaterial> material = makeMaterial("Captured", {});
    ASSERT_TRUE(material);
    // Modes 0 and 4 run no body, so nothing is drawn in GL. Both coverage modes run it four times,
    // and feedback surrounds one of the four; without the feature they still run it four times,
    // with no feedback around it.
    const struct {
        s32 mode;
        bool feedback;
        size_t draws;
        size_t feedbackBegins;
    } cases[] = {
        {0, true, 0, 0},
        {CFrame::EM_QUERIES, true, 1, 0},
        {CFrame::EM_COLOR_COVERAGE, true, 4, 1},
        {CFrame::EM_STENCIL_COVERAGE, true, 4, 1},
        {CFrame::EM_COLOR_COVERAGE, false, 4, 0},
        {CFrame::EM_STENCIL_COVERAGE, false, 4, 0},
        {4, true, 0, 0},
    };
    // Remembered so that the loop's switching can be undone at the end.
    const bool hadFeedback = driver->queryFeature(EVDF_TRANSFORM_FEEDBACK);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.feedback ? " with" : " without") << " feedback");
        debugger::CGPUAnalyzer& analyzer = driver->getOrCreateGPUAnalyzer();
        driver->setFeature(EVDF_TRANSFORM_FEEDBACK, c.feedback);
        ASSERT_TRUE(driver->beginScene());
        driver->setMaterial(material);
        // The capture starts with the material already set and at the size given to init. The log
        // is cleared afterwards, so calls made in starting the capture are not counted.
        analyzer.beginCapture(c.mode, 128, 128);
        clearCalls();
        driver->draw(makeTriangle(), triangle());
        driver->flush(1);
        EXPECT_EQ(callsTo("glDrawArrays(").size(), c.draws);
        EXPECT_EQ(callsTo("glBeginTransformFeedback(").size(), c.feedbackBegins);
        EXPECT_EQ(callsTo("glEndTransformFeedback(").size(), c.feedbackBegins);
        // Without the feature it is not enough to leave out begin and end: no feedback object may
        // be created or bound either, and no buffer attached to an indexed binding point.
        if (!c.feedback) {
            EXPECT_EQ(callsTo("glBindTransformFeedback(").size(), 0u);
            EXPECT_EQ(callsTo("glGenTransformFeedbacks(").size(), 0u);
            EXPECT_EQ(callsTo("glBindBufferBase(").size(), 0u);
        }
        // Each state the analyzer pushed during the draw must have been popped by now, whichever
        // mode ran.
        EXPECT_EQ(analyzer.getStateStackDepth(), 0u);
        analyzer.endCapture();
        // One record for the one driver draw, whether its body ran four times, once or not at all.
        EXPECT_EQ(analyzer.getDraws().size(), 1u);
        driver->setMaterial(nullptr);
        driver->endScene();
    }
    driver->setFeature(EVDF_TRANSFORM_FEEDBACK, hadFeedback);
}

// ---- end of GPU analyzer capture passes ----

}  // namespace
}  // namespace tessel::video
