/*
 * Checks how a cursor reads one segment's window of a vehicle-sound package, either straight from
 * the file or from a copy held in VSBufferPool. The fixture writes a package for the suite and
 * opens a VSStream for each test; that stream creates the cursors and takes them back, so it must
 * outlive them. The pool is a shared instance, so its buffer counts depend on earlier cursors
 * being destroyed. The last test stands apart and checks the parameter blocks of
 * MinibusDataGenerator3DPlugin.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "VehicleSoundFixtures.h"
#include "aulo/engine/MinibusDataGenerator3DPlugin.h"
#include "aulo/vs/VSBufferPool.h"
#include "aulo/vs/VSBufferStreamCursor.h"
#include "aulo/vs/VSStream.h"
#include "zktest/TempFolder.h"

namespace {

using aulo::vs::VSBufferPool;
using aulo::vs::VSBufferStreamCursor;
using aulo::vs::VSStream;
using aulo::vs::VSStreamCursor;

// Segment 3 of the test package: 500 samples of i x 3, 1000 bytes at 1200.
constexpr int32_t kOffset = 1200;
// The offset follows from the segments before it: 400 and 200 samples of two bytes take 800 + 400
// = 1200 bytes. Changing those frame counts in the fixture package moves this window.
constexpr int32_t kSize = 1000;

class VehicleSegmentCursorTest : public ::testing::TestWithParam<bool> {
protected:
    // googletest treats the parameterised tests and the plain TEST_F as separate suites, so this
    // runs once for each of them and assigns the static pointers anew.
    static void SetUpTestSuite()
    {
        sFolder = new zktest::TempFolder("aulo-alvs-cursor");
        sPath = new std::string(aulotest::VehiclePackage{}.Write(*sFolder));
    }
    static void TearDownTestSuite()
    {
        delete sPath;
        delete sFolder;
        VSBufferPool::DestroyInstance();
    }

    // Cursors go back to the stream that made them, so the deleter carries its address. Cursors
    // held in a test's locals die before the fixture and its mStream, which keeps that address
    // valid.
    struct CursorDeleter {
        VSStream* stream;
        void operator()(VSStreamCursor* cursor) const { stream->DestroyCursor(cursor); }
    };
    using Cursor = std::unique_ptr<VSStreamCursor, CursorDeleter>;

    Cursor Make(int32_t offset, int32_t size, bool buffered)
    {
        return Cursor(mStream.CreateNewCursor(offset, size, buffered), CursorDeleter{&mStream});
    }

    static zktest::TempFolder* sFolder;
    static std::string* sPath;
    // Opened anew for each test, because googletest builds one fixture object per test;
    // SetUpTestSuite has filled sPath by then.
    VSStream mStream{sPath->c_str(), VSStream::kModeRead};
};

zktest::TempFolder* VehicleSegmentCursorTest::sFolder = nullptr;
std::string* VehicleSegmentCursorTest::sPath = nullptr;

TEST_P(VehicleSegmentCursorTest, AWindowEndsOneByteBeforeItsSize)
{
    ASSERT_TRUE(mStream.IsValid());
    Cursor cursor = Make(kOffset, kSize, GetParam());
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->GetSize(), kSize);
    uint8_t bytes[kSize + 10] = {};
    EXPECT_EQ(cursor->Read(bytes, 999), 999);
    EXPECT_TRUE(cursor->IsEnd()) << "the end shows from the last byte on";
    EXPECT_EQ(cursor->Read(bytes + 999, 10), 1);
    EXPECT_EQ(cursor->Tell(), kSize);
    EXPECT_EQ(cursor->Read(bytes, 10), 0);
    for (int32_t i = 0; i < kSize / 2; ++i) {
        ASSERT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, (i * 3) & 0xFFFF) << i;
    }

    struct Row {
        int32_t offset;
        int origin;
        int result;
        int32_t position;
    };
    // The rows share one cursor, so their order matters: -4 from the current position gives 6 only
    // after the seek to 10. Origin 2 counts back from the last byte, so offset 0 gives 999 and
    // offset 999 gives 0. Position kSize itself is allowed; a target outside 0 to kSize, or an
    // origin such as 7, returns -1 and leaves the position alone.
    const Row rows[] = {
        {0, 2, 0, kSize - 1},      {10, 0, 0, 10},       {-4, 1, 0, 6}, {kSize, 0, 0, kSize},
        {kSize + 1, 0, -1, kSize}, {-1, 0, -1, kSize},   {5, 0, 0, 5},  {-6, 1, -1, 5},
        {kSize, 2, -1, 5},         {kSize - 1, 2, 0, 0}, {1, 7, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.offset << " from " << row.origin);
        EXPECT_EQ(cursor->Seek(row.offset, row.origin), row.result);
        if (row.position >= 0) {
            EXPECT_EQ(cursor->Tell(), row.position);
        }
    }
    ASSERT_EQ(cursor->Seek(2, 0), 0);
    EXPECT_EQ(cursor->Read(bytes, 2), 2);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 3);
}

TEST_P(VehicleSegmentCursorTest, ASegmentPastTheFileReadsOnlyWhatIsThere)
{
    // 100 bytes of the window lie inside the file.
    const int32_t inFile = 100;
    // Segment 3 ends at 1200 + 1000 = 2200, so a window of 1000 bytes from 2100 runs 900 bytes
    // past it.
    const int32_t audio = 2200;
    Cursor cursor = Make(audio - inFile, kSize, GetParam());
    ASSERT_TRUE(cursor);
    uint8_t bytes[kSize];
    if (GetParam()) {
        // A copy that cannot be read whole would play stale bytes.
        EXPECT_EQ(cursor->Read(bytes, kSize), 0);
        EXPECT_TRUE(cursor->IsEnd());
        EXPECT_EQ(cursor->Tell(), -1);
        EXPECT_EQ(VSBufferPool::GetInstance()->GetBufferCount(), 0);
    } else {
        EXPECT_EQ(cursor->Read(bytes, kSize), inFile);
    }
}

INSTANTIATE_TEST_SUITE_P(FileAndBuffer, VehicleSegmentCursorTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Buffered" : "File"; });

TEST_F(VehicleSegmentCursorTest, RetargetedBufferCursorsShareOnePooledCopy)
{
    VSBufferPool* pool = VSBufferPool::GetInstance();
    Cursor first = Make(kOffset, kSize, true);
    Cursor second = Make(0, 800, true);
    auto& a = static_cast<VSBufferStreamCursor&>(*first);
    auto& b = static_cast<VSBufferStreamCursor&>(*second);
    ASSERT_NE(a.GetData(), nullptr);
    ASSERT_NE(b.GetData(), nullptr);
    EXPECT_EQ(pool->GetBufferCount(), 2);
    const int32_t shared = a.GetBufferId();

    b.Read(nullptr, 0);
    // The position is moved off zero first, so that the Tell() of 0 below shows that Retarget
    // rewinds.
    b.Seek(100, 0);
    b.Retarget(a);
    EXPECT_EQ(pool->GetBufferCount(), 1) << "its own copy is released";
    EXPECT_EQ(b.GetBufferId(), shared);
    EXPECT_EQ(b.GetData(), a.GetData());
    EXPECT_EQ(pool->GetRefCount(shared), 2);
    EXPECT_EQ(b.Tell(), 0);
    EXPECT_EQ(b.GetSize(), kSize);
    uint8_t bytes[4];
    EXPECT_EQ(b.Read(bytes, 4), 4);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 3);

    first.reset();
    EXPECT_EQ(pool->GetRefCount(shared), 1) << "freed only when the last holder lets go";
    EXPECT_EQ(b.Read(bytes, 2), 2);
    second.reset();
    EXPECT_EQ(pool->GetBufferCount(), 0);
    EXPECT_EQ(pool->AddRef(shared), nullptr);
    EXPECT_EQ(pool->Release(shared), -1) << "an unknown id does nothing";

    // A file cursor's window carries no copy.
    Cursor buffered = Make(kOffset, kSize, true);
    Cursor file = Make(0, 800, false);
    buffered->Retarget(*file);
    EXPECT_EQ(pool->GetBufferCount(), 0);
    EXPECT_EQ(buffered->Read(bytes, 2), 0);
}

// The block accessors move exactly the 28, 48 and 36 bytes of each block.
TEST(VehiclePluginBaseTest, TheBlockAccessorsCopyWholeBlocks)
{
    struct Plugin : aulo::MinibusDataGenerator3DPlugin {
        void GetData(int32_t*, int, int) override {}
    } plugin;
    // The defaults have to be read before the checks below, which overwrite the blocks with 0x5A.
    aulo::Emitter3DParams defaults;
    plugin.GetEmitterParams(&defaults);
    EXPECT_EQ(defaults.referenceDistance, 5.0f);
    aulo::Listener3DParams listener;
    plugin.GetListener(&listener);
    EXPECT_EQ(listener.forward[2], -1.0f);
    EXPECT_EQ(listener.up[1], 1.0f);

    struct Guarded {
        uint8_t block[48];
        uint8_t guard[8];
    };
    // Sends a block of 0x5A in and reads it back into memory filled with 0xC3. A copy that is too
    // short leaves 0xC3 within the first size bytes and fails the memcmp; one that is too long
    // changes the bytes behind them, for size 28 bytes 28 to 55.
    auto check = [](auto set, auto get, size_t size) {
        SCOPED_TRACE(size);
        Guarded in;
        std::memset(&in, 0x5A, sizeof(in));
        set(in.block);
        Guarded out;
        std::memset(&out, 0xC3, sizeof(out));
        get(out.block);
        EXPECT_EQ(std::memcmp(out.block, in.block, size), 0);
        for (size_t i = size; i < sizeof(out.block) + sizeof(out.guard); ++i) {
            ASSERT_EQ(reinterpret_cast<uint8_t*>(&out)[i], 0xC3) << i;
        }
    };
    check([&](void* p) { plugin.SetEmitterParams(static_cast<aulo::Emitter3DParams*>(p)); },
          [&](void* p) { plugin.GetEmitterParams(static_cast<aulo::Emitter3DParams*>(p)); }, 28);
    check([&](void* p) { plugin.SetListener(static_cast<aulo::Listener3DParams*>(p)); },
          [&](void* p) { plugin.GetListener(static_cast<aulo::Listener3DParams*>(p)); }, 48);
    check([&](void* p) { plugin.SetEmitterMotion(static_cast<aulo::Emitter3DMotion*>(p)); },
          [&](void* p) { plugin.GetEmitterMotion(static_cast<aulo::Emitter3DMotion*>(p)); }, 36);
}

}  // namespace
