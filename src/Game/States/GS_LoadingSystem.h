#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Game/States/GS_StateBase.h"

class CSimpleSprite;
class GS_GarageMode;

// The state that covers every long transition: the program's first start
// (licensor logo, splash, then the movies, the status bar and the town map),
// a return to the town, the way into the garage and the way into the
// grand-prix map. It shows a full-screen picture or the loading movie while
// it performs one loading step per frame, so that the spinner keeps turning,
// then hands over to the next state. While it is active the profile's
// periodic save is off.
class GS_LoadingSystem : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 22;

    // What the loading leads to.
    enum Mode : int32_t {
        // The game's first state: logos, splash, then the town.
        kModeFirstStart = 0,
        // Back to the town: the loading picture instead of the logos.
        kModeReturnToTown = 1,
        kModeGarage = 2,
        kModeGrandPrix = 3,
    };

    explicit GS_LoadingSystem(int32_t mode);
    ~GS_LoadingSystem() override;

    bool IsType(int stateType) override;
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;

    // The picture for the mode; whether one was shown.
    bool LoadAppropriateBackground();
    // The next logo: logo 1 is the licensor's, from 2 on the logos are over
    // and nothing is shown.
    void ShowLogo();
    void ShowSplash();
    void ShowLoadingPicture();
    // One line (or one dot) of the timing log for this update.
    void LogStepTime();
    // One step of the way into the garage.
    void LoadGarageComponents();
    // One step of the way into the grand-prix map.
    void LoadGrandPrix();
    // The loading movie's car animation and its backdrop, on or off.
    static void SetAnimatedBackground(bool on);

    // Which logo has been shown in this run: -1 before the first, logos
    // show while it is below 2. It outlives the states, so that the logos
    // show once per run; tests start it afresh.
    static int32_t GetLogoCounter();
    static void SetLogoCounter(int32_t counter);
    static void ResetLogoCounter() { SetLogoCounter(-1); }
    static bool AreLogosShowing();

    int32_t GetMode() const { return m_mode; }
    int32_t GetLoadStep() const { return m_iLoadStep; }
    bool IsRendered() const { return m_rendered; }
    // The picture drawn, or null, and the name it was made with ("morvit",
    // "splash", "loading"; empty for none).
    const CSimpleSprite* GetBackgroundPicture() const { return m_background.get(); }
    const std::string& GetBackgroundName() const { return m_backgroundName; }
    double GetLogoEndTime() const { return m_logoEndTime; }
    double GetMinimumDisplayEnd() const { return m_minimumDisplayEnd; }
    // The timing log as the loading text overlay shows it.
    const std::string& GetStepLog() const { return m_stepLog; }

    // The movies of the running game, in loading-list order, which is also
    // their draw order from bottom to top.
    static constexpr int32_t kStandardMovieCount = 16;
    static constexpr const char* kStandardMovies[kStandardMovieCount] = {
        "tycoon.swf",   "tycoon_shop.swf",    "free_ride.swf", "tycoon_popups.swf",  "social.swf",
        "stickers.swf", "need_cash.swf",      "grandprix.swf", "worldmap.swf",       "hud.swf",
        "settings.swf", "track_progress.swf", "IAP.swf",       "unlock_rewards.swf", "dialog_bubble.swf",
        "load.swf"};
    // The movies of the grand-prix map.
    static constexpr int32_t kGrandPrixMovieCount = 6;
    static constexpr const char* kGrandPrixMovies[kGrandPrixMovieCount] = {
        "load.swf", "dialog_bubble.swf", "hud.swf", "grandprix.swf", "free_ride.swf", "stickers.swf"};
    static constexpr const char* kLoadingMovie = "load.swf";
    static constexpr const char* kLicensorLogo = "morvit";
    static constexpr const char* kLicensorVideo = "tobra_ad.mp4";
    static constexpr const char* kTownMap = "map_town";
    static constexpr const char* kGrandPrixBackground = "gp_background.bdae";
    // The grand-prix ground: the cells of a map's placement grid.
    static constexpr int32_t kGrandPrixGridCells = 20;
    static constexpr float kGrandPrixGridCellSize = 75.0f;
    // The start-up step that waits for the splash.
    static constexpr int32_t kSplashStartUpStep = 22;
    // The tutorial's last step, where a skipped tutorial stands.
    static constexpr int32_t kTutorialSkippedStep = 61;
    // The tutorial steps played on the tutorial's own map.
    static constexpr int32_t kFirstTutorialMapStep = 1;
    static constexpr int32_t kLastTutorialMapStep = 16;
    // Framework key number of the left Ctrl key, held to open the track
    // editor instead of the town.
    static constexpr int kTrackEditorKey = 93;
    // Where the first-start script hands over.
    static constexpr int32_t kHandOffStep = 6;

protected:
    // The first-start script, shared by modes 0 and 1.
    void LoadFirstStartStep();
    void SetUpMovies();
    void HandOff();
    // The loading movie's animation instead of its spinner.
    static void ShowAnimatedLoadScreen();
    void BuildGrandPrixGround();
    // Replaces the picture with `name`.png, full screen; false when the
    // file gave no picture.
    bool ShowPicture(const char* name);
    // Appends to the timing log; a segment that starts a new line completes
    // the line before it, which goes to the trace.
    void AppendLog(const std::string& text);
    void FlushLogLine();

    bool m_rendered = false;
    int32_t m_iLoadStep = 0;
    int32_t m_mode;
    // Made by the first garage step; the stack's once handed over.
    GS_GarageMode* m_garage = nullptr;
    std::unique_ptr<CSimpleSprite> m_background;
    std::string m_backgroundName;
    double m_logoEndTime = 0.0;
    double m_minimumDisplayEnd = 0.0;
    // The timing log.
    double m_lastUpdateTime = 0.0;
    int32_t m_lastLoggedStep = -1;
    int32_t m_slowestStep = 0;
    double m_slowestStepTime = 0.0;
    double m_logStartTime = 0.0;
    std::string m_stepLog;
    // Where the line not yet traced starts in the log.
    size_t m_tracedUpTo = 0;
};
