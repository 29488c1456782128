/*
 * Keeps renderers registered by name and id, together with the materials, default effects and
 * technique maps that hang on them. Registration stores the id in the renderer, and that id then
 * finds its entry, indexes m_techniqueMaps and fills the default effect slots. Default effects are
 * loaded from a database on first need. Technique maps are built from rules by buildTechniqueMap
 * and read by getMappedTechnique, which swaps the base technique and keeps the modifier bits. Name
 * lookup, registration and removal run under m_registryLock, while the shared material and
 * technique map methods take no lock of their own.
 */
#include "tessel/video/CMaterialRendererManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "MakeUniqueName.h"
#include "tessel/core/StringFunctions.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IDefaultEffectDatabase.h"

namespace tessel::video {

namespace {

// One past the last effect index, so it can't collide with a real one.
constexpr u16 kNoDefaultEffect = CMaterialRendererManager::DEFAULT_EFFECT_COUNT;

// The position here is the effect index used by m_defaultEffectRenderers and
// m_instanceRendererIds, and the text is the key looked up in the database. Reordering changes
// which effect an index means.
constexpr const char* kDefaultEffectNames[CMaterialRendererManager::DEFAULT_EFFECT_COUNT] = {
    "Unlit Non Textured",
    "Unlit Non Textured Blend",
    "Unlit Non Textured Blend Material Color",
    "Unlit Non Textured No Depth",
    "Unlit Non Textured Blend No Depth",
    "Unlit Textured",
    "Unlit Textured Blend",
    "Unlit Textured Blend No Depth",
    "Unlit Textured Additive Blend No Depth No Culling",
    "Unlit Textured Blend Texture Alpha No Culling",
    "Unlit Textured Blend Texture Alpha No Culling No Depth",
    "Unlit Textured No Depth",
    "Unlit Textured On Far",
    "Unlit Cube Map On Far",
    "Unlit Textured Blend Color Filter",
    "Unlit Multi Textured Blend",
    "Force Commit Texture",
};

// Holds 62 characters; the modulus in makeRandomString has to match this length.
constexpr char kRandomAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

// The renderer pointer is a counted reference, so a registered renderer lives at least as long as
// its entry.
struct CMaterialRendererManager::SRendererEntry : core::CNamedObjectCollection::SEntry {
    SRendererEntry(CMaterialRendererManager* owner, const char* entryName, bool ownsEntryName,
                   CMaterialRenderer* entryRenderer)
        : SEntry(entryName, ownsEntryName), manager(owner), renderer(entryRenderer)
    {
    }

    // The one reference is the entry's own. A shared material adds another, as
    // releaseSharedMaterial counts it, so a renderer that has one doesn't pass this test.
    bool isHeldOnlyByCollection() const override { return renderer->getReferenceCount() == 1; }
    void onRemoved() override { manager->clearDefaultEffectSlot(id); }

    CMaterialRendererManager* manager;
    boost::intrusive_ptr<CMaterial> sharedMaterial;
    boost::intrusive_ptr<CMaterial> materialCopy;
    u16 defaultEffect = kNoDefaultEffect;
    boost::intrusive_ptr<CMaterialRenderer> renderer;
};

// Characters come from std::rand, so the sequence repeats between runs unless the program seeds
// it. A caller that needs a unique string must check it, as generateRendererName does.
std::string makeRandomString(u32 count)
{
    std::string text(count, '0');
    for (char& c : text) {
        c = kRandomAlphabet[std::rand() % 62];
    }
    return text;
}

CMaterialRendererManager::CMaterialRendererManager() : core::CNamedObjectCollection(32)
{
    // INVALID_ID marks an effect as not loaded, which is what makes getDefaultRenderer open the
    // database.
    for (u32 i = 0; i < DEFAULT_EFFECT_COUNT; ++i) {
        m_defaultEffectRenderers[i] = INVALID_ID;
        m_instanceRendererIds[i] = INVALID_ID;
    }
}

CMaterialRendererManager::~CMaterialRendererManager()
{
    // Renderers that outlive the driver must not reach back into it.
    for (u16 id : getIdsInBucketOrder()) {
        if (SRendererEntry* entry = findEntry(id)) {
            entry->renderer->setVideoDriver(nullptr);
            // A shared material holds its renderer, so both materials go before the entries do;
            // otherwise they would keep the renderer referenced.
            entry->sharedMaterial = nullptr;
            entry->materialCopy = nullptr;
        }
    }
    // Emptied here rather than left to the base destructor: onRemoved reaches m_techniqueMaps and
    // the effect slots, which no longer exist by then.
    clear();
}

// Takes no lock, so that methods already holding m_registryLock can call it. The cast relies on
// the collection holding nothing but SRendererEntry objects, which is what addRenderer and
// registerRenderer put in.
CMaterialRendererManager::SRendererEntry* CMaterialRendererManager::findEntry(u16 id) const
{
    return static_cast<SRendererEntry*>(getEntry(id));
}

boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::getRenderer(const char* name) const
{
    if (name == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_registryLock);
    const SRendererEntry* entry = findEntry(getId(name));
    // The counted pointer is made while the lock is still held, so a concurrent removeRenderer
    // can't drop the last reference between the lookup and the return.
    return entry != nullptr ? entry->renderer : nullptr;
}

boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::getRenderer(u16 id) const
{
    std::lock_guard<std::mutex> lock(m_registryLock);
    const SRendererEntry* entry = findEntry(id);
    return entry != nullptr ? entry->renderer : nullptr;
}

u16 CMaterialRendererManager::getRendererId(const char* name) const
{
    if (name == nullptr) {
        return INVALID_ID;
    }
    std::lock_guard<std::mutex> lock(m_registryLock);
    return getId(name);
}

// The name is passed separately and may differ from the renderer's own; ownsName tells the entry
// whether the string is its to manage.
u16 CMaterialRendererManager::addRenderer(const char* name, CMaterialRenderer* renderer, bool ownsName)
{
    if (renderer == nullptr || name == nullptr) {
        return INVALID_ID;
    }
    auto* entry = new SRendererEntry(this, name, ownsName, renderer);
    if (entry == nullptr) {
        return INVALID_ID;
    }
    std::lock_guard<std::mutex> lock(m_registryLock);
    const u16 id = add(entry);
    if (id != INVALID_ID) {
        renderer->setId(id);
    }
    return id;
}

// Callers must go on with the returned pointer, which may be a different renderer from the one
// passed in. It is null when the collection refuses the entry.
boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::registerRenderer(
    const boost::intrusive_ptr<CMaterialRenderer>& renderer)
{
    // Another creation of the same name may have finished meanwhile: the
    // first registered renderer wins.
    std::lock_guard<std::mutex> lock(m_registryLock);
    if (SRendererEntry* existing = findEntry(getId(renderer->getName()))) {
        return existing->renderer;
    }
    // The entry borrows the renderer's own name string, hence false for ownership; its reference
    // to the renderer keeps that string alive.
    auto* entry = new SRendererEntry(this, renderer->getName(), false, renderer.get());
    const u16 id = entry != nullptr ? add(entry) : INVALID_ID;
    if (id == INVALID_ID) {
        return nullptr;
    }
    renderer->setId(id);
    return renderer;
}

// Runs from onRemoved while removeRenderer holds m_registryLock. It must not lock that mutex
// itself, because a std::mutex can't be taken twice by one thread.
void CMaterialRendererManager::clearDefaultEffectSlot(u16 id)
{
    if (id < m_techniqueMaps.size()) {
        // An emptied table makes getMappedTechnique return its input, so a later renderer given
        // the same id doesn't inherit this mapping.
        m_techniqueMaps[id].clear();
    }
    for (u16& slot : m_defaultEffectRenderers) {
        if (slot == id) {
            slot = INVALID_ID;
        }
    }
}

bool CMaterialRendererManager::removeRenderer(u16 id, bool force)
{
    // Removal rehashes nothing but unlinks from a bucket that a concurrent
    // name lookup may be walking.
    std::lock_guard<std::mutex> lock(m_registryLock);
    return remove(id, force);
}

u32 CMaterialRendererManager::removeUnusedRenderers(bool force)
{
    u32 removed = 0;
    // The ids are collected before the first removal, so the loop doesn't walk buckets that it is
    // changing. The lock is taken anew for each id, not held for the whole sweep.
    for (u16 id : getIdsInBucketOrder()) {
        removed += removeRenderer(id, force) ? 1 : 0;
    }
    return removed;
}

// Callers get the same material for the same id, so a reset also changes it for everyone who still
// holds it. A material allocated by this call skips the reset.
boost::intrusive_ptr<CMaterial> CMaterialRendererManager::getSharedMaterial(u16 id, bool reset)
{
    SRendererEntry* entry = findEntry(id);
    if (entry == nullptr) {
        return nullptr;
    }
    if (!entry->sharedMaterial) {
        entry->sharedMaterial = CMaterial::allocate(entry->renderer.get(), nullptr, 0);
    } else if (reset) {
        entry->sharedMaterial->resetToDefaults();
    }
    return entry->sharedMaterial;
}

// Returns a reference to the entry's own pointer. There is one copy per renderer, so the next call
// with a material of the same renderer overwrites the contents.
boost::intrusive_ptr<CMaterial>& CMaterialRendererManager::getMaterialCopy(const CMaterial& material)
{
    static boost::intrusive_ptr<CMaterial> none;
    const CMaterialRenderer* renderer = material.getMaterialRenderer();
    SRendererEntry* entry = renderer != nullptr ? findEntry(renderer->getId()) : nullptr;
    if (entry == nullptr) {
        // The caller receives a mutable reference and may have stored something in it, so it is
        // emptied again before being handed out.
        none = nullptr;
        return none;
    }
    if (!entry->materialCopy) {
        entry->materialCopy = material.clone(nullptr);
    } else {
        // Later calls reuse the allocated copy instead of cloning again.
        entry->materialCopy->copyFrom(material);
    }
    return entry->materialCopy;
}

void CMaterialRendererManager::releaseSharedMaterial(u16 id)
{
    SRendererEntry* entry = findEntry(id);
    if (entry == nullptr || !entry->sharedMaterial) {
        return;
    }
    // The registry and the shared material: nobody else uses either.
    if (entry->renderer->getReferenceCount() == 2 && entry->sharedMaterial->getReferenceCount() == 1) {
        entry->sharedMaterial = nullptr;
    }
}

void CMaterialRendererManager::releaseUnusedSharedMaterials()
{
    for (u16 id : getIdsInBucketOrder()) {
        releaseSharedMaterial(id);
    }
}

void CMaterialRendererManager::releaseMaterialCopies()
{
    for (u16 id : getIdsInBucketOrder()) {
        SRendererEntry* entry = findEntry(id);
        // A count of 1 is the entry's own pointer; a copy still held elsewhere is left in place.
        if (entry != nullptr && entry->materialCopy && entry->materialCopy->getReferenceCount() == 1) {
            entry->materialCopy = nullptr;
        }
    }
}

std::string CMaterialRendererManager::makeUniqueRendererName(const char* base, u32 limit) const
{
    std::lock_guard<std::mutex> lock(m_registryLock);
    // Calls getId directly because getRendererId would lock m_registryLock a second time. The name
    // isn't reserved: once the lock is released, another thread may register it.
    return makeUniqueName(base, limit, [this](const char* name) { return getId(name) != INVALID_ID; });
}

// Tries random suffixes until one is unregistered. Prefix "Foo" gives "Foo_" and ten characters; a
// null prefix gives a name that starts with the underscore.
std::string CMaterialRendererManager::generateRendererName(const char* prefix) const
{
    std::lock_guard<std::mutex> lock(m_registryLock);
    for (;;) {
        std::string name = std::string(prefix != nullptr ? prefix : "") + "_" + makeRandomString(10);
        if (getId(name.c_str()) == INVALID_ID) {
            return name;
        }
    }
}

// ---- Default effects ----

const char* CMaterialRendererManager::getDefaultEffectName(u32 index)
{
    return index < DEFAULT_EFFECT_COUNT ? kDefaultEffectNames[index] : nullptr;
}

// Loads on demand and then answers from the slot table. One effect failing to load doesn't stop
// the others, so the result can be null even though the database opened.
boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::getDefaultRenderer(IVideoDriver* driver, u32 index,
                                                                                     IMaterialRendererFactory* factory)
{
    if (index >= DEFAULT_EFFECT_COUNT) {
        os::Printer::logf(ELL_ERROR, "default effect index %u out of range", index);
        return nullptr;
    }
    // Any missing effect, not only the one asked for, is loaded again: the
    // database is opened once for all of them.
    bool missing = false;
    for (u16 slot : m_defaultEffectRenderers) {
        missing = missing || slot == INVALID_ID;
    }
    if (missing) {
        // Without an m_openDatabase callback the database stays null and is handled like a failed
        // open.
        std::unique_ptr<IDefaultEffectDatabase> database =
            m_openDatabase ? m_openDatabase("./DefaultEffects.bdae", factory) : nullptr;
        if (!database) {
            // Every bind of a forced texture asks again; one line says it.
            if (!m_defaultEffectsOpenFailed) {
                os::Printer::logf(ELL_ERROR, "could not open the default effects \"%s\"", "./DefaultEffects.bdae");
            }
            // Set on failure and cleared by the next successful open, so a later new failure is
            // logged again.
            m_defaultEffectsOpenFailed = true;
            return nullptr;
        }
        m_defaultEffectsOpenFailed = false;
        for (u32 i = 0; i < DEFAULT_EFFECT_COUNT; ++i) {
            if (m_defaultEffectRenderers[i] != INVALID_ID) {
                continue;
            }
            boost::intrusive_ptr<CMaterialRenderer> renderer =
                database->getMaterialRenderer(driver, kDefaultEffectNames[i]);
            // The database has to return a renderer registered in this manager: the slot stores an
            // id, and an id without an entry here couldn't be resolved later. Skipped slots stay
            // INVALID_ID and are tried again on the next call.
            SRendererEntry* entry = renderer ? findEntry(renderer->getId()) : nullptr;
            if (entry == nullptr) {
                os::Printer::logf(ELL_ERROR, "default effect \"%s\" has no registered renderer",
                                  kDefaultEffectNames[i]);
                continue;
            }
            m_defaultEffectRenderers[i] = renderer->getId();
            entry->defaultEffect = static_cast<u16>(i);
        }
    }
    return getRenderer(m_defaultEffectRenderers[index]);
}

boost::intrusive_ptr<CMaterial> CMaterialRendererManager::createDefaultMaterial(IVideoDriver* driver, u32 index,
                                                                                IMaterialRendererFactory* factory,
                                                                                const char* name)
{
    boost::intrusive_ptr<CMaterialRenderer> renderer = getDefaultRenderer(driver, index, factory);
    return renderer ? CMaterial::allocate(renderer.get(), name, 0) : nullptr;
}

boost::intrusive_ptr<CMaterial> CMaterialRendererManager::getDefaultSharedMaterial(IVideoDriver* driver, u32 index,
                                                                                   bool reset)
{
    if (index >= DEFAULT_EFFECT_COUNT) {
        return nullptr;
    }
    // The load fills the slot as a side effect, which is why the slot is read again below rather
    // than kept in a local from before the call.
    if (m_defaultEffectRenderers[index] == INVALID_ID && !getDefaultRenderer(driver, index, nullptr)) {
        return nullptr;
    }
    return getSharedMaterial(m_defaultEffectRenderers[index], reset);
}

boost::intrusive_ptr<CMaterial> CMaterialRendererManager::createMaterialInstance(IVideoDriver* driver, u32 index,
                                                                                 u8 flag)
{
    if (index >= DEFAULT_EFFECT_COUNT) {
        return nullptr;
    }
    u16& remembered = m_instanceRendererIds[index];
    // Clearing a slot on removal doesn't touch m_instanceRendererIds, so the remembered id is
    // compared with the slot. After a removal or a reload under another id they differ, and the id
    // is fetched again.
    if (remembered == INVALID_ID || m_defaultEffectRenderers[index] != remembered) {
        boost::intrusive_ptr<CMaterialRenderer> renderer = getDefaultRenderer(driver, index, nullptr);
        remembered = renderer ? renderer->getId() : INVALID_ID;
    }
    boost::intrusive_ptr<CMaterialRenderer> renderer = getRenderer(remembered);
    if (!renderer) {
        return nullptr;
    }
    // The flag holds technique modifiers over the effect's first technique;
    // bits the renderer has no modifier for are dropped, so that the
    // material never names a technique past the renderer's table.
    CMaterial::STechniqueState state;
    // With two modifier bits, a flag of 13 becomes 13 & 3 = 1: base technique 0 with its first
    // modifier.
    state.technique = static_cast<u8>(flag & ((1u << renderer->getModifierBitCount()) - 1u));
    return CMaterial::allocateFrom(renderer.get(), nullptr, state, renderer->getDefaultValues(), nullptr);
}

// ---- Technique maps ----

void CMaterialRendererManager::setTechniqueMapLayout(u32 mapCount, u32 groupCount)
{
    // These counts fix the row layout of the tables. Tables already stored are not rearranged, so
    // the layout must be set before any are built.
    m_techniqueMapCount = mapCount;
    m_groupCount = groupCount;
}

void CMaterialRendererManager::setTechniqueMap(u16 rendererId, std::vector<u8> table)
{
    // The id is used as a vector index below, so the invalid marker must not get that far.
    if (rendererId == INVALID_ID) {
        return;
    }
    if (m_techniqueMaps.size() <= rendererId) {
        // Ids skipped by the growth get empty tables, which mean no mapping. Growing can move the
        // inner vectors and so invalidates references obtained from getTechniqueMap earlier.
        m_techniqueMaps.resize(static_cast<std::size_t>(rendererId) + 1);
    }
    m_techniqueMaps[rendererId] = std::move(table);
}

u8 CMaterialRendererManager::getMappedTechnique(const CMaterialRenderer& renderer, s32 mapIndex, u8 group,
                                                u8 technique) const
{
    const u16 id = renderer.getId();
    // A negative map index, an id beyond the tables or an empty table means no mapping, and the
    // technique comes back unchanged.
    if (mapIndex < 0 || id >= m_techniqueMaps.size() || m_techniqueMaps[id].empty()) {
        return technique;
    }
    const u32 modifiers = renderer.getModifierBitCount();
    const std::size_t bases = renderer.getBaseTechniqueCount();
    // Tables are ordered by map, then group, then base technique. With 4 groups, 3 bases and 1
    // modifier bit, map 1, group 2 and technique 5 (base 2, modifier 1) give (4 * 1 + 2) * 3 + 2 =
    // 20.
    const std::size_t entry = (static_cast<std::size_t>(m_groupCount) * static_cast<u32>(mapIndex) + group) * bases +
                              (technique >> modifiers);
    const std::vector<u8>& table = m_techniqueMaps[id];
    if (entry >= table.size()) {
        return technique;
    }
    const u32 modifierBits = technique & ((1u << modifiers) - 1u);
    // If that entry holds base 0, technique 5 becomes (0 << 1) | 1 = 1: the base changes and the
    // modifier survives.
    return static_cast<u8>((static_cast<u32>(table[entry]) << modifiers) | modifierBits);
}

void CMaterialRendererManager::setTechniqueMapRules(STechniqueMapRules rules)
{
    // The sizes must be read before the move on the next line, which takes the name lists out of
    // rules.
    setTechniqueMapLayout(static_cast<u32>(rules.mapNames.size()), static_cast<u32>(rules.groupNames.size()));
    m_techniqueMapRules = std::make_unique<STechniqueMapRules>(std::move(rules));
}

void CMaterialRendererManager::clearTechniqueMapRules()
{
    m_techniqueMapRules.reset();
    setTechniqueMapLayout(0, 0);
}

const std::vector<u8>& CMaterialRendererManager::getTechniqueMap(u16 rendererId) const
{
    // A static empty table gives callers a reference that stays valid when the id has no slot.
    static const std::vector<u8> none;
    return rendererId < m_techniqueMaps.size() ? m_techniqueMaps[rendererId] : none;
}

// Repeats the row for each pair of map and group: 2 maps, 3 groups and 4 bases make 6 rows, 24
// bytes. The renderer needs a valid id, since setTechniqueMap ignores INVALID_ID and the return
// line indexes by it.
std::vector<u8>& CMaterialRendererManager::allocateTechniqueMap(const CMaterialRenderer& renderer,
                                                                const std::vector<u8>& row)
{
    std::vector<u8> table;
    const std::size_t rows = static_cast<std::size_t>(m_techniqueMapCount) * m_groupCount;
    table.reserve(rows * row.size());
    for (std::size_t r = 0; r < rows; ++r) {
        table.insert(table.end(), row.begin(), row.end());
    }
    setTechniqueMap(renderer.getId(), std::move(table));
    return m_techniqueMaps[renderer.getId()];
}

// Applies the matching rules in order. Each block that changes something writes whole rows, so
// where two blocks cover the same map and group the later one replaces the earlier instead of
// merging with it.
void CMaterialRendererManager::buildTechniqueMap(const CMaterialRenderer& renderer)
{
    const u32 bases = renderer.getBaseTechniqueCount();
    // With a single base technique there is nothing to redirect to.
    if (!m_techniqueMapRules || bases <= 1 || renderer.getId() == INVALID_ID) {
        return;
    }
    const u32 n = renderer.getModifierBitCount();
    std::vector<u8> identity(bases);
    for (u32 b = 0; b < bases; ++b) {
        identity[b] = static_cast<u8>(b);
    }
    for (const STechniqueMapRules::SRule& rule : m_techniqueMapRules->rules) {
        if (!core::matchesPattern(rule.rendererPattern.c_str(), renderer.getName())) {
            continue;
        }
        for (const STechniqueMapRules::SEntry& entry : rule.entries) {
            for (const STechniqueMapRules::SGroupBlock& block : entry.groupBlocks) {
                std::vector<u8> row = identity;
                bool changed = false;
                for (const auto& [pattern, target] : block.pairs) {
                    const u8 to = target.c_str() != nullptr ? renderer.getBaseTechniqueID(target.c_str()) : 0xFF;
                    // 0xFF stands for a target that is missing or unknown to this renderer; the
                    // pair is skipped and the others still apply.
                    if (to == 0xFF) {
                        continue;
                    }
                    for (u32 b = 0; b < bases; ++b) {
                        // The variant without modifiers, b << n, supplies the name for its base:
                        // with n = 2, base 3 is looked up as technique 12.
                        const CMaterialRenderer::STechniqueEntry* technique =
                            renderer.getTechnique(static_cast<u8>(b << n));
                        if (pattern.c_str() == nullptr ||
                            (technique != nullptr && core::matchesPattern(pattern.c_str(), technique->text))) {
                            // Patterns are tested against the base's own name, not against what an
                            // earlier pair mapped it to, so pairs don't chain. When several match,
                            // the last one wins.
                            row[b] = to;
                            changed = true;
                        }
                    }
                }
                // Leaves the table unallocated when no pair applied, so such a renderer keeps the
                // cheap early return in getMappedTechnique.
                if (!changed) {
                    continue;
                }
                // A new table starts with identity rows, so maps and groups that no block covers
                // keep their techniques.
                std::vector<u8>* table = getTechniqueMap(renderer.getId()).empty()
                                             ? &allocateTechniqueMap(renderer, identity)
                                             : &m_techniqueMaps[renderer.getId()];
                // An empty list stands for all indices below the limit; listed indices at or
                // beyond it are ignored, which keeps the copy below inside the layout.
                auto each = [](const std::vector<u16>& listed, u32 all, auto&& visit) {
                    if (listed.empty()) {
                        for (u32 i = 0; i < all; ++i) {
                            visit(i);
                        }
                        return;
                    }
                    for (u16 i : listed) {
                        if (i < all) {
                            visit(i);
                        }
                    }
                };
                each(entry.maps, m_techniqueMapCount, [&](u32 map) {
                    each(block.groups, m_groupCount, [&](u32 group) {
                        // Uses the same order as getMappedTechnique: map 1, group 2 with 4 groups
                        // and 3 bases starts at 18 and covers entries 18 to 20.
                        std::copy(row.begin(), row.end(),
                                  table->begin() + static_cast<std::ptrdiff_t>((map * m_groupCount + group) * bases));
                    });
                });
            }
        }
    }
}

}  // namespace tessel::video
