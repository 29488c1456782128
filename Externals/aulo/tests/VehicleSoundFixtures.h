/*
 * Builds the packages that the vehicle-sound tests open. VehiclePackage holds JSON fragments as
 * plain strings; a test replaces the ones it needs, Scenario joins them into one document and
 * Write passes that to WriteAlvs for the path of the package. PlaybackPackage goes the same way
 * with its own segment list. Nothing here parses or checks the JSON, so each fragment has to be
 * valid in the place where it is inserted.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AlvsWriter.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace aulotest {

// The pieces of a vehicle-sound package scenario for tools/aulo/alvs_writer.py;
// each test row changes the ones it is about. The selected configuration
// (id 7, "Configuration0") comes first, a second one (id 9) after it.
struct VehiclePackage {
    std::string version = "0.0.3";
    // Sounds refer to segments by id, not by position. The cursor test counts on the frame counts
    // of the first two, which put the third at byte 800 + 400 = 1200.
    std::string segments = R"([
        {"id": 1, "codec": 0, "rate": 22050, "saw": 55, "frames": 400},
        {"id": 2, "codec": 0, "rate": 22050, "chirp": [400, 900], "frames": 200, "mode": 2},
        {"id": 3, "codec": 0, "rate": 44100, "ramp": 3, "frames": 500, "mode": 1},
        {"id": 4, "codec": 0, "rate": 22050, "hex": ""}])";
    std::string events = R"([
        {"type": 0, "id": 20, "name": "clutch", "gain": 0.8, "params": [[1, 2], [3], [2, 5]]},
        {"type": 1, "id": 30, "name": "turbo", "gain": 0.7,
         "params": [[1, 2], [3, 0.0], [3, 0.25], [3, 1.0], [3, 9.0], [4, 0.2], [5, 0.3], [6, 10], [0]]},
        {"type": 2, "id": 10, "name": "startup", "gain": 1.0, "count": 3, "params": [[0, 1.5]]}])";
    // The last two rows point at an event (99) and a segment (77) that the default lists do not
    // contain, which covers dangling references.
    std::string eventSounds = R"([
        {"name": "shift a", "event": 20, "segment": 2},
        {"name": "shift b", "event": 20, "segment": 3},
        {"name": "dump", "event": 30, "segment": 1},
        {"name": "start", "event": 10, "segment": 2},
        {"name": "no event", "event": 99, "segment": 1},
        {"name": "no segment", "event": 20, "segment": 77}])";
    // A point is a curve, an x and a y, and the curve shapes the stretch up to the next point.
    std::string layers = R"([
        {"id": 10, "name": "on load", "gain": 0.9, "envelopes": [
            {"name": "rpm gain", "input": 0, "output": 0, "points": [[0, 1000, 0.5], [1, 3000, 1.0]]},
            {"name": "rpm pitch", "input": 0, "output": 1, "points": [[0, 1000, 1.0], [0, 2000, 1.6], [7, 3000, 1.2]]},
            {"name": "load gain", "input": 1, "output": 0, "points": [[0, 0, 0.2], [0, 1, 1.0]]}]},
        {"id": 11, "name": "off load", "gain": 0.5, "envelopes": []}])";
    // The first two sounds cross over between 2000 and 2500 rpm, where low fades out while high
    // fades in. The third names layer 12, which the default layers do not contain.
    std::string layerSounds = R"([
        {"name": "low", "layer": 10, "segment": 1, "refRpm": 1000, "minRpm": 800, "maxRpm": 2500,
         "fadeInEnd": 1000, "fadeOutStart": 2000, "fadeIn": 1, "fadeOut": 2, "loop": 1, "stopOutOfRange": 1,
         "pitchFollows": 1},
        {"name": "high", "layer": 11, "segment": 3, "refRpm": 3000, "minRpm": 2000, "maxRpm": 7000,
         "fadeInEnd": 2500, "fadeOutStart": 6500, "fadeIn": 9, "fadeOut": 0, "loop": 1, "pitchFollows": 0},
        {"name": "no layer", "layer": 12, "segment": 1, "refRpm": 1, "minRpm": 0, "maxRpm": 1, "fadeInEnd": 0,
         "fadeOutStart": 1},
        {"name": "empty", "layer": 10, "segment": 4, "refRpm": 1, "minRpm": 0, "maxRpm": 1, "fadeInEnd": 0,
         "fadeOutStart": 1}])";
    std::string extra = R"([[0, 2.0], [1, 0.05], [2, 11], [7], [3, 0.6]])";
    std::string firstName = "Configuration0";
    // More top-level keys ("order", "truncate", ...), with a leading comma.
    std::string more;

    // version and firstName are put between quotes as they are, without escaping, while the lists
    // go in as bare JSON. Only configuration 7 is built from the pieces; configuration 9 is fixed.
    std::string Scenario() const
    {
        return R"({"version": ")" + version + R"(", "segments": )" + segments + R"(, "configs": [{"id": 7, "name": ")" +
               firstName +
               R"(", "minRpm": 800, "maxRpm": 7000, "idleGear": 0, "firstGear": 1, "loadDecay": 1.5,
               "loadResponse": 2.0, "events": )" +
               events + R"(, "eventSounds": )" + eventSounds + R"(, "layers": )" + layers + R"(, "layerSounds": )" +
               layerSounds + R"(, "extra": )" + extra + R"(},
               {"id": 9, "name": "Configuration1", "minRpm": 1, "maxRpm": 2,
                "layers": [{"id": 1, "name": "other", "envelopes": []}]}])" +
               more + "}";
    }

    // Writes the package into `folder` as `name`; its path.
    std::string Write(const zktest::TempFolder& folder, const std::string& name = "Test.alvs") const
    {
        return WriteAlvs(folder, "scenario.json", Scenario(), name);
    }
};

// A package of the recordings the playback tests play: constant and ramp
// raw segments at 44100 Hz and 22050 Hz, and the decoders' mono tone in each
// codec (ids 11 to 15 for codecs 1 to 5), in the given mode.
inline std::string PlaybackPackage(const zktest::TempFolder& folder, int mode)
{
    // Each sample is four hex digits, low byte first: e8 03 is 0x03E8, or 1000. The cuts below
    // follow from that, 2000 digits for 500 frames and 400 digits for 100.
    std::string constant;
    for (int i = 0; i < 6000; ++i) {
        constant += "e803";  // 1000
    }
    // Each entry ends in a comma, so another must follow; the codec loop below supplies the rest
    // and closes the list after codec 5.
    auto raw = [&](int id, int rate, int frames, const std::string& source) {
        return R"({"id": )" + std::to_string(id) + R"(, "codec": 0, "rate": )" + std::to_string(rate) +
               R"(, "frames": )" + std::to_string(frames) + R"(, "mode": )" + std::to_string(mode) + ", " + source +
               "}, ";
    };
    std::string segments =
        "[" + raw(1, 44100, 500, R"("hex": ")" + constant.substr(0, 2000) + R"(")") +
        raw(2, 44100, 100, R"("hex": ")" + constant.substr(0, 400) + R"(")") + raw(3, 44100, 20000, R"("ramp": 1)") +
        raw(4, 44100, 6000, R"("hex": ")" + constant + R"(")") + raw(5, 22050, 20000, R"("ramp": 2)");
    // Indexed by codec - 1, so the order has to match the codec numbers.
    const char* files[] = {"tone44m.wav", "tone44m.ms.wav", "tone44m.ima.wav", "tone44m.mpc", "tone44m.ogg"};
    for (int codec = 1; codec <= 5; ++codec) {
        segments += R"({"id": )" + std::to_string(10 + codec) + R"(, "codec": )" + std::to_string(codec) +
                    R"(, "rate": 44100, "frames": 6615, "mode": )" + std::to_string(mode) + R"(, "file": ")" +
                    AULO_TESTS_DIR "/decoders/" + files[codec - 1] + R"("})" + (codec < 5 ? ", " : "]");
    }
    return WriteAlvs(folder, "playback.json",
                     R"({"segments": )" + segments + R"(, "configs": [{"id": 0, "name": "Configuration0"}]})",
                     "Playback.alvs");
}

}  // namespace aulotest
