#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Game/Actors/Actor.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

class Building;
class Decoration;
class TownNPCCar;
class TownTrackItem;
class TrackItem;
namespace sociallib {
class CMemoryStream;
}
namespace tessel::scene {
class CMesh;
class CSceneManager;
}  // namespace tessel::scene
namespace tessel::video {
class CMaterial;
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

    // ---- Grid ----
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
    // The footprint from the model's "dim_min" and "dim_max" nodes; a model
    // without them covers one cell (reported).
    virtual void ComputeBounds();
    // Turns the node a quarter turn about -y, and the lightmap channel with
    // it.
    virtual void RotateNode();

public:
    // Places the node under the map root at the grid position, scaled to
    // cells; called once by every subclass constructor. The scene manager
    // is not needed: the map manager knows the root.
    virtual void ResetPlacement(tessel::scene::CSceneManager* sceneManager = nullptr);
    // Puts the node where the grid position says, raised by the node offset,
    // and lays the outline band around the footprint there.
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

    // ---- Looks ----
    // One corner of the outline band, as its vertex buffer holds it.
    struct OutlineVertex {
        tessel::core::vector3df position;
        tessel::core::vector2df uv;
        tessel::video::SColor colour;
    };

    // The selection's outline band around the footprint, drawn under the
    // map root while shown. The shown state is kept even for an object
    // without a model (which gets no band).
    void SetOutline(bool on);
    bool IsOutlineShown() const { return m_outlineShown; }
    void setOutline(bool on) { SetOutline(on); }
    // The selection: its band, and whether the object is the selected one
    // (the builder's bulk outline switch shows bands without selecting).
    void SetHighlighted(bool on)
    {
        m_highlighted = on;
        SetOutline(on);
    }
    bool IsHighlighted() const { return m_highlighted; }
    // The band's geometry: eight vertices around the footprint, ten indices
    // of one closed triangle strip.
    const std::vector<OutlineVertex>& GetOutlineVertices() const { return m_outline.vertices; }
    const std::vector<uint16_t>& GetOutlineIndices() const { return m_outline.indices; }
    // The band's node while shown; how many times its mesh was built (only
    // after the geometry changed) and how many nodes were made for it.
    tessel::scene::ISceneNode* GetOutlineNode() const { return m_outline.node.get(); }
    int32_t GetOutlineMeshBuildCount() const { return m_outline.meshBuilds; }
    int32_t GetOutlineNodeCount() const { return m_outline.nodeCount; }
    // The model's own child "outline".
    void ShowOutlineMarker(bool on);

    // The model's node (its subtree follows it).
    void SetVisible(bool visible);
    bool IsVisible() const;
    void setConstructionVisible(bool visible) { SetVisible(visible); }
    bool IsConstructionVisible() const { return IsVisible(); }

    // "darknessParameter" on every material of `node`'s subtree that has
    // it; a negative value is 1 (no darkness). While darkness is set the
    // technique snapshot is not retaken.
    void SetDarkness(tessel::scene::ISceneNode* node, float value);
    void SetDarkness(float value) { SetDarkness(m_SceneNode.get(), value); }
    // Darkness 1 on the subtree, and darkness no longer set.
    void ResetDarkness(tessel::scene::ISceneNode* node);
    void ClearDarkness() { ResetDarkness(m_SceneNode.get()); }
    bool IsDarknessSet() const { return m_darknessSet; }
    float GetDarkness() const { return m_darkness; }

    // A temporary effect of the tycoon states: its mode (while 1 the
    // technique snapshot is not retaken) and its two values.
    int32_t GetEffectMode() const { return m_effectMode; }
    void SetEffectMode(int32_t mode) { m_effectMode = mode; }
    float GetEffectFactor(int32_t index) const { return m_effectFactors[index & 1]; }
    void SetEffectFactors(float first, float second)
    {
        m_effectFactors[0] = first;
        m_effectFactors[1] = second;
    }

    // The snapshot of every material's base technique of the model, and its
    // restoration (which also ends a temporary effect and the darkness).
    void SaveMaterialTechniques();
    void RestoreMaterialTechniques();
    const std::vector<uint8_t>& GetSavedTechniques() const { return m_savedTechniques; }
    // Ends a temporary effect: the saved techniques come back when one runs.
    void RestoreMaterialEffect();
    // Sets the lightmap channel of the current rotation on the materials and
    // shows the model's matching lightmap node.
    void ApplyLightmapChannel();
    // The "Lightmap_Direction" value: which channel of the baked lightmap
    // (r, g, b, a) matches the current rotation.
    const float* GetLightmapMask() const { return m_lightmapMask; }
    // ---- end looks ----

    // The town vehicle visiting the building; not owned.
    TownNPCCar* GetVisitor() const { return m_visitor; }
    void SetVisitor(TownNPCCar* visitor) { m_visitor = visitor; }

protected:
    // The model: the template name + ".bdae"; none without a scene manager
    // or without the file.
    void LoadModel(tessel::scene::CSceneManager* sceneManager);
    void SetFootprint(const Footprint& footprint) { m_footprint = footprint; }
    // For objects built with the default constructor that name themselves.
    void SetTemplateName(std::string name) { m_templateName = std::move(name); }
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
    bool m_hasNeighbours = false;
    TownNPCCar* m_visitor = nullptr;
    int32_t m_level = 0;
    int64_t m_upgradeStart = 0;
    int64_t m_productionStart = 0;

    // ---- Looks ----
    // The outline band's geometry and render objects. The mesh is built only
    // when the geometry changed since; the node is made when the band is
    // shown. Going, it takes a shown band off the map.
    struct OutlineBand {
        OutlineBand();
        ~OutlineBand();
        OutlineBand(const OutlineBand&) = delete;
        OutlineBand& operator=(const OutlineBand&) = delete;

        std::vector<OutlineVertex> vertices;
        std::vector<uint16_t> indices;
        boost::intrusive_ptr<tessel::video::CMaterial> material;
        boost::intrusive_ptr<tessel::scene::CMesh> mesh;
        boost::intrusive_ptr<tessel::scene::ISceneNode> node;
        int32_t vertexCount = 0;
        int32_t indexCount = 0;
        int32_t nodeCount = 0;
        int32_t meshBuilds = 0;
        bool dirty = false;
    };
    void FillOutlineGeometry();
    void BuildOutlineGeometry();
    void CreateOutlineNode(bool rebuild);
    void RemoveOutlineNode();

    float m_effectFactors[2] = {1.0f, 1.0f};
    bool m_darknessSet = false;
    float m_darkness = 1.0f;
    std::vector<uint8_t> m_savedTechniques;
    int32_t m_effectMode = 0;
    float m_lightmapMask[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    OutlineBand m_outline;
    bool m_outlineShown = false;
    bool m_highlighted = false;
    // ---- end looks ----
};
