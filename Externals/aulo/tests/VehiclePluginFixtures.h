#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AlvsWriter.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace aulotest {

// A one-car package for tools/aulo/alvs_writer.py: one layer (id 10) whose
// sound covers 800 to 7000 RPM at full gain, a gear change of two chirps
// (gears 0 idle, 1 first) and, when `startupSeconds` is positive, a silent
// start-up sound of that length. Every layer and start-up recording is
// small enough to be decoded whole, so that what a block holds never
// depends on the update thread; the gear-change chirps stream (retriggered
// voices always do), so a test that shifts fills their buffers itself
// before each block.
struct CarPackage {
    // The layer's recording: a constant 1000 ("constant"), sample i = i
    // ("ramp") or a 55 Hz sawtooth at a reference of 1000 RPM ("saw").
    std::string layer = "constant";
    bool pitchFollows = false;
    float loadDecay = 0.5f;
    float loadResponse = 2.0f;
    float startupSeconds = 0.0f;
    float layerGain = 1.0f;
    // The configuration's extra settings ([[key, value], ...]).
    std::string extra = "[]";
    // One layer over the whole range, or three that hand over at 2500 to
    // 3000 and 5000 to 5500 RPM.
    int32_t layerCount = 1;

    std::string Scenario() const
    {
        std::string constant;
        for (int i = 0; i < 2000; ++i) {
            constant += "e803";
        }
        std::string segments = R"([{"id": 1, "codec": 0, "rate": 44100, "mode": 2, "frames": 2000, "hex": ")" +
                               constant + R"("},
            {"id": 2, "codec": 0, "rate": 44100, "mode": 2, "frames": 30000, "ramp": 1},
            {"id": 3, "codec": 0, "rate": 44100, "mode": 2, "frames": 44100, "saw": 55},
            {"id": 4, "codec": 0, "rate": 22050, "mode": 2, "frames": 4000, "hex": ")" +
                               std::string(16000, '0') + R"("},
            {"id": 5, "codec": 0, "rate": 22050, "mode": 1, "frames": 2205, "chirp": [400, 900]},
            {"id": 6, "codec": 0, "rate": 22050, "mode": 1, "frames": 2205, "chirp": [900, 400]}])";
        const int segment = layer == "ramp" ? 2 : (layer == "saw" ? 3 : 1);
        std::string events = R"([{"type": 0, "id": 20, "name": "clutch", "gain": 1.0, "params": [[1, 2], [2, 0]]})";
        std::string eventSounds = R"([{"name": "shift a", "event": 20, "segment": 5},
            {"name": "shift b", "event": 20, "segment": 6})";
        if (startupSeconds > 0.0f) {
            events += R"(, {"type": 2, "id": 10, "name": "startup", "gain": 1.0, "params": [[0, )" +
                      std::to_string(startupSeconds) + "]]}";
            eventSounds += R"(, {"name": "start", "event": 10, "segment": 4})";
        }
        std::string layers = "[";
        std::string layerSounds = "[";
        const int ranges[3][4] = {{800, 800, 2500, 3000}, {2500, 3000, 5000, 5500}, {5000, 5500, 7000, 7000}};
        for (int32_t l = 0; l < layerCount; ++l) {
            const std::string id = std::to_string(10 + l);
            const int* r = layerCount == 3 ? ranges[l] : nullptr;
            const std::string range = r ? R"("minRpm": )" + std::to_string(r[0]) + R"(, "fadeInEnd": )" +
                                              std::to_string(r[1]) + R"(, "fadeOutStart": )" + std::to_string(r[2]) +
                                              R"(, "maxRpm": )" + std::to_string(r[3])
                                        : R"("minRpm": 800, "maxRpm": 7000, "fadeInEnd": 800, "fadeOutStart": 7000)";
            layers += std::string(l ? ", " : "") + R"({"id": )" + id + R"(, "name": "layer", "gain": )" +
                      std::to_string(layerGain) + R"(,
                "envelopes": [{"name": "load", "input": 1, "output": 0, "points": [[0, 0, 1.0]]}]})";
            layerSounds += std::string(l ? ", " : "") + R"({"name": "body", "layer": )" + id + R"(, "segment": )" +
                           std::to_string(segment) + R"(, "refRpm": 1000, )" + range +
                           R"(, "loop": 1, "pitchFollows": )" + (pitchFollows ? "1" : "0") + "}";
        }
        return R"({"version": "0.0.3", "segments": )" + segments +
               R"(, "configs": [{"id": 7, "name": "Configuration0", "minRpm": 800, "maxRpm": 7000,
               "idleGear": 0, "firstGear": 1, "loadDecay": )" +
               std::to_string(loadDecay) + R"(, "loadResponse": )" + std::to_string(loadResponse) + R"(, "events": )" +
               events + "], \"eventSounds\": " + eventSounds + "], \"layers\": " + layers +
               "], \"layerSounds\": " + layerSounds + "], \"extra\": " + extra + "}]}";
    }

    // Writes the package into `folder`; its path.
    std::string Write(const zktest::TempFolder& folder, const std::string& name = "Car.alvs") const
    {
        return WriteAlvs(folder, "car.json", Scenario(), name);
    }
};

}  // namespace aulotest
