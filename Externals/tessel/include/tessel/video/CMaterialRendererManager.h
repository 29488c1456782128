#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/IMaterialRendererFactory.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/STechniqueMapRules.h"

namespace tessel::video {

class CMaterial;
class CMaterialRenderer;
class IDefaultEffectDatabase;
class IShaderProgram;
class IVideoDriver;

// The driver's registry of material renderers and the only place renderers
// are built. Renderers are registered under a 16-bit id and their name; each
// entry also keeps the renderer's shared material, the driver's working copy
// and its default-effect index. Unused renderers, shared materials and
// copies go at the end of every frame.
//
// Renderers may be finished and looked up by name from several threads: the
// collection's name lookup walks buckets that an add may rehash, so every
// name lookup and add runs under the manager's registry lock.
class CMaterialRendererManager : private core::CNamedObjectCollection {
public:
    static constexpr u16 INVALID_ID = core::CNamedObjectCollection::INVALID_ID;
    static constexpr u32 DEFAULT_EFFECT_COUNT = 17;
    // Names are made at most this long by the suffix rule.
    static constexpr u32 NAME_LIMIT = 1015;
    // Technique indices are bytes with 255 for none, and materials keep one
    // dirty bit per technique below 128.
    static constexpr u32 MAX_TECHNIQUES = 128;
    static constexpr u8 MAX_MODIFIERS = 7;

    struct SCreationState;
    // A finished technique of a creation; valid until the creation ends.
    struct STechniqueDefinition;
    // A parameter declared during a creation.
    struct SParameter;

    // The handle of a renderer under construction; destroying or resetting
    // it abandons the creation. Confined to the thread that began it.
    class SCreationContext {
    public:
        SCreationContext();
        ~SCreationContext();
        SCreationContext(const SCreationContext&) = delete;
        SCreationContext& operator=(const SCreationContext&) = delete;

        bool isOpen() const { return m_state != nullptr; }
        void reset();

        bool beginTechnique(const char* name, bool exact);
        // `extra` is accepted for creators that pass their pass record; it
        // is not read. A null program appends the pink pass and answers false.
        bool beginPass(IShaderProgram* program, const SRenderState& state, const void* extra = nullptr);
        const STechniqueDefinition* endTechnique(bool autoBind, u32 lightLimit);
        const STechniqueDefinition* findTechnique(const char* name) const;

        SParameter* addParameter(const char* name, u8 semantic, u8 valueType, u16 arraySize);
        SParameter* findParameter(const char* name) const;
        bool bindParameter(SParameter* parameter, u8 semantic, const STechniqueDefinition* technique, u32 pass,
                           const char* programParameter, u32 stage);
        bool bindGlobalParameter(u16 globalId, u8 semantic, const STechniqueDefinition* technique, u32 pass,
                                 const char* programParameter, u32 stage);
        bool bindGlobalParameter(const char* globalName, u8 semantic, const STechniqueDefinition* technique, u32 pass,
                                 const char* programParameter, u32 stage, bool create);

        // The name of the open creation; null when none is open.
        const char* getRendererName() const;

    private:
        friend class CMaterialRendererManager;
        std::unique_ptr<SCreationState> m_state;
    };

    CMaterialRendererManager();
    ~CMaterialRendererManager() override;
    CMaterialRendererManager(const CMaterialRendererManager&) = delete;
    CMaterialRendererManager& operator=(const CMaterialRendererManager&) = delete;

    // ---- Registry ----
    // Null when no renderer has the name.
    boost::intrusive_ptr<CMaterialRenderer> getRenderer(const char* name) const;
    // Null for a free or out-of-range id.
    boost::intrusive_ptr<CMaterialRenderer> getRenderer(u16 id) const;
    u16 getRendererId(const char* name) const;
    u32 getRendererCount() const { return getEntryCount(); }
    // The renderer's id; INVALID_ID when every id is taken.
    u16 addRenderer(const char* name, CMaterialRenderer* renderer, bool ownsName);
    // Refused (false) for a free id and, unless forced, while anyone besides
    // the registry holds the renderer.
    bool removeRenderer(u16 id, bool force);
    u32 removeUnusedRenderers(bool force);

    boost::intrusive_ptr<CMaterial> getSharedMaterial(u16 id, bool reset);
    // The driver's working copy of the material's renderer, now holding the
    // material's values.
    boost::intrusive_ptr<CMaterial>& getMaterialCopy(const CMaterial& material);
    void releaseSharedMaterial(u16 id);

    // The end-of-frame sweeps, in the order the driver calls them.
    void releaseUnusedSharedMaterials();
    void releaseMaterialCopies();

    // `base`, or `base` with the shortest free suffix A .. Z, AA .. AZ, BAA
    // ...; empty when none fits in `limit` characters.
    std::string makeUniqueRendererName(const char* base, u32 limit) const;
    // `prefix`, "_" and 10 random characters; never a registered name.
    std::string generateRendererName(const char* prefix) const;

    // ---- Creation ----
    // Opens a creation in `context` and answers null, or answers the
    // registered renderer of an exact name and opens nothing.
    boost::intrusive_ptr<CMaterialRenderer> beginMaterialRenderer(IVideoDriver* driver, const char* name,
                                                                  IMaterialRendererFactory* factory, bool exactName,
                                                                  SCreationContext& context);
    // The registered renderer; when another creation registered the name
    // meanwhile, that one. Null with a technique still open (the creation
    // stays open) or without a creation.
    boost::intrusive_ptr<CMaterialRenderer> endMaterialRenderer(SCreationContext& context);

    // The fallback program's sources, for shader managers that build it.
    static const char* getPinkVertexSource();
    static const char* getPinkFragmentSource();
    // The fallback program that draws pink; built once per driver.
    boost::intrusive_ptr<IShaderProgram> createPinkBadShader(IVideoDriver* driver);
    // A renderer of one technique "invalid" whose one pass is pink; the
    // registered renderer of that name when there is one.
    boost::intrusive_ptr<CMaterialRenderer> createInvalidRenderer(IVideoDriver* driver, const char* name);

    // ---- Default effects ----
    // How the default effects' database is opened; the effect file's reader
    // comes later, so until then the owner supplies the database.
    using DefaultEffectDatabaseOpener =
        std::function<std::unique_ptr<IDefaultEffectDatabase>(const char* fileName, IMaterialRendererFactory*)>;
    void setDefaultEffectDatabaseOpener(DefaultEffectDatabaseOpener opener) { m_openDatabase = std::move(opener); }
    static const char* getDefaultEffectName(u32 index);
    // Loads every missing default effect on the first request for any.
    boost::intrusive_ptr<CMaterialRenderer> getDefaultRenderer(IVideoDriver* driver, u32 index,
                                                               IMaterialRendererFactory* factory);
    u16 getDefaultRendererId(u32 index) const
    {
        return index < DEFAULT_EFFECT_COUNT ? m_defaultEffectRenderers[index] : INVALID_ID;
    }
    boost::intrusive_ptr<CMaterial> createDefaultMaterial(IVideoDriver* driver, u32 index,
                                                          IMaterialRendererFactory* factory, const char* name);
    boost::intrusive_ptr<CMaterial> getDefaultSharedMaterial(IVideoDriver* driver, u32 index, bool reset);
    // A new material of the default effect's first technique with the
    // technique modifiers of `flag` that the renderer has (the others are
    // dropped). The effect's renderer id is remembered only while the
    // effect's slot still holds it: once the sweep removed that renderer,
    // its id may belong to another.
    boost::intrusive_ptr<CMaterial> createMaterialInstance(IVideoDriver* driver, u32 index, u8 flag);

    // ---- Derived renderers ----
    // A renderer of the first pass of `source`'s listed techniques, with just
    // the parameters those passes use. With `modifierMask` 0 the indices are
    // technique indices, copied without modifiers; otherwise they are base
    // techniques, copied with every variant whose modifiers lie in the mask.
    // Named `name` exactly, or after the source when null.
    boost::intrusive_ptr<CMaterialRenderer> createRendererFromTechniques(CMaterialRenderer* source,
                                                                         const u8* techniques, u32 count,
                                                                         const char* name, u8 modifierMask);

    // ---- Technique maps ----
    u32 getTechniqueMapCount() const { return m_techniqueMapCount; }
    // Null for an index past the maps.
    const char* getTechniqueMapName(u32 index) const
    {
        return m_techniqueMapRules && index < m_techniqueMapRules->mapNames.size()
                   ? m_techniqueMapRules->mapNames[index].c_str()
                   : nullptr;
    }
    u32 getGroupCount() const { return m_groupCount; }

    // Technique maps: for a renderer, a byte table giving for every (map k,
    // material group g, base technique b) the base technique to draw
    // instead, at ((groups x k) + g) x base technique count + b. Until the
    // rules that make them exist, they are set directly by renderer id.
    void setTechniqueMapLayout(u32 mapCount, u32 groupCount);
    void setTechniqueMap(u16 rendererId, std::vector<u8> table);
    // The technique drawn for `technique` of a material of `group` under
    // map `mapIndex`: the base remapped, the modifier bits kept. Unchanged
    // when the renderer has no table or the table has no such entry.
    u8 getMappedTechnique(const CMaterialRenderer& renderer, s32 mapIndex, u8 group, u8 technique) const;

    // Rules that build the map of every renderer registered from now on;
    // they set the map layout to their map and group counts.
    void setTechniqueMapRules(STechniqueMapRules rules);
    void clearTechniqueMapRules();
    // Builds the renderer's map from the rules; a renderer of one base
    // technique never gets one, nor one no rule changes.
    void buildTechniqueMap(const CMaterialRenderer& renderer);
    // The renderer's new map: every (map, group) row a copy of `row`.
    std::vector<u8>& allocateTechniqueMap(const CMaterialRenderer& renderer, const std::vector<u8>& row);
    // Empty when the renderer has none.
    const std::vector<u8>& getTechniqueMap(u16 rendererId) const;

private:
    struct SRendererEntry;

    SRendererEntry* findEntry(u16 id) const;
    // The renderer registered under the renderer's name: this one, now
    // holding its id, or one registered first; null when no id is free.
    boost::intrusive_ptr<CMaterialRenderer> registerRenderer(const boost::intrusive_ptr<CMaterialRenderer>& renderer);
    void clearDefaultEffectSlot(u16 id);

    mutable std::mutex m_registryLock;
    u16 m_defaultEffectRenderers[DEFAULT_EFFECT_COUNT];
    // The ids createMaterialInstance looked up, by effect.
    u16 m_instanceRendererIds[DEFAULT_EFFECT_COUNT];
    DefaultEffectDatabaseOpener m_openDatabase;
    // The last attempt to open the default effects failed (and was logged).
    bool m_defaultEffectsOpenFailed = false;
    boost::intrusive_ptr<IShaderProgram> m_pinkProgram;
    u32 m_techniqueMapCount = 0;
    u32 m_groupCount = 0;
    std::unique_ptr<STechniqueMapRules> m_techniqueMapRules;
    // By renderer id; empty for none.
    std::vector<std::vector<u8>> m_techniqueMaps;
};

// `count` characters of "0-9A-Za-z" from the C library's generator.
std::string makeRandomString(u32 count);

}  // namespace tessel::video
