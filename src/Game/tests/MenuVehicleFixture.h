#pragma once

// The menus' vehicles as files in a temporary data folder: the model kit's
// menu vehicle (and its "BRUNDT" variant) as "<NAME>_high.bdae" with its
// clips in "<NAME>_high_ani.bdae", the shadow plane, the paint's effect and
// the white lighting texture of each vehicle, written by our own tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SolidTga.h"
#include "bdae/MenuVehicleEffect.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace menuvehiclefixture {

// A vehicle of the fixtures: its name and its paint (components 0 to 1).
struct Vehicle {
    std::string name;
    float r, g, b;
};

// Runs the model kit on `model` (a file of its models folder) writing `out`
// in `folder`; a failing run fails the test and answers false.
inline bool RunModelkit(const zktest::TempFolder& folder, const std::string& model, const std::string& out,
                        const std::string& options)
{
    const zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + MODELKIT_MODELS + "/" + model + "' '" +
                           (folder / out) + "' " + options + " 2>&1");
    EXPECT_EQ(outcome.exitCode, 0) << model << " " << options << "\n" << outcome.output;
    return outcome.exitCode == 0;
}

// The paint's effect file, its shaders read from `shaderFolder` (none: beside
// it), and the shadow plane.
inline bool WriteShared(const zktest::TempFolder& folder, const std::string& shaderFolder = "")
{
    const std::vector<uint8_t> effect = bdae::writePackage(bdae::buildResource(bdae::menuVehicleEffect(shaderFolder)));
    folder.Write(bdae::kMenuVehicleEffectFile, std::string(effect.begin(), effect.end()));
    return RunModelkit(folder, "vertex_shadowplane.json", "vertex_shadowplane.bdae", "");
}

// One vehicle's model, clips (unless `withClips` is off) and lighting
// texture.
inline bool WriteVehicle(const zktest::TempFolder& folder, const Vehicle& vehicle, bool withClips = true)
{
    const std::string model = vehicle.name == "BRUNDT" ? "menu_vehicle_brundt.json" : "menu_vehicle.json";
    const std::string paint = "--colour paint=" + std::to_string(vehicle.r) + "," + std::to_string(vehicle.g) + "," +
                              std::to_string(vehicle.b);
    if (!RunModelkit(folder, model, vehicle.name + "_high.bdae", paint)) {
        return false;
    }
    if (withClips && !RunModelkit(folder, model, vehicle.name + "_high_ani.bdae", "--no-meshes")) {
        return false;
    }
    folder.Write("cos_" + vehicle.name + "_default_in.TGA", solidtga::SolidTga(4, 4, 255, 255, 255, 255));
    return true;
}

// The dialogue's three recurring characters and one more.
inline const std::vector<Vehicle>& Characters()
{
    static const std::vector<Vehicle> characters = {
        {"KORVALE", 0.85f, 0.12f, 0.1f},
        {"BRUNDT", 0.15f, 0.6f, 0.2f},
        {"HASK", 0.1f, 0.35f, 0.85f},
        {"VITTORAN", 0.55f, 0.2f, 0.7f},
    };
    return characters;
}

}  // namespace menuvehiclefixture
