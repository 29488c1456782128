/*
 * Checks how materials are hashed, compared and ordered for drawing, by changing single things
 * between otherwise equal materials. Program, textures, render state and remaining values, in this
 * sequence, decide isLessThan and fill the 64-bit scene key from the top down. Materials from
 * make() share the fixture's one-pass renderer; a different program or render state takes a second
 * renderer, since both belong to the renderer. Texture hashes and texture order depend on
 * addresses, so the expected results are computed at run time.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "MaterialFixtures.h"
#include "tessel/core/matrix4.h"
#include "tessel/scene/CSceneManager.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tesseltest;

namespace {

// Continues a 16-bit hash over more bytes: multiply by 13, add the byte, let the cast drop the
// overflow. The incoming hash is the seed, so passing the result of one block into the next call
// equals hashing both blocks in a row.
u16 hashBytesForTest(u16 hash, const void* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        hash = static_cast<u16>(hash * 13u + static_cast<const u8*>(bytes)[i]);
    }
    return hash;
}

// A part of an atlas: it names the atlas as its parent.
class CSortAtlasPart : public CNullTexture {
public:
    explicit CSortAtlasPart(const boost::intrusive_ptr<ITexture>& atlas) : CNullTexture("part", nullptr, description())
    {
        setParent(atlas);
    }
    static STextureDesc description()
    {
        STextureDesc desc;
        desc.width = 4;
        desc.height = 4;
        return desc;
    }
};

// Tint, Map and Bones are bound by the pass; Spare is not.
class MaterialSortTest : public ::testing::Test {
protected:
    // These are parameter ids, so they must follow the order of the list in definitions().
    enum : u16 { TINT, MAP, BONES, SPARE };

    static std::vector<SShaderParameterDef> definitions()
    {
        return {parameter("Tint", ESPS_DIFFUSE_COLOR, ESPT_FLOAT4), parameter("Map", ESPS_TEXTURE, ESPT_SAMPLER2D),
                parameter("Bones", ESPS_BONE_MATRICES, ESPT_FLOAT4X4),
                parameter("Spare", ESPS_DIFFUSE_COLOR, ESPT_COLOR)};
    }
    // Sets Tint and Map and leaves Bones and Spare at their defaults, so two results are equal
    // until a test changes one of them.
    boost::intrusive_ptr<CMaterial> make()
    {
        boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(fixture.renderer.get());
        material->setParameterVector4(TINT, 0, core::vector4df(0.5f, 0.5f, 0.5f, 1));
        material->setParameterTexture(MAP, 0, texture);
        return material;
    }
    // Computes the hash directly with the given mask, whatever the dirty bits say. A mask of 0
    // excludes nothing and brings the bone matrices in.
    u32 hashOf(CMaterial& material, u64 excluded = CMaterial::DEFAULT_EXCLUDED_SEMANTICS)
    {
        material.computeParameterHash(0, excluded);
        return material.getParameterHash(0);
    }

    zktest::tessel::SharedStringHeapScope heap;
    // 7 is the program id that shows up in the sort keys; the 3 bound parameters leave out Spare,
    // the fourth.
    SSinglePassRenderer fixture{definitions(), 7, nullptr, SRenderState(), 3};
    boost::intrusive_ptr<ITexture> texture = makeTexture();
};

TEST_F(MaterialSortTest, HashIsTexturesHighAndValuesLow)
{
    boost::intrusive_ptr<CMaterial> material = make();
    const core::vector4df tint(0.5f, 0.5f, 0.5f, 1);
    const ITexture* pointer = texture.get();
    const u16 values = hashBytesForTest(0, &tint, sizeof tint);
    // The bytes of the pointer are hashed, not the texture's content, so the value can differ from
    // run to run.
    const u16 textures = hashBytesForTest(0, &pointer, sizeof pointer);
    EXPECT_EQ(material->computeParameterHash(0), 0);
    EXPECT_EQ(material->getParameterHash(0), (static_cast<u32>(textures) << 16) | values);

    // Without exclusions the bones count, as the identity's 64 bytes.
    const core::matrix4 identity;
    // Bones come after Tint in the parameter list, so their bytes continue the hash of the values.
    // Map lies between them but goes into the other half.
    const u16 withBones = hashBytesForTest(values, identity.pointer(), 64);
    EXPECT_EQ(hashOf(*material, 0), (static_cast<u32>(textures) << 16) | withBones);
}

TEST_F(MaterialSortTest, EqualValuesGiveEqualHashesAndEquality)
{
    boost::intrusive_ptr<CMaterial> a = make();
    boost::intrusive_ptr<CMaterial> b = make();
    EXPECT_EQ(hashOf(*a), hashOf(*b));
    EXPECT_TRUE(a->areParametersEqual(0, 1, *b, 0));
    // Equal materials must not be less in either direction, as sorting needs a strict order.
    EXPECT_FALSE(a->isLessThan(0, 1, *b, 0));
    EXPECT_FALSE(b->isLessThan(0, 1, *a, 0));

    // Neither an unbound colour nor excluded bones change anything.
    b->setParameter(SPARE, 0, SColor(0x12345678));
    core::matrix4 bones;
    bones.setScale(core::vector3df(2, 2, 2));
    b->setParameterMatrix(BONES, 0, bones);
    EXPECT_EQ(hashOf(*a), hashOf(*b));
    EXPECT_TRUE(a->areParametersEqual(0, 1, *b, 0));
    // With nothing excluded, the scaled bones of b count against the identity in a.
    EXPECT_NE(hashOf(*a, 0), hashOf(*b, 0));
    EXPECT_FALSE(a->areParametersEqual(0, 1, *b, 0, 0));

    b->setParameterVector4(TINT, 0, core::vector4df(0.25f, 0.5f, 0.5f, 1));
    EXPECT_NE(hashOf(*a), hashOf(*b));
    EXPECT_FALSE(a->areParametersEqual(0, 1, *b, 0));
}

TEST_F(MaterialSortTest, FlaggedParametersCanBeSkipped)
{
    std::vector<SShaderParameterDef> flagged = definitions();
    flagged[TINT].flags = 1;
    SSinglePassRenderer skipping(flagged, 7, nullptr, SRenderState(), 3);
    boost::intrusive_ptr<CMaterial> a = CMaterial::allocate(skipping.renderer.get());
    boost::intrusive_ptr<CMaterial> b = CMaterial::allocate(skipping.renderer.get());
    b->setParameterVector4(TINT, 0, core::vector4df(1, 2, 3, 4));
    // The flag alone changes nothing: the parameter is still compared unless the last argument
    // asks to skip flagged ones.
    EXPECT_FALSE(a->areParametersEqual(0, 1, *b, 0));
    EXPECT_TRUE(a->areParametersEqual(0, 1, *b, 0, CMaterial::DEFAULT_EXCLUDED_SEMANTICS, true));
}

TEST_F(MaterialSortTest, OrderIsProgramTexturesStateThenValues)
{
    boost::intrusive_ptr<CMaterial> a = make();
    boost::intrusive_ptr<CMaterial> b = make();
    // True when exactly one of the two directions is less, which holds for materials that differ
    // in something the order looks at.
    auto strictlyOrdered = [&](const CMaterial& x, const CMaterial& y) {
        return x.isLessThan(0, 1, y, 0) != y.isLessThan(0, 1, x, 0);
    };

    // Values compare as bytes, not as numbers.
    const core::vector4df lower(0.25f, 0.5f, 0.5f, 1);
    const core::vector4df higher(0.5f, 0.5f, 0.5f, 1);
    a->setParameterVector4(TINT, 0, lower);
    // On a little-endian machine 0.25f is stored as 00 00 80 3E and 0.5f as 00 00 00 3F. The third
    // byte decides, so the smaller number sorts after the larger one.
    const bool byteOrder = std::memcmp(&lower, &higher, sizeof lower) < 0;
    EXPECT_EQ(a->isLessThan(0, 1, *b, 0), byteOrder);
    EXPECT_EQ(b->isLessThan(0, 1, *a, 0), !byteOrder);

    // Textures come before values: ordered by address within this run.
    const boost::intrusive_ptr<ITexture> other = makeTexture();
    b->setParameterTexture(MAP, 0, other);
    // Compared as integers, because < on pointers to unrelated objects has no specified result.
    const bool textureOrder =
        reinterpret_cast<std::uintptr_t>(texture.get()) < reinterpret_cast<std::uintptr_t>(other.get());
    EXPECT_EQ(a->isLessThan(0, 1, *b, 0), textureOrder);
    EXPECT_TRUE(strictlyOrdered(*a, *b));

    // The program comes first of all.
    SSinglePassRenderer lowProgram(definitions(), 2, nullptr, SRenderState(), 3);
    // This material has neither the texture nor the tint of a; program 2 against 7 must settle the
    // order before either is looked at.
    boost::intrusive_ptr<CMaterial> c = CMaterial::allocate(lowProgram.renderer.get());
    EXPECT_TRUE(c->isLessThan(0, 1, *a, 0));
    EXPECT_FALSE(a->isLessThan(0, 1, *c, 0));

    // The render state decides before the other values.
    SRenderState blended;
    blended.setBlendEnable(true);
    SSinglePassRenderer blending(definitions(), 7, nullptr, blended, 3);
    boost::intrusive_ptr<CMaterial> d = CMaterial::allocate(blending.renderer.get());
    d->setParameterTexture(MAP, 0, texture);
    // d and e agree in program and texture, so the render state is the first thing to differ. The
    // tint of e differs as well and must have no say.
    boost::intrusive_ptr<CMaterial> e = CMaterial::allocate(fixture.renderer.get());
    e->setParameterTexture(MAP, 0, texture);
    e->setParameterVector4(TINT, 0, core::vector4df(9, 9, 9, 9));
    const int stateOrder = std::memcmp(&fixture.renderer->getPass(0, 0)->renderState, &blended, sizeof blended);
    EXPECT_EQ(e->isLessThan(0, 1, *d, 0), stateOrder < 0);
    EXPECT_TRUE(strictlyOrdered(*d, *e));
}

TEST_F(MaterialSortTest, HashesFollowTheDirtyBits)
{
    boost::intrusive_ptr<CMaterial> material = make();
    material->updateParameterHash(0);
    const u32 hash = material->getParameterHash(0);
    EXPECT_NE(hash, 0u);
    EXPECT_FALSE(material->isSortKeyDirty(0));

    // The driver applied it: no longer dirty, so a value written behind the
    // material's back is not rehashed until the next change.
    material->onApplied(0);
    EXPECT_FALSE(material->isAppliedDirty(0));
    material->setParameterVector4(TINT, 0, core::vector4df(1, 1, 1, 1));
    EXPECT_TRUE(material->isSortKeyDirty(0));
    material->onApplied(0);
    // No updateParameterHash call comes between the new tint and this check, so a pending change
    // is not lost when onApplied clears the dirty state.
    EXPECT_NE(material->getParameterHash(0), hash);
}

TEST_F(MaterialSortTest, SceneManagerKeyJoinsRendererAndParameterKeys)
{
    using tessel::scene::CSceneManager;
    boost::intrusive_ptr<CMaterial> a = make();
    boost::intrusive_ptr<CMaterial> b = make();
    // The key is made before the parameter hash is read, since making it brings that hash up to
    // date.
    const u64 key = CSceneManager::getMaterialSortKey(a.get(), 0);
    const u32 rendererKey = fixture.renderer->getTechniqueSortKey(0);
    const u32 parameterKey = a->getParameterHash(0);
    // From the top down, 16 bits each: program, texture hash, render state hash, value hash.
    // Sorting the keys as plain integers therefore groups by program first and by texture next.
    EXPECT_EQ(key, (static_cast<u64>(rendererKey >> 16) << 48) | (static_cast<u64>(parameterKey >> 16) << 32) |
                       (static_cast<u64>(rendererKey & 0xFFFFu) << 16) | (parameterKey & 0xFFFFu));
    EXPECT_EQ(CSceneManager::getMaterialSortKey(b.get(), 0), key);
    EXPECT_EQ(CSceneManager::getMaterialSortKey(nullptr, 0), 0u);

    // A value written since the last key is hashed before the key is made,
    // so two materials that no longer draw alike never share a key.
    b->setParameterVector4(TINT, 0, core::vector4df(1, 0, 0, 1));
    EXPECT_TRUE(b->isSortKeyDirty(0));
    const u64 tinted = CSceneManager::getMaterialSortKey(b.get(), 0);
    EXPECT_NE(tinted, key);
    // The tint reaches only the lowest 16 bits, so the program and texture half stays the same.
    EXPECT_EQ(tinted >> 32, key >> 32);
    // Writing the old value back gives the old key: it depends on the current values, not on how
    // often they changed.
    b->setParameterVector4(TINT, 0, core::vector4df(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(CSceneManager::getMaterialSortKey(b.get(), 0), key);

    // Another texture, another program or another render state each give
    // another key.
    b->setParameterTexture(MAP, 0, makeTexture());
    EXPECT_NE(CSceneManager::getMaterialSortKey(b.get(), 0), key);
    SSinglePassRenderer otherProgram(definitions(), 2, nullptr, SRenderState(), 3);
    boost::intrusive_ptr<CMaterial> c = CMaterial::allocate(otherProgram.renderer.get());
    // Tint and texture repeat what make() sets, which leaves the program as the only difference.
    c->setParameterVector4(TINT, 0, core::vector4df(0.5f, 0.5f, 0.5f, 1));
    c->setParameterTexture(MAP, 0, texture);
    EXPECT_EQ(CSceneManager::getMaterialSortKey(c.get(), 0) >> 48, 2u);
    EXPECT_EQ(key >> 48, 7u);
    SRenderState blended;
    blended.setBlendEnable(true);
    SSinglePassRenderer blending(definitions(), 7, nullptr, blended, 3);
    boost::intrusive_ptr<CMaterial> d = CMaterial::allocate(blending.renderer.get());
    d->setParameterVector4(TINT, 0, core::vector4df(0.5f, 0.5f, 0.5f, 1));
    d->setParameterTexture(MAP, 0, texture);
    const u64 blendedKey = CSceneManager::getMaterialSortKey(d.get(), 0);
    EXPECT_NE(blendedKey, key);
    // The mask keeps bits 32 to 47, the textures, and bits 0 to 15, the values. It leaves out bits
    // 16 to 31, where the state hash differs.
    EXPECT_EQ(blendedKey & 0xFFFF0000FFFFull, key & 0xFFFF0000FFFFull);
}

// Materials whose textures are parts of one atlas draw from the same GL
// texture: they hash, compare and sort as if they held the atlas itself.
TEST_F(MaterialSortTest, ATextureWithAParentCountsAsTheParent)
{
    const boost::intrusive_ptr<ITexture> atlas = makeTexture();
    const boost::intrusive_ptr<ITexture> part = new CSortAtlasPart(atlas);
    const boost::intrusive_ptr<ITexture> otherPart = new CSortAtlasPart(atlas);
    const boost::intrusive_ptr<ITexture> other = makeTexture();
    const ITexture* atlasPointer = atlas.get();
    const u16 atlasHash = hashBytesForTest(0, &atlasPointer, sizeof atlasPointer);
    // The rows hold plain pointers; the intrusive pointers above keep the textures alive through
    // the loop.
    struct SCase {
        const char* name;
        ITexture* first;
        ITexture* second;
        // The texture the second material counts as.
        ITexture* secondIdentity;
    };
    const SCase cases[] = {
        {"a part and its atlas", part.get(), atlas.get(), atlas.get()},
        {"two parts of one atlas", part.get(), otherPart.get(), atlas.get()},
        {"a part and another texture", part.get(), other.get(), other.get()},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<CMaterial> a = make();
        boost::intrusive_ptr<CMaterial> b = make();
        a->setParameterTexture(MAP, 0, c.first);
        b->setParameterTexture(MAP, 0, c.second);
        // The first texture is a part in each row, and its hash must be that of the atlas address,
        // not of its own.
        EXPECT_EQ(hashOf(*a) >> 16, atlasHash);
        const bool same = c.secondIdentity == atlas.get();
        EXPECT_EQ(a->areParametersEqual(0, 1, *b, 0), same);
        const bool atlasFirst =
            reinterpret_cast<std::uintptr_t>(atlas.get()) < reinterpret_cast<std::uintptr_t>(c.secondIdentity);
        // With one shared identity neither material is less. Otherwise the atlas address is
        // compared with the other texture's; the address of the part plays no role.
        EXPECT_EQ(a->isLessThan(0, 1, *b, 0), !same && atlasFirst);
        EXPECT_EQ(b->isLessThan(0, 1, *a, 0), !same && !atlasFirst);
        if (same) {
            EXPECT_EQ(hashOf(*a), hashOf(*b));
            EXPECT_EQ(tessel::scene::CSceneManager::getMaterialSortKey(a.get(), 0),
                      tessel::scene::CSceneManager::getMaterialSortKey(b.get(), 0));
        }
    }
}

// A technique of two passes gets the fixed MULTI_PASS_HASH in place of a computed hash, and its
// sort key is not dirty afterwards. The renderer here needs neither a driver nor parameters.
TEST_F(MaterialSortTest, MultiPassTechniquesNeverHashEqual)
{
    CMaterialRenderer::SPassDefinition passes[2];
    const CMaterialRenderer::STechnique techniques[] = {{"one", 1, passes}, {"two", 2, passes}};
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        CMaterialRenderer::create(nullptr, 0xFFFF, "passes", 0, nullptr, 2, techniques, 0, nullptr, 0, 0, nullptr);
    boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer.get(), nullptr, 1);
    material->updateParameterHash(1);
    EXPECT_EQ(material->getParameterHash(1), CMaterial::MULTI_PASS_HASH);
    EXPECT_FALSE(material->isSortKeyDirty(1));
    // Techniques from 128 up have no dirty bits.
    EXPECT_FALSE(material->isSortKeyDirty(200));
}

}  // namespace
