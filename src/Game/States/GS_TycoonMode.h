#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/AnimatedObject.h"
#include "Game/Actors/TycoonCamera.h"
#include "Game/Flash/ClipSegment.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/ModelPool.h"
#include "Game/States/TycoonModeTypes.h"
#include "Game/Town/TycoonScreenEffects.h"
#include "Modules/FlyingText/FlyingText.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

class TownPickUp;
class TycoonObject;
struct PieceConnector;
namespace swfcore {
struct NativeEventCall;
}
namespace tessel::gui {
class IGUIFont;
}
namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene
namespace tessel::video {
class CMaterial;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

// The builder: the state in which the player looks down on the loaded map
// (the town or a track map), taps, builds, sells and upgrades objects,
// collects coins, switches routes and unlocks expansion areas. Only its two
// variants, GS_TownTycoon and GS_TrackTycoon, are made. Popups go on top of
// it: those pushed after it asked to exit leave its scene as it is, those
// pushed otherwise (dialogs, cinematics) tear the scene state down at Pause
// and rebuild it at Resume.
class GS_TycoonMode : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = GS_TYCOONMODE;

    // The tutorial input filter's action codes: nothing allowed, tap an
    // object, unlock, rush or reveal an expansion, switch a route.
    static constexpr int32_t kFilterNothing = 1;
    static constexpr int32_t kActionTapObject = 2;
    static constexpr int32_t kActionUnlockExpansion = 3;
    static constexpr int32_t kActionRushExpansion = 4;
    static constexpr int32_t kActionRevealExpansion = 5;
    static constexpr int32_t kActionSwitchRoute = 6;
    // How near (in cells) the allowed object must lie to the filter's grid
    // position.
    static constexpr float kFilterDistance = 300.0f;
    // Where the first Resume looks when the map has no flagged object, in
    // cells.
    static constexpr float kDefaultLookCellX = 38.5f;
    static constexpr float kDefaultLookCellZ = 18.5f;
    // The framework's event priority of the builder.
    static constexpr int kEventPriority = 200;

    GS_TycoonMode();
    ~GS_TycoonMode() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Always 1.
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;
    GS_TycoonMode* AsTycoonMode() override { return this; }
    // On the desktop the mouse's left button is a finger on the map: its
    // press, moves while held and release reach the touch tracker.
    bool OnEvent(const zkf::CoreEvent& event) override;
    // One step of the wheel zooms in (up) or out by a tenth and ends a
    // running camera intro.
    void OnMouseWheel(float delta) override;
    virtual bool isInTownTycoon() const { return false; }
    virtual bool isInTrackTycoon() const { return false; }
    // A character object the player tapped; each variant has its answer.
    virtual void OnObjectTapped(TycoonObject* /*object*/) {}
    // The race paths of the map and, when there is one, the track's vehicle
    // fleet.
    virtual void SetUpMapServices();
    void CreateRaceVehicles() { SetUpMapServices(); }

    // ---- Selection ----
    void SelectObject(TycoonObject* object, bool highlight);
    void DeselectObject(bool forget);
    TycoonObject* GetSelectedObject() const { return m_SelectedObject; }

    // ---- The tutorial's input filter ----
    void SetInputFilter(int32_t code, int32_t argument);
    void SetInputFilterAt(int32_t code, const tessel::core::vector3df& gridPosition);
    void ClearInputFilter() { m_InputFilterTarget = 0; }
    bool IsInputFilterActive() const { return m_InputFilterTarget != 0; }
    bool IsInputAllowed(int32_t code, int32_t argument) const;
    bool IsInputAllowedAt(int32_t code, const tessel::core::vector3df& gridPosition) const;
    bool IsObjectInputAllowed(int32_t code, const TycoonObject* object) const;

    // The empty slot of `elementType` nearest the camera's look point, among
    // the objects outside incomplete expansions; null for none.
    TycoonObject* FindNearestFreeSlot(int32_t elementType);
    // A popup's answer: 1 cancels the pending purchase, 2 confirms it.
    void ApplyPopupResult(int32_t result);
    void HandlePopupResult(int32_t result) { ApplyPopupResult(result); }

    TycoonCamera& GetCamera() { return m_Camera; }
    // Pushed as the game pushes states: the builder is paused fully below
    // it (the stack alone without the game object).
    static void PushState(ZKLegacy::System::gxGameState* state);
    // The coins of a collection shared out over `piles` piles: equal shares
    // with the remainder on the first pile, so that the piles together pay
    // `coins`. Empty for no pile.
    static std::vector<int32_t> SplitCoins(int32_t coins, int32_t piles);
    // The piles a building's coins fall in by the share of its cycle
    // produced (0 to 1): one below a half, two below a whole, three at
    // a whole.
    static int32_t PileCount(float ratio);

    // ---- HUD navigation and the clouds (GS_TycoonModeHud.cpp) ----
    // Binds the buttons of "tycoon.swf"; the radial menu starts closed.
    void BindHudButtons();
    // Draws the builder's movies and no other, starts the clouds' opening
    // when they are pending and listens to the buttons.
    void ShowHud();
    void HideHud();
    void HideHudOnRelease();
    // Runs a hand-off armed by the world or garage buttons once the clouds
    // cover the screen; true while one is armed: the frame does nothing else.
    bool UpdateHandOff();
    // The clouds and the radial menu, once a frame.
    void UpdateHud();
    // Asks the radial menu to open (1) or close (4).
    void RequestRadialState(int32_t target);
    void FinishRadialTransition();
    void SetRadialListeners();
    void PlayRadialOpen();
    void PlayRadialClose();
    void ShowMainButtons();
    void SetRadialLabels();
    void HandleWorldTapped();
    void GoToGarage();
    static void OnMainButtonTap(swfcore::NativeEventCall& call);
    static void OnRaceButtonTap(swfcore::NativeEventCall& call);
    static void OnWorldButtonTap(swfcore::NativeEventCall& call);
    static void OnGarageBubbleTap(swfcore::NativeEventCall& call);
    static void OnGrandPrixButtonTap(swfcore::NativeEventCall& call);
    static void OnGarageButtonTap(swfcore::NativeEventCall& call);
    static void OnSocialButtonTap(swfcore::NativeEventCall& call);
    static void OnSettingsButtonTap(swfcore::NativeEventCall& call);
    static void OnStageClick(swfcore::NativeEventCall& call);

    // ---- Popups and quest icons (GS_TycoonModePopups.cpp) ----
    // The shop for an empty slot, the edit popup for a built object; at
    // tutorial steps 19 and 36 the tutorial moves on and taps are blocked.
    void OpenObjectPopup();
    void ShowExpansionBusy();
    // Asks to exit, then the not-enough popup for `itemName` and `amount`.
    void ShowNotEnough(const char* itemName, int32_t amount);
    // Asks to exit, then the store on its first page.
    void ShowStore();
    // Affordability: always during the tutorial (steps below 61) and with
    // the developer option "TY_dbg_nomoney"; otherwise the player's coins
    // (cash) cover `amount`.
    bool HasCoins(int32_t amount) const;
    bool HasCash(int32_t amount) const;
    void BindQuestIcons();
    void EnableQuestIcons();
    void DisableQuestIcons();
    void SetQuestIconsVisible(bool visible);
    // Quest button `index` (0 to 4) was tapped.
    void OnQuestIconTapped(int32_t index);
    static void OnQuestIconTap(swfcore::NativeEventCall& call);
    // The town screens' names.
    void ShowNotEnoughCoins(const char* itemName, int32_t amount) { ShowNotEnough(itemName, amount); }
    void ShowCashShop() { ShowStore(); }
    bool HasEnoughCoins(int32_t amount) const { return HasCoins(amount); }
    bool HasEnoughCash(int32_t amount) const { return HasCash(amount); }

    // ---- The replace effect and the model pools (GS_TycoonModeReplace.cpp) ----
    // Animation codes of StartReplaceEffect besides an animation index: a
    // random "create", "sell" or "destroy" animation.
    static constexpr int32_t kEffectCreate = -1;
    static constexpr int32_t kEffectSell = -2;
    static constexpr int32_t kEffectDestroy = -3;
    void SetUpReplaceEffect();
    void AttachReplaceEffect();
    void DetachReplaceEffect();
    void UnloadReplaceEffect();
    // Ends a running effect first; nothing for a null node.
    void StartReplaceEffect(tessel::scene::ISceneNode* node, int32_t code);
    void PlayReplaceEffect(TycoonObject* object, int32_t code);
    bool IsReplaceTarget(const TycoonObject* object) const;
    void UpdateReplaceEffect(float dt);
    // Puts the node back and, with `grant`, gives the object's reward; a
    // destroy effect that has not swapped its building for the empty slot
    // yet swaps it here, so that a sold building never stays on the map.
    void FinishReplaceEffect(bool grant);
    void SetUpModelPools();
    void ReleasePooledModels();
    // Gives `node` back to whichever pool lent it (and clears it).
    void ReturnPooledModel(boost::intrusive_ptr<tessel::scene::ISceneNode>& node);
    // The town screens' names.
    void PlayPlacementEffect(TycoonObject* object, int32_t code) { PlayReplaceEffect(object, code); }
    void FinishPlacementEffect(bool grant) { FinishReplaceEffect(grant); }

    // ---- Markers, bubbles and coins (GS_TycoonModeMarkers.cpp) ----
    ObjectMarker* AcquireMarker();
    ObjectMarker* FindMarker(const TycoonObject* object);
    void ReleaseMarker(const TycoonObject* object);
    void ReleaseAllMarkers();
    // The marker's node (null for a type without a model); the same node,
    // untouched, when the object already has a marker of that type.
    tessel::scene::ISceneNode* SetMarker(TycoonObject* object, int32_t type);
    void RefreshMarkers();
    void UpdateMarkers(float dt);
    void CollectSelectedObject();
    // A rising label over the object: kind 0 coins, 1 experience.
    FlyingText::Label* ShowFloatingLabel(TycoonObject* object, const char* text, int32_t kind);
    // The town screens' names.
    void RefreshObjectMarkers() { RefreshMarkers(); }
    FlyingText::Label* ShowFlyingText(TycoonObject* object, const char* text, int32_t kind)
    {
        return ShowFloatingLabel(object, text, kind);
    }

    // ---- Selling and replacing (GS_TycoonModeSell.cpp) ----
    void SellSelectedObject();
    // Drops what the builder keeps about `object` (marker, replace effect
    // unless a destroy, selection); null does nothing.
    void ForgetObject(TycoonObject* object);
    void SubstituteObject(TycoonObject* newObject, TycoonObject* oldObject, bool rebuild);
    TycoonObject* ReplaceObjectByTemplate(TycoonObject* oldObject, const std::string& templateName);
    void UpdateNeighbourFlag(TycoonObject* object);
    // The town screens' name.
    TycoonObject* ReplaceObject(TycoonObject* oldObject, const std::string& templateName)
    {
        return ReplaceObjectByTemplate(oldObject, templateName);
    }

    // ---- Expansion areas and their purchase (GS_TycoonModeExpansions.cpp) ----
    // Rebuilds the track network and one record per expansion index.
    void BuildExpansions();
    // States and times of the records from 1 on from the profile.
    void LoadExpansionStates();
    // Every record into the profile, a previewed one as available.
    void SaveExpansionStates();
    // SaveExpansionStates, then the current map.
    void SaveExpansions();
    // Resume: BuildExpansions, LoadExpansionStates, UpdateSwitchIcons,
    // UpdateExpansionOutlines, BuildExpansionPaths.
    void RefreshExpansions();
    // Pause: saves, gives the switch icons back, drops the guides, the
    // network and the records.
    void ClearExpansions();
    // Records from 1 on in state 8 or more; also told to the data manager.
    int32_t CountCompletedExpansions();
    // The records but the base area's.
    int32_t GetExpansionCount() const;
    tessel::core::vector3df GetExpansionIconPosition(int32_t expansion) const;
    // Where the paving vehicle is; false while it is not shown.
    bool GetPavingVehiclePosition(tessel::core::vector3df& position) const;
    // Each answers false for an index without a record.
    bool IsExpansionAvailable(int32_t expansion) const;
    bool IsExpansionIncomplete(int32_t expansion) const;
    // The object's expansion index (its group) is incomplete.
    bool IsExpansionIncomplete(const TycoonObject* object) const;
    bool IsExpansionInProgress(int32_t expansion) const;
    // The first index from 1 on in state 3, 4 or 5; -1 for none.
    int32_t FindExpansionInProgress();
    // Both areas the expansion joins are revealed (state 7 or more).
    bool CanUnlockExpansion(int32_t expansion);
    // The first record, the base area included, whose Bounds hold the
    // ground point under the screen point; -1 for none.
    int32_t FindExpansionAt(const tessel::core::vector2di& screenPoint);
    // The available expansion whose path starts nearest the camera's look
    // point; -1 for none.
    int32_t FindNearestAvailableExpansion();
    void PreviewExpansion(int32_t expansion);
    void ResetExpansionToAvailable(int32_t expansion);
    void StartExpansionConstruction(int32_t expansion);
    void RushExpansion(int32_t expansion);
    void RevealExpansion(int32_t expansion);
    // Frame times in milliseconds. UpdateExpansions spins the switch icons,
    // then runs UpdateExpansion for every index from 1 on.
    void UpdateExpansions(float dt);
    void UpdateExpansion(int32_t expansion, float dt);
    void UpdateExpansionFlash(float dt);
    void SetExpansionPiecesVisible(int32_t expansion, bool visible);
    void SetExpansionDecorationsVisible(int32_t expansion, bool visible);
    // A negative value means 1.
    void SetExpansionPiecesDarkness(int32_t expansion, float darkness);
    void UpdateExpansionOutlines();
    void BuildExpansionPaths();
    // The piece swapped for its dirt form (toDirt) or its clean form; the
    // new piece, or null when nothing was swapped.
    TycoonObject* SwapPieceSurface(TycoonObject* piece, bool toDirt);
    // Kind 1 unlocks the expansion (coins), kind 2 rushes it (cash): the
    // request is stored, priced and the unlock popup goes on top.
    void OpenPurchasePopup(int32_t kind, int32_t expansion);
    void CancelPurchase();
    void ConfirmPurchase();
    // Of the record of the pending request, for the unlock popup.
    double GetPurchaseEndTime() const;
    double GetPurchaseDuration() const;
    int32_t GetPurchaseState() const;
    int32_t GetPurchaseKind() const { return m_PurchaseKind; }
    int32_t GetPurchaseCost() const { return m_PurchaseCost; }
    int32_t GetPurchaseExpansion() const { return m_PurchaseExpansion; }
    // The town screens' names.
    void OpenUnlockPopup(int32_t expansion) { OpenPurchasePopup(1, expansion); }
    void SaveTown() { SaveExpansions(); }

    // ---- The circuit and route switches (GS_TycoonModeRoutes.cpp) ----
    // The pieces of the closed circuit from the first flagged object, in
    // order; false (and an empty list) when the walk does not close.
    bool CollectCircuit(std::vector<TycoonObject*>& pieces);
    bool IsOnCircuit(const TycoonObject* piece);
    // m_TrackLoopPath, closed, through the circuit's pieces (empty when the
    // circuit is open).
    void BuildCircuitPath();
    // The segment by which the route enters (leaves) the switch piece's
    // junction; null when the piece is no junction's.
    TrackSegment* GetIncomingSegment(TycoonObject* switchPiece);
    TrackSegment* GetOutgoingSegment(TycoonObject* switchPiece);
    // The next outgoing segment after the current one whose expansion is
    // complete; null for none.
    TrackSegment* FindNextBranch(TycoonObject* switchPiece);
    bool CanSwitchRoute(TycoonObject* piece);
    // Turns the route at the switch to its next branch and every junction
    // on the new route to follow it; the new switch piece (the tapped one
    // when nothing changed).
    TycoonObject* SwitchRoute(TycoonObject* switchPiece);
    TycoonObject* ReconnectOutgoing(TycoonObject* switchPiece, TrackSegment* segment);
    TycoonObject* ReconnectIncoming(TycoonObject* switchPiece, TrackSegment* segment);
    // An icon over every switch that can turn, none over the others.
    void UpdateSwitchIcons();
    // Every icon turned to its spin at the wall-clock time.
    void SpinSwitchIcons();

    // ---- Guide strips (GS_TycoonModeGuides.cpp) ----
    // The strip's rows along `path` into the lists (see FillGuideStrip) and
    // a mesh node drawing them with "guide_effect.glsl" into `node`.
    void BuildGuideStrip(tessel::video::IVideoDriver* driver, const TrackPath& path, tessel::video::SColor colour,
                         float startAlpha, float endAlpha, std::vector<GuideVertex>& vertices,
                         std::vector<uint16_t>& indices, boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
                         tessel::video::ITexture* texture);
    // The guide's geometry alone, from the "TY_EXP_guide_" options.
    static void FillGuideStrip(const TrackPath& path, tessel::video::SColor colour, float startAlpha, float endAlpha,
                               std::vector<GuideVertex>& vertices, std::vector<uint16_t>& indices);
    void BuildExpansionGuide(int32_t expansion, float startAlpha, float endAlpha);
    void ShowExpansionGuide(int32_t expansion, bool full);
    void RemoveExpansionGuide(int32_t expansion);
    void ResetTrackGuide();
    void BuildTrackGuide();
    void FlashTrackGuide();
    void RemoveTrackGuide();
    void UpdateTrackGuide(float dt);

    // ---- The tar strip (GS_TycoonModeTar.cpp) ----
    void BuildTarStrip(int32_t expansion);
    void DropTarStrip();
    // Each clamped to 0..1; with the shader's "TY_EXP_tar_shd_" values.
    void SetTarParameters(float attack, float sustain, float release);
    // The tar's follow step once the visuals have a target (0..1) at path
    // fraction t: builds the strip on the first call, then moves m_TarLevel
    // towards the target, then sets the shader's parameters.
    void UpdateTarStrip(int32_t expansion, float target, float t);

    // ---- Town characters and the paving vehicle (GS_TycoonModeCharacters.cpp) ----
    void LoadTownCharacters();
    void AttachTownCharacters();
    void DetachTownCharacters();
    void ReleaseTownCharacters();
    // The paving vehicle at fraction `progress` of the expansion's path, its
    // effect, icons and tar as the expansion's state wants.
    void UpdateConstructionVisuals(int32_t expansion, float progress, bool showRush);
    void HideConstructionVisuals();
    // Where the tar should reach for the expansion's state with the vehicle
    // at fraction `progress`: the start of the piece under the vehicle while
    // it paves, the path's end once built, -1 for no tar.
    float GetTarTarget(int32_t expansion, float progress) const;

    // ---- The frame's inner steps (GS_TycoonModeFrame.cpp) ----
    bool ProcessRequests(float dt);
    void RefreshCollectMarkers();
    void UpdateAudioListener();
    void DrawScene();
    void DrawSceneTiltShift();
    // Touch input and taps (GS_TycoonModeTouch.cpp).
    void touch_update(float dt);
    void HandleTap(const tessel::core::vector2di& screenPoint, float dt);
    bool HitPavingVehicle(const tessel::core::vector2di& screenPoint);
    void CollectPickUp(TownPickUp* pickUp);
    // ---- Developer overlay, keys and debug drawing ----
    // The overlay's taps (GS_TycoonModeDeveloper.cpp): the oldest gesture,
    // when it is a tap, acts on the button under it or closes the overlay.
    void HandleDebugMenuTouch();
    // The overlay's button `button` (DebugMenu::Button) pressed: its action
    // and sound; any other value closes the overlay.
    void PressDebugMenuButton(int32_t button);
    // Every object's production start and every owned vehicle's timers an
    // hour back.
    void MoveClockForward();
    // Progress, tutorial, quests and replay back to a new game, and the
    // whole stack replaced by a full loading.
    void RestartGame();
    // Keys C, X, Z, V, B and M, every frame.
    void HandleDeveloperKeys();
    // The debug drawings (GS_TycoonModeDebugDraw.cpp), each in the driver's
    // 3D debug state.
    void DrawTiltShiftDebug();
    void DrawTrackDebug();
    void DrawExpansionsDebug();
    // The circuit drawings the "TY_dbg_" options ask for, over `pieces`
    // and `path`.
    void DrawCircuitDebug(const std::vector<TycoonObject*>& pieces, const TrackPath& path);
    void DrawObjectDebug(const TycoonObject* object);
    void DrawFootprint(const TycoonObject* object, tessel::video::SColor color);
    void DrawLaneBox(const PieceConnector& end, tessel::video::SColor color);
    void DrawPathSegments(const TrackPath& path);
    void DrawPathCurve(const TrackPath& path);
    void DrawPathNodeFrames(const TrackPath& path);
    void DrawPathNodeNumbers(const TrackPath& path);
    void DrawPathInfo1(const TrackPath& path);
    void DrawPathInfo2(const TrackPath& path);
    void DrawPathDensity(const TrackPath& path);
    void DrawDebugText();
    // The debug panel's text, without its last line feed.
    std::wstring BuildDebugText();
    // The colours of the debug drawing: an object's footprint, and a lane
    // end's box by its state.
    static tessel::video::SColor GetFootprintColor(const TycoonObject* object);
    static tessel::video::SColor GetLaneEndColor(const PieceConnector& end);

private:
    // The font of the debug panel and the node numbers, made from the
    // game's font file for the driver and size it was made at; null
    // without a font file (the GUI's default font then draws).
    tessel::gui::IGUIFont* GetDebugFont();
    std::shared_ptr<tessel::gui::IGUIFont> m_DebugFont;
    tessel::video::IVideoDriver* m_DebugFontDriver = nullptr;
    int32_t m_DebugFontSize = 0;

public:
    // A black line between the two fingers of a pinch, with a small square
    // at each (GS_TycoonModeFrame.cpp).
    void DrawPinchLine();

    // The clouds must open: set by whoever hands the map over from behind
    // the cloud cover (the loading, the garage, the world map).
    bool m_CloudsOutPending = false;

protected:
    int32_t m_ScreenWidth = 0;
    int32_t m_ScreenHeight = 0;
    tessel::video::IVideoDriver* m_Driver = nullptr;
    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    PostEffectChain m_PostEffects;
    ModelPool m_DummyPool;
    ModelPool m_SlotTrackPool;
    ModelPool m_SlotBuildingPool;
    ModelPool m_SlotDecorationPool;
    ModelPool m_VillagerPools[3];
    ModelPool m_LockPool;
    ModelPool m_WrenchPool;
    ModelPool m_RoadSelectionPool;
    // The pending purchase: kind 0 none, 1 unlock, 2 rush.
    int32_t m_PurchaseKind = 0;
    int32_t m_PurchaseCost = 0;
    int32_t m_PurchaseExpansion = 0;
    // The expansion reveal's white flash: direction +1, -1 or 0, level 0
    // to 1.
    float m_ExpansionFlashDir = 0.0f;
    float m_ExpansionFlashLevel = 0.0f;
    TycoonCamera m_Camera;
    // The camera at Pause, given back at the Resume that follows.
    TycoonCamera::State m_SavedCamera;
    // Built with the driver at Create; none without a driver.
    std::unique_ptr<TycoonScreenEffects> m_ScreenEffects;
    AnimatedObject m_ReplaceAnim;
    AnimatedObject m_ReplaceDust;
    AnimatedObject m_DestructionFx;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_ReplacePosRef;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_ReplaceCameraRef;
    AnimationSet m_CreateAnims;
    AnimationSet m_SellAnims;
    AnimationSet m_DestroyAnims;
    // The dust's shader material, given to every system of m_ReplaceDust.
    boost::intrusive_ptr<tessel::video::CMaterial> m_DustMaterial;
    std::vector<ObjectMarker> m_Markers;
    // Not owned: the object manager's.
    TycoonObject* m_SelectedObject = nullptr;
    // 0 none, 1 nothing allowed, otherwise the one action code allowed.
    int32_t m_InputFilterTarget = 0;
    // In cells.
    tessel::core::vector3df m_InputFilterPosition;
    int32_t m_InputFilterIndex = 0;
    // The running replace effect.
    TycoonObject* m_ReplaceTarget = nullptr;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_ReplaceNode;
    float m_ShakeFactor = 0.0f;
    tessel::core::vector3df m_ReplaceStartPos;
    tessel::core::vector3df m_ReplaceStartScale;
    tessel::core::quaternion m_ReplaceStartRot;
    tessel::core::vector3df m_ReplaceCameraRefStart;
    int32_t m_ReplaceAnimIndex = 0;
    bool m_ReplaceStarted = false;
    float m_ReplaceMaxHeight = 0.0f;
    float m_ReplaceHeight = 0.0f;
    bool m_ReplaceLanded = false;
    bool m_ReplaceDestroy = false;
    bool m_ReplaceSwapped = false;
    boost::intrusive_ptr<tessel::video::ITexture> m_ArrowTexture;
    boost::intrusive_ptr<tessel::video::ITexture> m_BlurTexture;
    boost::intrusive_ptr<tessel::video::ITexture> m_AsphaltTexture;
    boost::intrusive_ptr<tessel::video::ITexture> m_WhiteTexture;
    boost::intrusive_ptr<tessel::video::ITexture> m_TiltShiftUniformTexture;
    boost::intrusive_ptr<tessel::video::ITexture> m_TiltShiftVariableTexture;
    TrackNetwork m_TrackNetwork;
    // One per junction: its icon (null while none shows) and its spin.
    std::vector<std::pair<boost::intrusive_ptr<tessel::scene::ISceneNode>, RandomSpin>> m_SwitchIcons;
    std::vector<ExpansionRecord> m_Expansions;
    std::vector<GuideVertex> m_TrackGuideVertices;
    std::vector<uint16_t> m_TrackGuideIndices;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_TrackGuideNode;
    double m_TrackGuideTime = 0.0;
    float m_TrackGuideOpacity = 0.0f;
    // Stays empty: nothing in the builder walks villagers yet.
    std::vector<Villager> m_Villagers;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_HeroModel;
    std::vector<boost::intrusive_ptr<tessel::scene::ISceneNode>> m_VillagerModels;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_PavingVehicleModel;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_PavingEffectModel;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_RushIconModel;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_CompletedIconModel;
    RandomSpin m_PavingSpin;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_TarStripNode;
    std::vector<uint16_t> m_TarStripIndices;
    std::vector<GuideVertex> m_TarStripVertices;
    float m_TarLevel = 0.0f;
    double m_TarTime = 0.0;
    TrackPath m_TrackLoopPath;
    swfcore::CharacterHandle m_QuestIcons[5];
    bool m_SettingsRequested = false;
    float m_LastCollectRatio = 0.0f;
    swfcore::CharacterHandle m_BtnMain;
    swfcore::CharacterHandle m_BtnRace;
    swfcore::CharacterHandle m_BtnWorld;
    swfcore::CharacterHandle m_BtnGotoGarage;
    swfcore::CharacterHandle m_BtnMainImage;
    swfcore::CharacterHandle m_RadialContainer;
    swfcore::CharacterHandle m_BtnSocial;
    swfcore::CharacterHandle m_BtnGrandPrix;
    swfcore::CharacterHandle m_BtnGarage;
    swfcore::CharacterHandle m_BtnSettings;
    ClipSegment m_RadialPlayer;
    // 4 closed, 5 opening, 0 opened, 1 open, 2 closing, 3 closed, -1 reset.
    int32_t m_RadialState = 4;
    int32_t m_RadialTarget = -1;
    int32_t m_CloudsOutDelay = 0;
    // 0 none, 1 world map, 2 garage.
    int32_t m_HandOff = 0;
    // The mouse's left button is down as a finger on the map.
    bool m_MouseFingerDown = false;
    // A tap waits a frame before it acts on the map: the interface movies
    // hear the same finger after the builder's update, and a tap on one of
    // their buttons (OnStageClick) must not reach what lies under it.
    bool m_TapHeld = false;
    tessel::core::vector2di m_HeldTapPoint;

private:
    // The light Create hangs under the map root; Release takes it off again,
    // so a town entered again keeps one light.
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_RaceLight;
};
