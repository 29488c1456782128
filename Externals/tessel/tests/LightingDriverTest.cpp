/*
 * Checks that the driver fills irradiance and global-illumination values from the source attached
 * to it and leaves them as they were when there is none. Irradiance comes from a provider until a
 * light volume holds the point asked for, and then from the volume; global illumination comes from
 * a baker. The point is the centre of the world bounding box, (1, 1, 1) with the fixture's box, so
 * test data has to cover it. The fixture builds globals, app, device and driver in that order and
 * takes them down in reverse.
 */
#include <gtest/gtest.h>

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "GIDataWriter.h"
#include "GLRecordingDispatch.h"
#include "LightVolumeWriter.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/scene/CGIBaker.h"
#include "tessel/scene/CLightVolumeManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"

namespace tessel::video {
namespace {

using core::vector3df;

class LightingDriverApp : public zkf::App {
public:
    LightingDriverApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

// Answers 1 for every irradiance value.
class OnesIrradiance : public IIrradianceProvider {
public:
    void evaluate(const core::vector3df&, SIrradianceValues& out) override
    {
        for (u32 channel = 0; channel < 3; ++channel) {
            for (u32 i = 0; i < 4; ++i) {
                out.cA[channel][i] = 1;
                out.cB[channel][i] = 1;
            }
            out.cC[channel] = 1;
            out.specularDirection[channel] = 1;
            out.specularIntensity[channel] = 1;
        }
    }
};

// The GL driver over recording stubs; a device without a window brings up
// the string heap that parameter names live in.
class LightingDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        app = std::make_unique<LightingDriverApp>();
        app->GetCreationSettings().renderer = 0;
        device = createDevice(app.get());
        // If this fails, the test body is skipped but TearDown still runs, with driver null.
        ASSERT_TRUE(device);
        // The stubs are shared between tests, so they are cleared before the new driver can make
        // its first call.
        tesseltest::GLStub::get().reset();
        driver = new CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup);
        driver->setWorldBoundingBox(core::aabbox3df(0, 0, 0, 2, 2, 2));
    }
    void TearDown() override
    {
        // The driver is released first, while the device and its string heap still exist. The
        // stubs are cleared after that, so calls recorded during its destruction do not reach the
        // next test.
        driver = nullptr;
        tesseltest::GLStub::get().reset();
        device = nullptr;
        app.reset();
        globals.reset();
    }

    char program[8] = "tessel";
    char* argv[1] = {program};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<LightingDriverApp> app;
    boost::intrusive_ptr<IDevice> device;
    boost::intrusive_ptr<CWin32GLDriver> driver;
};

// While nobody has filled the light volumes the driver keeps the values it
// had (the provider's, or zero), never the volumes' magenta; once a volume
// holds the world's centre its constants are sent.
TEST_F(LightingDriverTest, LightVolumeConstantsOnlyOnceVolumesExist)
{
    scene::CLightVolumeManager* volumes = driver->getLightVolumeManager();
    ASSERT_NE(volumes, nullptr);
    EXPECT_EQ(volumes->getOwner(), driver.get());

    SIrradianceValues values;
    driver->computeIrradiance(values);
    EXPECT_EQ(values.cA[0][3], 0.0f);
    EXPECT_EQ(values.cA[2][3], 0.0f);

    driver->setIrradianceProvider(new OnesIrradiance);
    // Cleared so that the 1 below can only come from the provider.
    values = SIrradianceValues();
    driver->computeIrradiance(values);
    EXPECT_EQ(values.cA[1][3], 1.0f);

    // Green is zero while the provider answers 1, so a zero in green shows that the volume
    // replaces the provider's values instead of adding to them.
    scene::SLightVolumeSample sample = tesseltest::ambientSample(2, 0, 4);
    sample.Direction = vector3df(0, 0, 1);
    volumes->getVolumes().push_back(tesseltest::writeUniformVolume({0, 0, 0}, {4, 4, 4}, sample));
    values = SIrradianceValues();
    driver->computeIrradiance(values);
    const f32 b = 0.282095f;
    // Coefficient 0 is scaled by b, so red 2 gives 0.56419. The specular values checked further
    // down are the sample's Direction and the colour that ambientSample sets, both unscaled.
    EXPECT_NEAR(values.cA[0][3], 2 * b, 1e-6f);
    EXPECT_EQ(values.cA[1][3], 0.0f);
    EXPECT_NEAR(values.cA[2][3], 4 * b, 1e-6f);
    EXPECT_EQ(values.cB[0][0], 0.0f);
    EXPECT_EQ(values.cC[0], 0.0f);
    EXPECT_EQ(values.specularDirection[2], 1.0f);
    EXPECT_EQ(values.specularIntensity[0], 2.0f);
    EXPECT_EQ(values.specularIntensity[2], 4.0f);
    driver->setIrradianceProvider(nullptr);
}

// The attached baker answers the global-illumination values at the world's
// centre; without one they are left as they were.
TEST_F(LightingDriverTest, TheBakerAnswersGlobalIllumination)
{
    SGlobalIlluminationValues values;
    values.basisColors[0][0] = 7;
    driver->computeGlobalIllumination(values);
    EXPECT_EQ(values.basisColors[0][0], 7.0f);

    tesseltest::GIBlock block;
    tesseltest::GIProbe probe;
    probe.origin = vector3df(1, 0, 1);
    for (u32 k = 0; k < 4; ++k) {
        // Each of the four entries gets its own value, 1 to 4, so basis colours that are swapped
        // or mixed fail below.
        probe.transfer[k] = {{0, 0, 0, static_cast<f32>(k + 1)}};
    }
    block.probes = {probe};
    boost::intrusive_ptr<scene::CGIBaker> baker(new scene::CGIBaker);
    baker->setData(tesseltest::GIBlockWriter::write(block));
    // The tree is built from the position of the block's only probe, so the search from the
    // world's centre has just that probe to find.
    baker->getProbeTree() = tesseltest::GIProbeTreeWriter::write({probe.position()});
    scene::SGILightSet& set = baker->getLightSet(0);
    set.SkyGridSize = 1;
    set.UsedCellCount = 1;
    set.Cells = {{vector3df(1, 1, 1), vector3df()}};
    driver->setGlobalIlluminationProvider(baker);
    driver->computeGlobalIllumination(values);
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_NEAR(values.basisColors[k][1], static_cast<f32>(k + 1), 1e-5f);
    }
    EXPECT_EQ(values.hotspotColor[0], 0.0f);
    driver->setGlobalIlluminationProvider(nullptr);
}

// Drivers outside the programmable pipeline have no light volumes.
TEST(LightingNullDriverTest, HasNoLightVolumes)
{
    boost::intrusive_ptr<CNullDriver> driver(new CNullDriver(nullptr));
    // Callers have to allow for null here; computeIrradiance below does so and leaves the zeros in
    // place.
    EXPECT_EQ(driver->getLightVolumeManager(), nullptr);
    SIrradianceValues values;
    driver->computeIrradiance(values);
    EXPECT_EQ(values.cA[0][3], 0.0f);
}

}  // namespace
}  // namespace tessel::video
