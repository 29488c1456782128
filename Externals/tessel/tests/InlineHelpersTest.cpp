/*
 * Pins down the results of small engine helpers: filter keys, override modes, a node type, the
 * skin name lists and the way image writers hand pixels to writeData. The writer tests share
 * CRecordingWriter, which stands at the end of the path from writeImage or writeTexture and keeps
 * the description, level count and level pointers it receives. makeCubeMap supplies a small cube
 * texture, with or without pixels. The last test alters the scratch heap settings, so it puts them
 * back before it checks its results.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/EngineThreadState.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IImageWriter.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"

namespace tessel {
namespace {

TEST(InlineHelpers, DrawFilterKeysAndOverrideModes)
{
    struct SKeyCase {
        s32 a, b, c;
        u32 value;
    };
    for (const SKeyCase& k :
         {SKeyCase{1, 2, 3, 0x00010203u}, SKeyCase{0x1FF, 0x1FF, 0x1FF, 0x01FFFFFFu}, SKeyCase{0, 0, 0, 0u}}) {
        // The first argument is shifted by 16 bits and the second by 8, so 1, 2, 3 give
        // 0x00010203. The second row shows that the first argument keeps its ninth bit: 0x1FF
        // shifted by 16 is 0x01FF0000, and the other two fill the lower bytes.
        EXPECT_EQ(debugger::SDrawFilterKey(k.a, k.b, k.c).value, k.value) << k.a << " " << k.b << " " << k.c;
    }
    // Different arguments can share a key: both sides come to 0x00070100, as the ninth bits of
    // 0x101 and 0x100 add nothing here.
    EXPECT_EQ(debugger::SDrawFilterKey(7, 1, 0), debugger::SDrawFilterKey(7, 0x101, 0x100));

    struct SModeCase {
        s32 mode;
        bool overrides;
    };
    // The values sit on both edges of the accepted range: 0 and 5 are just outside, 1 and 4 just
    // inside.
    for (const SModeCase& m :
         {SModeCase{-1, false}, SModeCase{0, false}, SModeCase{1, true}, SModeCase{4, true}, SModeCase{5, false}}) {
        EXPECT_EQ(debugger::CGPUDebugger::isOverrideMode(m.mode), m.overrides) << m.mode;
    }
}

TEST(InlineHelpers, TheEmptyNodesTypeSpellsEmtyFromTheLowestByte)
{
    boost::intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode);
    const u32 type = node->getType();
    EXPECT_EQ(type, 0x79746D65u);
    char bytes[4];
    for (u32 i = 0; i < 4; ++i) {
        // Shifting takes the bytes by value, not by memory order, so the result is the same on any
        // host: i = 0 gives 0x65, which is 'e'.
        bytes[i] = static_cast<char>((type >> (8 * i)) & 0xFF);
    }
    // The length is passed because the array has no terminating null.
    EXPECT_EQ(std::string(bytes, 4), "emty");
}

// A skin that keeps the base's answers.
class CPlainSkin final : public gui::IGUISkin {
public:
    gui::IGUIFont* getFont(int) const override { return nullptr; }
};

TEST(InlineHelpers, SkinNameListsAndTheTypeOfASkinWithoutOne)
{
    struct SListCase {
        const char* const* names;
        size_t count;
        const char* first;
        const char* last;
    };
    const SListCase lists[] = {
        {gui::getSkinTypeNames(), 3, "windowsClassic", "burning"},
        {gui::getSkinColorNames(), 21, "3DDarkShadow", "IconHighlight"},
        {gui::getSkinSizeNames(), 10, "ScrollBarSize", "TextDistanceY"},
        {gui::getSkinTextNames(), 8, "MessageBoxOkay", "WindowButtonRestore"},
        {gui::getSkinIconNames(), 23, "windowMaximize", "directory"},
    };
    for (const SListCase& list : lists) {
        size_t count = 0;
        // A null pointer ends each list, and callers that walk one rely on it, so a new name must
        // go before it.
        while (list.names[count] != nullptr) {
            ++count;
        }
        EXPECT_EQ(count, list.count) << list.first;
        EXPECT_STREQ(list.names[0], list.first);
        EXPECT_STREQ(list.names[list.count - 1], list.last);
    }
    // Names are found by index. Two swapped in the middle would leave the count and both ends
    // unchanged, so one inner position is checked as well.
    EXPECT_STREQ(gui::getSkinColorNames()[15], "ToolTipBackground");
    EXPECT_STREQ(gui::getSkinIconNames()[14], "radioButtonChecked");

    boost::intrusive_ptr<CPlainSkin> skin(new CPlainSkin);
    // CPlainSkin sets no type, so 255 is the base class's answer.
    EXPECT_EQ(skin->getType(), 255);
}

// Keeps what writeData is handed.
class CRecordingWriter final : public video::IImageWriter {
public:
    // The tests expect writeImage to succeed despite this false, so writing does not depend on the
    // extension check.
    bool isAWriteableFileExtension(const char*) const override { return false; }
    bool writeData(io::IWriteFile*, const video::STextureDesc& desc, const void* const* levels, u8 levelCount,
                   u32) const override
    {
        ++calls;
        lastDesc = desc;
        lastCount = levelCount;
        // levelCount is per face, so a cube map's array holds six times as many pointers: 3 levels
        // make 18.
        const u32 faces = desc.type == video::ETT_CUBE_MAP ? 6u : 1u;
        pointers.assign(levels, levels + faces * levelCount);
        return true;
    }

    // The record is mutable because writeData is const.
    mutable int calls = 0;
    mutable video::STextureDesc lastDesc;
    mutable u8 lastCount = 0;
    mutable std::vector<const void*> pointers;
};

TEST(InlineHelpers, ImagesAreWrittenWithOnePointerPerLevel)
{
    struct SCase {
        bool mipmaps;
        u8 levels;
    };
    // The longer side sets the chain: 256 halves down to 1 in 9 levels, while the height of 64
    // reaches 1 earlier and stays there.
    for (const SCase& c : {SCase{true, 9}, SCase{false, 1}}) {
        SCOPED_TRACE(c.mipmaps);
        boost::intrusive_ptr<video::CImage> image(
            new video::CImage(video::EPF_B8G8R8A8, core::dimension2du(256, 64), c.mipmaps));
        boost::intrusive_ptr<CRecordingWriter> writer(new CRecordingWriter);
        EXPECT_TRUE(writer->writeImage(nullptr, image, 0));
        ASSERT_EQ(writer->calls, 1);
        EXPECT_EQ(writer->lastCount, c.levels);
        ASSERT_EQ(writer->pointers.size(), c.levels);
        EXPECT_EQ(writer->pointers[0], image->getData());
        EXPECT_EQ(writer->lastDesc.width, 256);
        EXPECT_EQ(writer->lastDesc.height, 64);
        EXPECT_EQ(writer->lastDesc.hasMipmaps, c.mipmaps);
    }
}

boost::intrusive_ptr<video::ITexture> makeCubeMap(bool withData)
{
    video::STextureDesc desc;
    desc.type = video::ETT_CUBE_MAP;
    desc.pixelFormat = video::EPF_B8G8R8A8;
    desc.width = desc.height = 4;
    desc.hasMipmaps = true;
    boost::intrusive_ptr<video::ITexture> texture = video::createNullTexture("cube", nullptr, desc);
    if (withData) {
        const u32 size = texture->getDataSize();
        u8* data = new u8[size];
        std::memset(data, 0, size);
        texture->setData(data, true, false);
    }
    return texture;
}

TEST(InlineHelpers, TexturesAreWrittenFaceByFaceWithTheirLevelCount)
{
    boost::intrusive_ptr<video::ITexture> cube = makeCubeMap(true);
    ASSERT_EQ(cube->getLevelCount(), 3);
    boost::intrusive_ptr<CRecordingWriter> writer(new CRecordingWriter);
    EXPECT_TRUE(writer->writeTexture(nullptr, cube, 0));
    ASSERT_EQ(writer->calls, 1);
    EXPECT_EQ(writer->lastCount, 3);
    ASSERT_EQ(writer->pointers.size(), 18u);
    for (u8 face = 0; face < 6; ++face) {
        for (u8 level = 0; level < 3; ++level) {
            // All levels of one face come before the next face: face 2, level 1 is at 2 * 3 + 1 =
            // 7.
            EXPECT_EQ(writer->pointers[face * 3u + level], cube->getData(face, level))
                << int(face) << " " << int(level);
        }
    }

    boost::intrusive_ptr<CRecordingWriter> untouched(new CRecordingWriter);
    // A texture without pixels is refused before writeData is reached, which the fresh writer's
    // zero call count shows.
    EXPECT_FALSE(untouched->writeTexture(nullptr, makeCubeMap(false), 0));
    EXPECT_EQ(untouched->calls, 0);
}

TEST(InlineHelpers, WritersGiveUpWhenTheScratchHeapIsExhausted)
{
    // The inputs are built while allocation still works, so only the write calls meet the
    // exhausted heap.
    boost::intrusive_ptr<video::CImage> image(
        new video::CImage(video::EPF_B8G8R8A8, core::dimension2du(256, 64), true));
    boost::intrusive_ptr<video::ITexture> cube = makeCubeMap(true);
    boost::intrusive_ptr<CRecordingWriter> writer(new CRecordingWriter);
    // A thread whose heap has no area and no fallback gets no blocks.
    core::startEngineThreadState();
    core::setProcessBufferHeapFallbackEnabled(false);
    ASSERT_EQ(core::allocProcessBuffer(16), nullptr);
    // The results are kept in variables and checked after the heap settings are restored.
    const bool imageWritten = writer->writeImage(nullptr, image, 0);
    const bool textureWritten = writer->writeTexture(nullptr, cube, 0);
    core::setProcessBufferHeapFallbackEnabled(true);
    core::exitEngineThreadState();
    EXPECT_FALSE(imageWritten);
    EXPECT_FALSE(textureWritten);
    EXPECT_EQ(writer->calls, 0);
}

}  // namespace
}  // namespace tessel
