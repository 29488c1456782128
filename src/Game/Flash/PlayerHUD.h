#pragma once

#include <cstdint>
#include <string>

#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct NativeEventCall;
}

// The player's status bar in "hud.swf", shown over the town, the world map,
// the garage and the menus: the money bar (coins, cash, fuel, the store
// button) and the level gauge (the current vehicle's experience, picture and
// the count of owned vehicles on the button that opens the track progress).
// The coin, cash, experience and fuel figures count toward the profile's
// values frame by frame instead of jumping. One per process, made by the
// game's loading steps and deleted at shutdown before the Flash host.
class PlayerHUD {
public:
    // The status bar's movie.
    static constexpr const char* kMovie = "hud.swf";

    static PlayerHUD* GetInstance();
    // The same as GetInstance: the loading steps' name for it.
    static PlayerHUD* CreateInstance();
    static void DestroyInstance();

    PlayerHUD();
    virtual ~PlayerHUD();
    PlayerHUD(const PlayerHUD&) = delete;
    PlayerHUD& operator=(const PlayerHUD&) = delete;

    // Takes the player's values as the shown ones, loads the movie when it
    // is not loaded, binds its stage and buttons and writes the values into
    // it.
    void Load(int32_t coins, int32_t cash, float experience, float fuel);
    // Moves the shown figures toward the profile's by `dt` milliseconds and
    // writes them into the movie; nothing while the movie is not loaded.
    virtual void Update(int64_t dt);
    // Writes the shown figures, the level bar, the vehicle's picture and the
    // owned-vehicle count into the movie.
    void Refresh();

    int32_t GetShownCoins() const { return m_shownCoins; }
    int32_t GetShownCash() const { return m_shownCash; }
    float GetShownExperience() const { return m_shownExperience; }
    // The fuel the start-race popup's and the results screen's gauges show;
    // the status bar itself shows no fuel figure.
    float GetShownFuel() const { return m_shownFuel; }

    // Shows the money bar, and the level gauge when asked.
    void ShowAll(bool showLevelGauge);
    void HideAll();
    void HideFuel();
    void SetFuelVisible(bool visible);
    void SetCoinsVisible(bool visible);
    void SetCashVisible(bool visible);
    // Whether the track-progress button answers taps (the town switches it
    // off while its own screens cover the status bar).
    void SetTrackProgressEnabled(bool enabled);

    // What one frame's step of `dt` milliseconds makes of a shown count
    // going toward `target`: 2 a millisecond for gaps up to 1000, beyond
    // that 0.2 percent of the gap a millisecond; never past the target.
    static int32_t StepCount(int32_t shown, int32_t target, int64_t dt);
    // The same for the fuel figure, 0.1 a millisecond either way.
    static float StepFuel(float shown, float target, int64_t dt);
    // The same for experience: 0.1 a millisecond upward; a lower target is
    // taken at once.
    static float StepExperience(float shown, float target, int64_t dt);
    // The level bar's frame (0 to 100) for `experience` of `needed`; the
    // full bar when nothing more is needed.
    static int32_t BarFrame(float experience, int32_t needed);

private:
    static void OnStageClick(swfcore::NativeEventCall& call);
    static void OnBuyTap(swfcore::NativeEventCall& call);
    static void OnTrackProgressTap(swfcore::NativeEventCall& call);

    void Bind();
    void Unbind();
    void RefreshPicture();

    int32_t m_shownCoins = 0;
    int32_t m_shownCash = 0;
    float m_shownExperience = 0.0f;
    float m_shownFuel = 0.0f;

    // The handles the listeners hang on, so that they can be taken off.
    swfcore::CharacterHandle m_stage;
    swfcore::CharacterHandle m_buyButton;
    swfcore::CharacterHandle m_trackProgressButton;
    // The vehicle whose picture was last asked for: a missing picture is
    // looked for once per vehicle, not every frame.
    std::string m_pictureVehicle;
};
