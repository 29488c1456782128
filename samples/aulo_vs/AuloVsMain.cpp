// aulo_vs --package P --config C --rpm-script FILE --out OUT.wav
// Loads configuration C of the vehicle-sound package P into one plug-in,
// attaches it to the master bus of the software mixer and renders 1024-frame
// blocks at 44100 Hz with no device, feeding the script's inputs on the
// script's clock (which is the engine clock the plug-in reads). The blocks
// go to OUT.wav as 16-bit stereo.
//
// The script has one command a line ('#' starts a comment):
//   duration SECONDS                how long to render
//   start SECONDS [startup]         request running (with the start-up sound)
//   stop SECONDS                    request stopping
//   spatial SECONDS 0|1             the shared 3D switch
//   inputs SECONDS RPM GEAR [PX PY PZ VX VY VZ]   engine inputs (vehicle
//                                   position and velocity; listener at rest
//                                   at the origin)
//   ramp FROM TO RPM0 RPM1 EVERY GEAR   inputs every EVERY seconds from FROM
//                                   to TO, the RPM linear from RPM0 to RPM1
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "StereoWav.h"
#include "aulo/core/Timing.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/vs/VehicleSounds.h"
#include "aulo/vs/VehicleSoundsInternal.h"

namespace {

constexpr int kBlockFrames = 1024;
constexpr int kRate = 44100;

double gScriptNow = 0.0;

double ScriptClock()
{
    return gScriptNow;
}

struct Command {
    double time = 0.0;
    enum Kind { kStart, kStop, kSpatial, kInputs } kind = kInputs;
    int32_t value = 0;
    aulo::vs::EngineInputs inputs;
};

bool ParseScript(const char* name, double* duration, std::vector<Command>* commands)
{
    std::ifstream in(name);
    if (!in) {
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) {
            continue;
        }
        Command command;
        bool ok = true;
        if (verb == "duration") {
            ok = static_cast<bool>(words >> *duration);
            if (ok) {
                continue;
            }
        } else if (verb == "start") {
            std::string startup;
            ok = static_cast<bool>(words >> command.time);
            command.kind = Command::kStart;
            command.value = (words >> startup) && startup == "startup";
        } else if (verb == "stop") {
            ok = static_cast<bool>(words >> command.time);
            command.kind = Command::kStop;
        } else if (verb == "spatial") {
            ok = static_cast<bool>(words >> command.time >> command.value);
            command.kind = Command::kSpatial;
        } else if (verb == "inputs") {
            aulo::vs::EngineInputs& inputs = command.inputs;
            ok = static_cast<bool>(words >> command.time >> inputs.rpm >> inputs.gear);
            float motion[6];
            if (ok && words >> motion[0]) {
                ok = static_cast<bool>(words >> motion[1] >> motion[2] >> motion[3] >> motion[4] >> motion[5]);
                std::copy(motion, motion + 3, inputs.vehiclePosition);
                std::copy(motion + 3, motion + 6, inputs.vehicleVelocity);
            }
        } else if (verb == "ramp") {
            double from;
            double to;
            double every;
            double rpm0;
            double rpm1;
            int32_t gear;
            ok = static_cast<bool>(words >> from >> to >> rpm0 >> rpm1 >> every >> gear) && every > 0.0 && to >= from;
            for (int64_t i = 0; ok && from + double(i) * every <= to + 1e-9; ++i) {
                Command step;
                step.time = from + double(i) * every;
                step.inputs.rpm = int32_t(rpm0 + (rpm1 - rpm0) * (step.time - from) / (to > from ? to - from : 1.0));
                step.inputs.gear = gear;
                commands->push_back(step);
            }
            if (ok) {
                continue;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "aulo_vs: %s:%d: cannot read \"%s\"\n", name, number, line.c_str());
            return false;
        }
        commands->push_back(command);
    }
    // In time order; commands at the same time keep the script's order.
    std::stable_sort(commands->begin(), commands->end(),
                     [](const Command& a, const Command& b) { return a.time < b.time; });
    return *duration > 0.0;
}

const char* Option(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

int Render(const char* package, const char* config, const char* script, const char* outName)
{
    double duration = 0.0;
    std::vector<Command> commands;
    if (!ParseScript(script, &duration, &commands)) {
        std::fprintf(stderr, "aulo_vs: cannot read the script %s\n", script);
        return 1;
    }
    aulo::SetClock(ScriptClock);
    aulo::DriverCallbackInterface::SetMixRate(kRate);
    aulo::DriverCallbackInterface::SetBlockDuration(float(kBlockFrames) / kRate);
    aulo::MiniBusManager* mixer = aulo::MiniBusManager::CreateInstance();
    int status = 0;
    std::vector<int16_t> mixed;
    {
        aulo::vs::VehicleSounds car;
        if (!mixer || !car.Init(package, config)) {
            std::fprintf(stderr, "aulo_vs: cannot load configuration %s of %s\n", config, package);
            status = 1;
        } else if (!mixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kDry, &car)) {
            status = 1;
        }
        const int64_t blocks = int64_t(duration * kRate / kBlockFrames + 0.999);
        std::vector<int32_t> accumulator(size_t(kBlockFrames) * 2);
        size_t next = 0;
        for (int64_t block = 0; status == 0 && block < blocks; ++block) {
            gScriptNow = double(block) * kBlockFrames / kRate;
            for (; next < commands.size() && commands[next].time <= gScriptNow + 1e-9; ++next) {
                const Command& command = commands[next];
                switch (command.kind) {
                case Command::kStart:
                    car.Start(command.value != 0);
                    break;
                case Command::kStop:
                    car.Stop();
                    break;
                case Command::kSpatial:
                    aulo::vs::VehicleSounds::SetGlobalFlag(uint8_t(command.value != 0));
                    break;
                default:
                    // The input arrives at its own time, not at the block's.
                    gScriptNow = command.time;
                    car.SetEngineInputs(command.inputs);
                    gScriptNow = double(block) * kBlockFrames / kRate;
                    break;
                }
            }
            // Rendering runs faster than real time: decode ahead here
            // rather than wait for the update thread.
            for (int i = 0; i < 4; ++i) {
                car.GetInternal()->Refill();
            }
            std::fill(accumulator.begin(), accumulator.end(), 0);
            mixer->Mix(accumulator.data(), kBlockFrames);
            for (int32_t s : accumulator) {
                mixed.push_back(int16_t(std::clamp(s, -32768, 32767)));
            }
        }
        if (mixer) {
            mixer->DetachDataGenerator(&car);
        }
    }
    aulo::MiniBusManager::DestroyInstance();
    aulo::vs::VehicleSounds::ReleaseSharedResources();
    aulo::SetClock(nullptr);
    if (status == 0 && !samples::WriteStereoWav(outName, mixed, kRate)) {
        std::fprintf(stderr, "aulo_vs: cannot write %s\n", outName);
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* package = Option(argc, argv, "--package");
    const char* config = Option(argc, argv, "--config");
    const char* script = Option(argc, argv, "--rpm-script");
    const char* out = Option(argc, argv, "--out");
    if (!package || !config || !script || !out) {
        std::fprintf(stderr, "usage: aulo_vs --package P --config C --rpm-script FILE --out OUT.wav\n");
        return 2;
    }
    return Render(package, config, script, out);
}
