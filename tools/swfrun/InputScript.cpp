/*
 * Turns a text of cursor steps into InputStep records and plays them against a movie loaded in a
 * host object. Parsing touches no movie, so a script can be checked before one is loaded. The run
 * then sends one cursor update and one frame per step, while a listener set on the host prints the
 * events raised.
 */
#include "InputScript.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "swfcore/display/Character.h"
#include "swfcore/script/RenderFX.h"

namespace swfrun {

namespace {

// Prints every event the host raises, before the movie hears it.
class PrintingListener : public swfcore::RenderFX::EventListener {
public:
    void onInputEvent(swfcore::InputEvent& event) override
    {
        const char* name = event.target != nullptr ? event.target->getName().c_str() : "";
        std::printf("input: type %d target \"%s\" cursor %d local (%g, %g) stage (%g, %g) button %d\n", event.type,
                    name, event.cursor, double(event.local.x), double(event.local.y), double(event.stage.x),
                    double(event.stage.y), int(event.stage.state));
        std::fflush(stdout);
    }
};

// The whole text must be a number: an empty one or 12px fails. out is written even then.
bool parse_float(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == 0;
}

}  // namespace

bool parse_input_script(const std::string& text, std::vector<InputStep>& steps, std::string& error)
{
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        InputStep step;
        std::string rest = word;
        const size_t hash = rest.find('#');
        if (hash != std::string::npos) {
            char* end = nullptr;
            const long cursor = std::strtol(rest.c_str() + hash + 1, &end, 10);
            // The cursor number must run to the end of the word, so press@4,5#1 is accepted, while
            // press#1@4,5 and a bare # are refused.
            if (end == rest.c_str() + hash + 1 || *end != 0) {
                error = "bad cursor in '" + word + "'";
                return false;
            }
            step.cursor = int32_t(cursor);
            rest = rest.substr(0, hash);
        }
        const size_t at = rest.find('@');
        // Without an @ the length is npos, and the whole remaining word is the verb.
        const std::string verb = rest.substr(0, at);
        if (verb == "press") {
            step.kind = InputStep::kPress;
        } else if (verb == "move") {
            step.kind = InputStep::kMove;
        } else if (verb == "release") {
            step.kind = InputStep::kRelease;
        } else {
            error = "unknown step '" + word + "'";
            return false;
        }
        if (at != std::string::npos) {
            const std::string position = rest.substr(at + 1);
            const size_t comma = position.find(',');
            // Everything after the first comma is y, so 40,50,60 fails on the text 50,60.
            if (comma == std::string::npos || !parse_float(position.substr(0, comma), step.x) ||
                !parse_float(position.substr(comma + 1), step.y)) {
                error = "bad position in '" + word + "'";
                return false;
            }
            step.hasPosition = true;
        }
        steps.push_back(step);
    }
    return true;
}

bool run_input_script(const char* path, const std::vector<InputStep>& steps, int32_t framesAfter)
{
    swfcore::RenderFX host;
    PrintingListener listener;
    host.setEventListener(&listener);
    if (!host.load(path)) {
        return false;
    }
    // Integer division: a frame is 16 ms.
    const int32_t frameMs = 1000 / 60;
    host.update(0);
    // Each entry keeps its cursor's state between steps, so a step changes only what it names. The
    // steps press@40,40 move@200,200 release send pressed at 40,40, pressed at 200,200, then
    // released at 200,200.
    swfcore::RenderFX::CursorInput inputs[swfcore::RenderFX::kCursorCount];
    for (const InputStep& step : steps) {
        // Indices outside the four cursors reach the host, which ignores them.
        swfcore::RenderFX::CursorInput scratch;
        const bool known = step.cursor >= 0 && step.cursor < swfcore::RenderFX::kCursorCount;
        swfcore::RenderFX::CursorInput& input = known ? inputs[step.cursor] : scratch;
        if (step.hasPosition) {
            input.x = step.x;
            input.y = step.y;
        }
        if (step.kind == InputStep::kPress) {
            input.pressed = true;
        } else if (step.kind == InputStep::kRelease) {
            input.pressed = false;
        }
        host.updateCursor(input, step.cursor);
        host.update(frameMs);
    }
    for (int32_t i = 0; i < framesAfter; ++i) {
        host.update(frameMs);
    }
    // The listener is declared after the host and so is destroyed before it; detaching here keeps
    // the host from holding a dead pointer in between.
    host.setEventListener(nullptr);
    return true;
}

}  // namespace swfrun
