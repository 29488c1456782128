#include "tessel/scene/RenderListOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/SRenderPass.h"

namespace tessel::scene {

namespace {

// The two keys that group materials by their driver state: the renderer's
// technique key (program, render-state hash) and the material's parameter
// hash, both brought up to date first.
struct SMaterialKeys {
    video::CMaterial* material;
    u8 technique;
    u8 passes;
    u32 rendererKey;
    u32 parameterKey;

    SMaterialKeys() : material(nullptr), technique(0), passes(0), rendererKey(0), parameterKey(0) {}
    explicit SMaterialKeys(video::CMaterial& m) : SMaterialKeys(m, m.getTechnique(), m.getPassCount()) {}

    SMaterialKeys(video::CMaterial& m, u8 t, u8 passCount)
        : material(&m), technique(t), passes(passCount), rendererKey(0), parameterKey(0)
    {
        video::CMaterialRenderer* renderer = m.getMaterialRenderer();
        rendererKey = renderer != nullptr ? renderer->getTechniqueSortKey(technique) : 0;
        if (m.isSortKeyDirty(technique)) {
            m.updateParameterHash(technique);
        }
        parameterKey = m.getParameterHash(technique);
    }

    // From most to least significant: program ids, texture hashes, render
    // state hashes, value hashes.
    u64 orderKey() const
    {
        return (static_cast<u64>(rendererKey >> 16) << 48) | (static_cast<u64>(parameterKey >> 16) << 32) |
               (static_cast<u64>(rendererKey & 0xFFFFu) << 16) | (parameterKey & 0xFFFFu);
    }
};

bool samePasses(const SMaterialKeys& a, const SMaterialKeys& b)
{
    const video::CMaterialRenderer* ra = a.material->getMaterialRenderer();
    const video::CMaterialRenderer* rb = b.material->getMaterialRenderer();
    if (ra == nullptr || rb == nullptr) {
        return ra == rb;
    }
    for (u8 pass = 0; pass < a.passes; ++pass) {
        const video::SRenderPass* pa = ra->getPass(a.technique, pass);
        const video::SRenderPass* pb = rb->getPass(b.technique, pass);
        if (pa == nullptr || pb == nullptr) {
            if (pa != pb) {
                return false;
            }
            continue;
        }
        if (pa->shader != pb->shader ||
            std::memcmp(&pa->renderState, &pb->renderState, sizeof(video::SRenderState)) != 0) {
            return false;
        }
    }
    return true;
}

bool areStateCompatible(const SMaterialKeys& a, const SMaterialKeys& b)
{
    return a.rendererKey == b.rendererKey && a.parameterKey == b.parameterKey && a.passes == b.passes &&
           samePasses(a, b) &&
           a.material->areParametersEqual(a.technique, a.passes, *b.material, b.technique,
                                          video::CMaterial::DEFAULT_EXCLUDED_SEMANTICS);
}

}  // namespace

u64 CSceneManager::getMaterialSortKey(const video::CMaterial* material, u8 technique)
{
    if (material == nullptr) {
        return 0;
    }
    // The renderer's key and the material's hash are caches of what the
    // material holds; refreshing a stale one changes nothing a caller sees,
    // and a stale one would let materials with different textures or
    // values share a batch.
    video::CMaterial& m = const_cast<video::CMaterial&>(*material);
    const video::CMaterialRenderer* renderer = m.getMaterialRenderer();
    const u8 passes = renderer != nullptr ? renderer->getPassCount(technique) : 0;
    return SMaterialKeys(m, technique, passes).orderKey();
}

bool CSceneManager::areMaterialsDrawnAlike(const video::CMaterial* a, const video::CMaterial* b)
{
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // Equal keys are not enough: techniques of several passes all share one
    // parameter hash, and any hash can collide.
    auto keysOf = [](const video::CMaterial& material) {
        video::CMaterial& m = const_cast<video::CMaterial&>(material);
        const u8 technique = m.getTechniqueByte();
        const video::CMaterialRenderer* renderer = m.getMaterialRenderer();
        return SMaterialKeys(m, technique, renderer != nullptr ? renderer->getPassCount(technique) : 0);
    };
    const SMaterialKeys ka = keysOf(*a);
    const SMaterialKeys kb = keysOf(*b);
    return ka.orderKey() == kb.orderKey() && areStateCompatible(ka, kb);
}

namespace {

// An entry with its material's keys, worked out once before a sort rather
// than twice in every comparison.
struct SKeyedEntry {
    const SRenderListEntry* entry;
    SMaterialKeys keys;
    u64 orderKey;

    explicit SKeyedEntry(const SRenderListEntry& e)
        : entry(&e),
          keys(e.material != nullptr ? SMaterialKeys(*e.material) : SMaterialKeys()),
          orderKey(e.material != nullptr ? keys.orderKey() : 0)
    {
    }
};

// What the sort moves: the fields most comparisons decide on, and the
// position of the keyed entry for the others. Without a material the key is
// the node's address, by which such entries go.
struct SSortRecord {
    u64 orderKey;
    s32 layer;
    f32 distance;
    u32 index;
    bool hasMaterial;
};

bool isKeyedEntryBefore(const SKeyedEntry& ka, const SKeyedEntry& kb, bool transparentList)
{
    const SRenderListEntry& a = *ka.entry;
    const SRenderListEntry& b = *kb.entry;
    if (a.material == nullptr || b.material == nullptr) {
        if (a.material == nullptr && b.material == nullptr) {
            return std::less<const ISceneNode*>()(a.node, b.node);
        }
        return a.material == nullptr;
    }
    // Different keys are never state-compatible: the keys decide.
    if (ka.orderKey != kb.orderKey) {
        return ka.orderKey < kb.orderKey;
    }
    if (!areStateCompatible(ka.keys, kb.keys)) {
        if (ka.keys.passes != kb.keys.passes) {
            return ka.keys.passes < kb.keys.passes;
        }
        return a.material->isLessThan(ka.keys.technique, ka.keys.passes, *b.material, kb.keys.technique);
    }
    const s32 sortA = a.node->getRenderSortKey(a.part);
    const s32 sortB = b.node->getRenderSortKey(b.part);
    if (sortA != sortB || !transparentList) {
        return sortA < sortB;
    }
    return a.part < b.part;
}

}  // namespace

bool isMaterialEntryBefore(const SRenderListEntry& a, const SRenderListEntry& b, bool transparentList)
{
    return isKeyedEntryBefore(SKeyedEntry(a), SKeyedEntry(b), transparentList);
}

void sortRenderList(std::vector<SRenderListEntry>& list, u32 pass)
{
    if (list.size() < 2) {
        return;
    }
    // Heap sort: in place, and safe against orders that are not strictly
    // weak (material compatibility is not transitive).
    auto sortBy = [&list](auto before) {
        std::make_heap(list.begin(), list.end(), before);
        std::sort_heap(list.begin(), list.end(), before);
    };
    // The material lists sort small records with the keys worked out once,
    // rather than twice in every comparison: most comparisons end at the
    // layer, the distance or the material keys, the others ask the entries.
    // A stable merge sort, which is safe against orders that are not
    // strictly weak as well and keeps entries that compare equal (parts
    // drawn alike with equal sort keys) in the order they were registered.
    // The list is then rebuilt in that order.
    std::vector<SKeyedEntry> keyed;
    auto sortKeyed = [&list, &keyed](auto before) {
        keyed.reserve(list.size());
        std::vector<SSortRecord> records;
        records.reserve(list.size());
        for (const SRenderListEntry& entry : list) {
            keyed.emplace_back(entry);
            const u64 key = entry.material != nullptr ? keyed.back().orderKey
                                                      : static_cast<u64>(reinterpret_cast<std::uintptr_t>(entry.node));
            records.push_back(
                {key, entry.layer, entry.distance, static_cast<u32>(records.size()), entry.material != nullptr});
        }
        std::stable_sort(records.begin(), records.end(), before);
        std::vector<SRenderListEntry> sorted;
        sorted.reserve(list.size());
        for (const SSortRecord& record : records) {
            sorted.push_back(list[record.index]);
        }
        list.swap(sorted);
    };
    const auto materialBefore = [&keyed](const SSortRecord& a, const SSortRecord& b, bool transparentList) {
        // Entries without a material first.
        if (a.hasMaterial != b.hasMaterial) {
            return !a.hasMaterial;
        }
        if (a.orderKey != b.orderKey) {
            return a.orderKey < b.orderKey;
        }
        // Two without a material on one node compare equal.
        return a.hasMaterial && isKeyedEntryBefore(keyed[a.index], keyed[b.index], transparentList);
    };
    switch (pass) {
    case ESNRP_LIGHT:
        sortBy([](const SRenderListEntry& a, const SRenderListEntry& b) { return a.key < b.key; });
        break;
    case ESNRP_SOLID:
    case ESNRP_ALPHA_TEST:
        sortKeyed([&materialBefore](const SSortRecord& a, const SSortRecord& b) {
            if (a.layer != b.layer) {
                return a.layer > b.layer;
            }
            return materialBefore(a, b, false);
        });
        break;
    case ESNRP_TRANSPARENT:
        sortKeyed([&materialBefore](const SSortRecord& a, const SSortRecord& b) {
            if (a.layer != b.layer) {
                return a.layer > b.layer;
            }
            if (a.distance != b.distance) {
                return a.distance > b.distance;
            }
            return materialBefore(a, b, true);
        });
        break;
    case ESNRP_SHADOW_VOLUME:
    case ESNRP_SHADOW:
        sortBy([](const SRenderListEntry& a, const SRenderListEntry& b) { return a.part < b.part; });
        break;
    default:
        break;
    }
}

}  // namespace tessel::scene
