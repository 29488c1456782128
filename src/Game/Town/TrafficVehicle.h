#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Racing/TrackAnimator.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class ISceneNode;
}

// A town traffic vehicle, one per vehicle the player owns: it wanders from
// road piece to road piece. Now and then the data manager gives it an
// errand (a building type to visit, or coins to hand out) and it carries a
// bubble; a tap shows its dialog, and once the player taps the building it
// drives there along a computed path, plays the building's entrance
// animation, waits inside, drops coins, comes out on the far side and
// drives on.
class TownNPCCar : public TycoonObject {
public:
    // What the vehicle does on the road: nothing in particular, an errand
    // word from the data manager (a building type), coins to hand out, or
    // driving to the errand's building.
    static constexpr const char* kActivityNone = "";
    static constexpr const char* kActivityCoin = "coin";
    static constexpr const char* kActivityBusy = "busy";

    // Its state: driving, entering a building, inside, leaving.
    static constexpr int32_t kStateDriving = 0;
    static constexpr int32_t kStateEntering = 1;
    static constexpr int32_t kStateInside = 2;
    static constexpr int32_t kStateLeaving = 3;

    // Longest step an update is cut into, in milliseconds.
    static constexpr int64_t kStepMilliseconds = 10;
    // Units per second and degrees per second; four times both while busy.
    static constexpr float kSpeed = 450.0f;
    static constexpr float kTurnRate = 140.0f;
    static constexpr float kBusyFactor = 4.0f;
    // How long it stays inside: it leaves on the first step past this.
    static constexpr int64_t kInsideMilliseconds = 5000;
    // How close it must come to a building's approach point to enter, and
    // how close the point it looks at to the next piece to move on.
    static constexpr float kEntranceReach = 60.0f;
    static constexpr float kPieceReach = 30.0f;
    static constexpr float kLookAhead = 150.0f;
    // The bubble's anchor above the node.
    static constexpr float kBubbleHeight = 300.0f;
    // The bubble list's kind of a vehicle's entry.
    static constexpr int32_t kBubbleKind = 1;

    // The scene's helpers the vehicle uses: the track animator's node tree,
    // its scale, and the option giving the vehicle's size.
    static constexpr const char* kTrackAnimatorFile = "track_anim_nodes.bdae";
    static constexpr float kTrackAnimatorScale = 900.0f;
    static constexpr const char* kScaleOption = "TY_town_car_scale";
    static constexpr float kTownScaleFactor = 300.0f;
    // The model's clips the vehicle plays: on arrival, standing, and its
    // special action.
    static constexpr const char* kClipArrival = "vroosha_right";
    static constexpr const char* kClipIdle = "idle";
    static constexpr const char* kClipSpecialAction = "special_action";

    // A vehicle without a model (tests, and vehicles whose file is
    // missing); `name` is its model name.
    explicit TownNPCCar(std::string name = std::string());
    // The vehicle of `modelNode`, built from the file `modelName`
    // ("char_<NAME>_low.bdae"), which also becomes its template name.
    TownNPCCar(const boost::intrusive_ptr<tessel::scene::ISceneNode>& modelNode, std::string modelName);
    // Loads the model named `name` (".bdae" added when it lacks it) through
    // the scene manager; no model without one or without the file.
    TownNPCCar(std::string name, tessel::scene::CSceneManager* sceneManager);
    ~TownNPCCar() override;

    // A vehicle earns nothing.
    bool HasCoinsToCollect() override { return false; }

    // ---- Per frame ----
    // Drives, enters, waits or leaves for `milliseconds`, in steps of at
    // most 10 ms.
    void Update(int64_t milliseconds);
    // The object manager's call: the step, and the vehicle's index in name
    // order (kept for the tap that comes without one).
    void Update(int64_t milliseconds, int32_t index);
    // Appends the vehicle's bubble to the data manager's bubble list while
    // it has an errand; `index` is the vehicle's number in the manager.
    void ReportBubble(int32_t index);
    // ---- end per frame ----

    // ---- Errands ----
    // The player tapped it: coins to hand out are dropped at once; any
    // other errand opens the dialog, pans the camera to the errand's
    // building and makes this the data manager's interacting vehicle.
    void OnTapped(int32_t index);
    // The player tapped the errand's building: the dialog closes and the
    // vehicle drives there, busy.
    void OnGotoConfirmed();
    // Drops the errand: the data manager may hand it out again.
    void ResetActivity();
    const std::string& GetActivity() const { return m_activity; }
    void SetActivity(const std::string& activity) { m_activity = activity; }
    // The errand word kept while driving to the building.
    const std::string& GetSavedActivity() const { return m_savedActivity; }
    // The template name of the errand's building.
    const std::string& GetDestinationName() const { return m_destinationName; }
    void SetDestinationName(const std::string& name) { m_destinationName = name; }
    // The player tapped the vehicle itself: without an errand it becomes
    // the data manager's special-action vehicle from `nowMilliseconds` and
    // plays its special action once. False, and nothing done, while it has
    // an errand.
    bool StartSpecialAction(int64_t nowMilliseconds);
    // The coins of the last drop.
    int32_t GetCoinCount() const { return m_coinCount; }
    // A developer's switch, off unless the program's "-errand-wait" sets
    // it: a vehicle given an errand word stops where it is until its bubble
    // is tapped, so that a scripted tap finds the bubble where the log said
    // it showed.
    static void SetErrandWait(bool wait) { s_errandWait = wait; }
    static bool IsErrandWait() { return s_errandWait; }
    // ---- end errands ----

    // ---- Roads and path ----
    // Stands on `piece` (null: nowhere), without destination, heading for
    // the next piece it chose.
    void PlaceOnPiece(TownTrackItem* piece);
    // Comes out onto `piece` (a building's far side) driving along its
    // heading: the next piece is the link of the piece's first lane point
    // that lies ahead of the vehicle, within the heading's cone. With no
    // linked lane point ahead the vehicle keeps this piece as its next one
    // and its heading, so that it never drives toward a piece that is not
    // a road.
    void PlaceAtPieceFacing(TownTrackItem* piece);
    // The road piece to drive to (null: none) and the path there from the
    // current piece; a destination it cannot reach is dropped.
    void SetDestination(TownTrackItem* piece);
    // Sends it to `building`: the destination is the road piece under the
    // middle of the building's first extra link.
    void SetDestinationBuilding(TycoonObject* building);
    // The piece after the current one on the path; null when the path ends
    // here or there is none.
    TownTrackItem* GetNextTrackInPath();
    TownTrackItem* GetTrackDestination() const { return m_TrackDestination; }
    const std::vector<TownTrackItem*>& GetPath() const { return m_Path; }
    TownTrackItem* GetCurrentTrackItem() const { return currentTrackItem; }
    TownTrackItem* GetNextTrackItem() const { return m_nextTrackItem; }
    TownTrackItem* GetPreviousTrackItem() const { return m_previousTrackItem; }
    // Where it drives, in world units: its node's place under the map
    // root (a vehicle without a model keeps the place itself).
    tessel::core::vector3df GetDrivingPosition() const { return NodePosition(); }
    // A unit vector in the ground plane.
    const tessel::core::vector3df& GetHeading() const { return m_heading; }
    // The turn of the node that takes +z into `heading`: the one
    // quaternion::rotationFromTo makes, at a fraction of its cost.
    static tessel::core::quaternion TurnFromForward(tessel::core::vector3df heading);
    void SetHeading(const tessel::core::vector3df& heading) { m_heading = heading; }
    // The building link it drives through, while it has one.
    bool HasSpecialTarget() const { return m_hasSpecialTarget; }
    const TownTrackItem::ExtraRoadLink& GetSpecialTarget() const { return m_specialTarget; }
    // ---- end roads and path ----

    // ---- Model ----
    // Its size: the option "TY_town_car_scale", 300 times that in the town.
    void ApplyScale(bool inTown);
    // Plays the model's clip `name`; remembered even without a model.
    void PlayAnimation(const std::string& name, bool loop);
    const std::string& GetCurrentAnimation() const { return m_currentAnimation; }
    const std::string& GetModelName() const { return m_modelName; }
    const AnimationSetPtr& GetAnimationSet() const { return m_modelAnimator; }
    TrackAnimator& GetTrackAnimator() { return m_trackAnimator; }
    tessel::scene::ISceneNode* GetShadowNode() const { return m_shadowNode; }
    tessel::scene::ISceneNode* GetBodyCentreNode() const { return m_bodyCentreNode; }
    // ---- end model ----

    // 0 driving, 1 entering, 2 inside, 3 leaving.
    int32_t GetState() const { return m_state; }
    // Milliseconds spent inside so far.
    int64_t GetWaitTime() const { return m_waitTime; }
    // Where the last entrance started, in world units.
    const tessel::core::vector3df& GetAnimationStart() const { return m_animationStart; }

    // ---- The names the builder and the object manager knew these by ----
    const std::string& GetName() const { return m_modelName; }
    int32_t GetIndex() const { return m_index; }
    void PlaceOnRoad(TownTrackItem* road) { PlaceOnPiece(road); }
    TownTrackItem* GetRoad() const { return currentTrackItem; }
    TownTrackItem* GetNextRoad() const { return m_nextTrackItem; }
    TownTrackItem* GetPreviousRoad() const { return m_previousTrackItem; }
    void GoToWantedBuilding() { OnGotoConfirmed(); }
    // The errand's building is going: the errand is dropped, and a vehicle
    // inside or on its way in no longer reads the building (it comes out at
    // once, without the building's animation).
    void ReleaseBuilding();
    // A tap without index: the index of the last update.
    void Interact();
    // Taps so far.
    int32_t GetInteractionCount() const { return m_interactions; }
    // ---- end old names ----

private:
    std::vector<TownTrackItem*> m_Path;
    std::string m_destinationName;
    std::string m_modelName;
    std::string m_activity;
    std::string m_savedActivity;
    int32_t m_state = kStateDriving;
    std::string m_currentAnimation;
    int32_t m_coinCount = 0;
    TrackAnimator m_trackAnimator;
    AnimationSetPtr m_modelAnimator;
    tessel::core::vector3df m_shadowScale{1.0f, 1.0f, 1.0f};
    tessel::scene::ISceneNode* m_shadowNode = nullptr;
    tessel::scene::ISceneNode* m_bodyCentreNode = nullptr;
    TownTrackItem* currentTrackItem = nullptr;
    TownTrackItem* m_nextTrackItem = nullptr;
    TownTrackItem* m_previousTrackItem = nullptr;
    TownTrackItem* m_TrackDestination = nullptr;
    tessel::core::vector3df m_heading{0.0f, 0.0f, 1.0f};
    tessel::core::vector3df m_animationStart;
    int64_t m_waitTime = 0;
    bool m_hasSpecialTarget = false;
    TownTrackItem::ExtraRoadLink m_specialTarget;
    int32_t m_index = -1;
    int32_t m_interactions = 0;
    // The last step's turn in degrees and its cosine.
    float m_stepTurn = -1.0f;
    float m_stepTurnCosine = 1.0f;
    // Whether the log has told where this errand's bubble first showed.
    bool m_bubbleLogged = false;
    static bool s_errandWait;
    // Where a vehicle without a model stands, in world units.
    tessel::core::vector3df m_place;

    // The node's place (or the stand-in place without a model), and moving
    // both.
    tessel::core::vector3df NodePosition() const;
    void MoveTo(const tessel::core::vector3df& position);
    void TurnNodeToHeading();
    void Step(int64_t step);
    void Drive(int64_t step);
    void ChooseNext();
    void CheckBuildingLinks();
    void StartBuildingAnimation(bool entering);
    void FinishBuildingAnimation();
    void OnArrived();
    void DropCoins();
    void LoadModelAnimations(const std::string& name);
    void CreateTrackAnimator();
};

using TrafficVehicle = TownNPCCar;
