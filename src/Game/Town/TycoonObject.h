#pragma once

#include <cstdint>
#include <string>

#include "Game/Actors/Actor.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

class Building;
class Decoration;
class TownNPCCar;
class TownTrackItem;
class TrackItem;
namespace sociallib {
class CMemoryStream;
}
namespace tessel::scene {
class CSceneManager;
}

// A placed town object: a road or track piece, a building, a decoration or
// a prop, made from an element template. It stands on the placement grid
// (one cell is 300 world units) at its grid position, turned a number of
// quarter turns from its template's orientation, and covers its footprint
// of whole cells. Its model, when the template has one, hangs under the
// current map's root node.
class TycoonObject : public Actor {
public:
    // Set on every object a map load restores outside the tutorial's first
    // step.
    static constexpr uint32_t kFlagLoaded = 1;
    // The start and finish piece of a race track.
    static constexpr uint32_t kFlagStart = 2;
    // The track editor leaves the object in place of an empty slot.
    static constexpr uint32_t kFlagKeep = 4;
    // Orientation anchors the track editor sets: forward and reversed.
    static constexpr uint32_t kFlagForward = 8;
    static constexpr uint32_t kFlagReversed = 16;
    // Element types of the templates that the objects read themselves.
    static constexpr int32_t kTypeDirtRoad = 1;
    // World units per grid cell, and the model's scale.
    static constexpr float kCellUnits = 300.0f;
    // A map record: the name field, then the common fields; decorations and
    // props add 8 bytes of their own.
    static constexpr uint32_t kNameFieldSize = 64;
    static constexpr uint32_t kRecordSize = 116;

    // Whole cells on each axis, x and z swapped by every quarter turn.
    struct Footprint {
        int32_t x = 1;
        int32_t y = 1;
        int32_t z = 1;
    };

    // An object without template, at the origin, producing from now.
    TycoonObject();
    // An object of a template, producing from now; the profile counts it
    // among the objects built of its type (unless it is a "coin"). The
    // subclass loads the model and places it.
    TycoonObject(std::string templateName, const tessel::core::vector3df& gridPosition, uint32_t flags);
    // The object manager forgets every pointer it keeps to the object,
    // whoever deletes it (a map's lists are cleared by the data manager).
    ~TycoonObject() override;

    // ---- Grid (looks helper) ----
    // Each component truncated toward zero to a multiple of half a tile.
    static tessel::core::vector3df SnapToHalfTile(const tessel::core::vector3df& v);
    static tessel::core::vector3df GridToWorld(const tessel::core::vector3df& grid);
    static tessel::core::vector3df WorldToGrid(const tessel::core::vector3df& world);
    // Footprint tests against another object (positions and footprints).
    bool Overlaps(const TycoonObject& other) const;
    bool SharesEdgeWith(const TycoonObject& other) const;
    bool TouchesCornerOf(const TycoonObject& other) const;
    // ---- end grid ----

    // ---- Virtual operations, in the order subclasses rely on ----
protected:
    // The footprint from the model's "dim_min" and "dim_max" nodes, when it
    // has both; otherwise it stays as it is.
    virtual void ComputeBounds();
    // Turns the node a quarter turn about -y.
    virtual void RotateNode();

public:
    // Places the node under the map root at the grid position, scaled to
    // cells; called once by every subclass constructor. The scene manager
    // is not needed: the map manager knows the root.
    virtual void ResetPlacement(tessel::scene::CSceneManager* sceneManager = nullptr);
    // Puts the node where the grid position says, raised by the node offset.
    virtual void UpdatePosition();
    // One quarter turn in place: the footprint swaps x and z.
    virtual void Rotate();
    // The map record: the 116 common bytes, then what the class adds.
    virtual void Serialize(sociallib::CMemoryStream& stream) const;
    // The template's element type; -1 for a template the data lists lack.
    virtual int32_t GetElementType() const;
    virtual bool IsElementType(int32_t type) const { return GetElementType() == type; }
    virtual TrackItem* AsTrackItem() { return nullptr; }
    virtual TownTrackItem* AsTownTrackItem() { return nullptr; }
    virtual Building* AsBuilding() { return nullptr; }
    virtual Decoration* AsDecoration() { return nullptr; }
    // An empty slot: the template name contains "SLOT_".
    virtual bool IsSlot() const;
    virtual bool IsDirtRoad() const { return IsElementType(kTypeDirtRoad); }
    // What can stand on a slot of the town: an empty slot, a special road
    // piece, a building or a decoration.
    virtual bool IsSlotKind() const;
    // Can take the place of an empty slot.
    virtual bool CanFillSlot() const { return IsSlotKind() && !IsSlot(); }
    // Marked by the track editor as an orientation anchor.
    virtual bool HasDirectionMark() const { return HasAnyFlag(kFlagForward | kFlagReversed); }
    // The piece a race starts and finishes on; laps count where it begins.
    virtual bool IsStartFinishPiece() const { return HasAllFlags(kFlagStart); }
    // Track pieces: whether the model has roadside decorations, and the next
    // one of them shown.
    virtual bool HasDecorationNodes() const { return false; }
    virtual void NextDecoration() {}
    // The per-frame step: a running upgrade whose time has passed ends.
    virtual void UpdateConstruction();
    // Coins wait to be collected: a building of the town, not held by the
    // tutorial, producing and past the collectable share of its cycle.
    // While it cannot produce (nothing per cycle, upgrading, locked by the
    // vehicle level) its cycle starts again at every call, so it never
    // fills while it waits.
    virtual bool HasCoinsToCollect();
    // Reads what the class adds after the common bytes.
    virtual void Deserialize(sociallib::CMemoryStream& /*stream*/) {}
    // ---- end virtual operations ----

    // Brings the model's look (its materials) up to date with the object's
    // state.
    virtual void RefreshLook() {}

    // From a process-wide counter: no two objects of a run share one.
    int32_t GetId() const { return m_id; }
    const std::string& GetTemplateName() const { return m_templateName; }

    // The grid position, in cells.
    const tessel::core::vector3df& GetPosition() const { return m_position; }
    void SetPosition(const tessel::core::vector3df& gridPosition);
    void SetGridPosition(const tessel::core::vector3df& gridPosition) { SetPosition(gridPosition); }
    tessel::core::vector3df GetWorldPosition() const { return GridToWorld(m_position); }
    float DistanceTo(const TycoonObject& other) const;
    // How the model is turned in the world: a quarter turn about -y per
    // rotation step from the template's orientation, or what a track file
    // gave its piece.
    const tessel::core::quaternion& GetWorldRotation() const { return m_worldRotation; }
    void SetWorldRotation(const tessel::core::quaternion& rotation);

    // The quarter turns, 0 to 3.
    int32_t GetRotation() const { return m_rotation; }
    int32_t GetRotationIndex() const { return m_rotation; }
    // Turns until the rotation is `rotation` taken to 0..3.
    void RotateTo(int32_t rotation);
    void SetRotationIndex(int32_t rotation) { RotateTo(rotation); }
    const Footprint& GetFootprint() const { return m_footprint; }
    bool IsPlaceable() const { return IsSlotKind(); }

    // The flag word: what the object is to the town and the race.
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void AddFlags(uint32_t mask) { m_flags |= mask; }
    void ClearFlags(uint32_t mask) { m_flags &= ~mask; }
    void ToggleFlags(uint32_t mask) { m_flags ^= mask; }
    bool HasAnyFlag(uint32_t mask) const { return (m_flags & mask) != 0; }
    bool HasAllFlags(uint32_t mask) const { return (m_flags & mask) == mask; }

    // The group (track number) a piece belongs to; 0 for a new object.
    int32_t GetTrackNumber() const { return m_trackNumber; }
    void SetTrackNumber(int32_t number) { m_trackNumber = number; }
    int32_t GetGroupId() const { return m_trackNumber; }
    void SetGroupId(int32_t id) { m_trackNumber = id; }
    // A track piece's roadside decoration, 1 to 5; -1 while none is chosen.
    int32_t GetDecorationVariant() const { return m_decorationVariant; }
    void SetDecorationVariant(int32_t variant) { m_decorationVariant = variant; }
    // Kept through a save and a load, read by nothing else.
    int32_t GetReservedWord() const { return m_reservedWord; }
    void SetReservedWord(int32_t word) { m_reservedWord = word; }

    // ---- Level, upgrades and coins ----
    // The upgrade level, 0 for the first; setting it (or rising one level)
    // ends a running upgrade.
    int32_t GetLevel() const { return m_level; }
    void SetLevel(int32_t level);
    void LevelUp();
    // Wall-clock seconds (DataManager::GetWallClock); an upgrade start of 0
    // means no upgrade runs.
    int64_t GetUpgradeStart() const { return m_upgradeStart; }
    void SetUpgradeStart(int64_t seconds) { m_upgradeStart = seconds; }
    // The second from which the current coin cycle is measured.
    int64_t GetProductionStart() const { return m_productionStart; }
    void SetProductionStart(int64_t seconds) { m_productionStart = seconds; }

    // The share of the cycle produced, 0 to 1; 0 unless coins wait or
    // `force`. A cycle of no time is full once the clock is past its start.
    float GetCoinFraction(bool force = false);
    float GetProductionRatio(bool force = false) { return GetCoinFraction(force); }
    // The coins produced so far, raised by the decorations' bonus, with
    // "ev_sfx_collect_coin"; the cycle starts again. The caller pays them
    // to the player (or drops pick-ups that do). 0 and nothing changed
    // when no coins wait, unless `force`.
    int32_t CollectCoins(bool force = false);
    // The record of its level asks for a higher level than the player's
    // current vehicle has.
    bool IsLockedByCarLevel() const;
    bool IsLockedByLevel() const { return IsLockedByCarLevel(); }

    // No upgrade runs and the template has a record for the next level.
    bool CanUpgrade();
    // Starts the upgrade to the next level; one that takes no time ends at
    // once. False when none can start.
    bool StartUpgrade();
    // Ends the running upgrade now (the player paid to rush it). False when
    // none runs.
    bool FinishUpgrade();
    // An upgrade runs (one whose time has passed ends first).
    bool IsUpgrading();
    // Ends the running upgrade when its time has passed: the object rises
    // one level and its next coin cycle counts from the moment it ended.
    bool CompleteUpgradeIfDue();
    // Whole seconds until the running upgrade ends; 0 when none runs.
    int32_t GetUpgradeSecondsLeft() const;
    // The share of the running upgrade still to go, 0 to 1; 0 when none
    // runs or it takes no time.
    float GetUpgradeFractionLeft() const;
    // The seconds the upgrade to the next level takes; 0 without its record.
    int64_t GetUpgradeTime() const;
    // ---- end level, upgrades and coins ----

    // Whether other objects (not track pieces) touch it; `refresh` also
    // brings its look up to date.
    void SetHasNeighbours(bool hasNeighbours, bool refresh);
    bool HasNeighbours() const { return m_hasNeighbours; }

    // The selection outline: only whether it is shown, until the band is
    // drawn.
    void setOutline(bool on) { m_outlineShown = on; }
    bool IsOutlineShown() const { return m_outlineShown; }
    // Shows or hides the model.
    void setConstructionVisible(bool visible);
    bool IsConstructionVisible() const;

    // ---- Looks (looks helper) ----
    // The snapshot of every material's base technique of the model, and its
    // restoration (which also ends a temporary effect and the darkness).
    void SaveMaterialTechniques();
    void RestoreMaterialTechniques();
    // Ends a temporary effect: the saved techniques come back when one runs.
    void RestoreMaterialEffect();
    // Sets the lightmap channel of the current rotation on the materials and
    // shows the model's matching lightmap node.
    void ApplyLightmapChannel();
    // ---- end looks ----

    // The selection's highlight.
    void SetHighlighted(bool on) { m_highlighted = on; }
    bool IsHighlighted() const { return m_highlighted; }

    // The town vehicle visiting the building; not owned.
    TownNPCCar* GetVisitor() const { return m_visitor; }
    void SetVisitor(TownNPCCar* visitor) { m_visitor = visitor; }

protected:
    // The model: the template name + ".bdae"; none without a scene manager
    // or without the file.
    void LoadModel(tessel::scene::CSceneManager* sceneManager);
    void SetFootprint(const Footprint& footprint) { m_footprint = footprint; }
    void SetNodeOffset(const tessel::core::vector3df& offset) { m_nodeOffset = offset; }

private:
    // The wall-clock second an upgrade ends: its start and the time the
    // next level's record gives.
    int64_t UpgradeEnd() const;

    int32_t m_id;
    int32_t m_trackNumber = 0;
    int32_t m_decorationVariant = -1;
    uint32_t m_flags = 0;
    int32_t m_reservedWord = 0;
    std::string m_templateName;
    int32_t m_rotation = 0;
    Footprint m_footprint;
    tessel::core::vector3df m_position;
    tessel::core::quaternion m_worldRotation;
    tessel::core::vector3df m_nodeOffset;
    bool m_outlineShown = false;
    bool m_highlighted = false;
    bool m_hasNeighbours = false;
    TownNPCCar* m_visitor = nullptr;
    int32_t m_level = 0;
    int64_t m_upgradeStart = 0;
    int64_t m_productionStart = 0;
};
