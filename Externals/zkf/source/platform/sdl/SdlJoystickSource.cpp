#include "platform/sdl/SdlInputManagerImpl.h"
#include "zkf/input/JoystickSource.h"

#include <SDL/SDL.h>

namespace zkf {

namespace {

SDL_Joystick* ToSdl(JoystickSource::Handle joystick)
{
    return static_cast<SDL_Joystick*>(joystick);
}

static_assert(JoystickSource::HAT_UP == SDL_HAT_UP && JoystickSource::HAT_RIGHT == SDL_HAT_RIGHT &&
              JoystickSource::HAT_DOWN == SDL_HAT_DOWN && JoystickSource::HAT_LEFT == SDL_HAT_LEFT);

// SDL frees every joystick when its joystick subsystem stops, whoever stops
// it (SDL_Quit, another source); a handle held past that is dangling. Every
// call therefore checks that the subsystem still runs and otherwise answers
// as if no joystick were there.
class SdlJoystickSource final : public JoystickSource {
public:
    SdlJoystickSource() : mStarted(SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) {}
    ~SdlJoystickSource() override
    {
        if (mStarted && Running())
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    void Update() override
    {
        if (Running())
            SDL_JoystickUpdate();
    }
    Handle Open(int index) override
    {
        // SDL reports an index outside its joysticks as an error; asking is
        // cheaper than composing that message every frame.
        if (!Running() || index < 0 || index >= SDL_NumJoysticks())
            return nullptr;
        return SDL_JoystickOpen(index);
    }
    void Close(Handle joystick) override
    {
        if (Running())
            SDL_JoystickClose(ToSdl(joystick));
    }
    const char* GetName(Handle joystick) override
    {
        return Running() ? SDL_JoystickName(SDL_JoystickIndex(ToSdl(joystick))) : nullptr;
    }
    int GetButtonCount(Handle joystick) override { return Running() ? SDL_JoystickNumButtons(ToSdl(joystick)) : 0; }
    bool GetButton(Handle joystick, int button) override
    {
        return Running() && SDL_JoystickGetButton(ToSdl(joystick), button) != 0;
    }
    int GetHatCount(Handle joystick) override { return Running() ? SDL_JoystickNumHats(ToSdl(joystick)) : 0; }
    uint8_t GetHat(Handle joystick, int hat) override
    {
        return Running() ? SDL_JoystickGetHat(ToSdl(joystick), hat) : 0;
    }
    int16_t GetAxis(Handle joystick, int axis) override
    {
        return Running() ? SDL_JoystickGetAxis(ToSdl(joystick), axis) : 0;
    }

private:
    static bool Running() { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0; }

    bool mStarted;
};

}  // namespace

std::unique_ptr<JoystickSource> CreateSdlJoystickSource()
{
    return std::make_unique<SdlJoystickSource>();
}

}  // namespace zkf
