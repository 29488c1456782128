/*
 * Makes the allocator refuse every request and expects the audio library to answer with null, -1
 * or an invalid object rather than crash. Each test first builds what must already exist, then
 * calls Refuse, then tries the operations under test. The handlers are global to the process, so
 * the fixture puts them back and destroys the shared file system and engine after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "AuloFixtures.h"
#include "aulo/core/AuloThread.h"
#include "aulo/core/Memory.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/decoder/DecoderRaw.h"
#include "aulo/decoder/DecoderStbVorbis.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/PackedArchive.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"
#include "aulo/io/ZipArchive.h"
#include "zkf/mem/MemoryImpl.h"

namespace {

void* RefuseAll(size_t, uint32_t)
{
    return nullptr;
}

// free accepts null, so releasing the result of a refused allocation does nothing.
void FreeRefusedBlock(void* block)
{
    free(block);
}

// Every operation that needs memory fails cleanly when the allocator says no.
class AllocationFailureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(aulotest::Fixtures().Has("stored.zip"));
        // The file system is made on first use and outlives the tests that
        // used it; these start without one, whatever ran before them.
        aulo::DestroyFileSystem();
    }
    // From here on each allocation through MemoryImpl fails, so objects a test needs must be made
    // earlier.
    void Refuse() { MemoryImpl::SetHandlers(RefuseAll, FreeRefusedBlock); }
    void TearDown() override
    {
        // The refusal ends first, so the teardown below runs with the normal allocator.
        MemoryImpl::SetHandlers(nullptr, nullptr);
        aulo::DestroyFileSystem();
        aulo::AuloEngine::DestroyAuloEngine();
    }
};

// Refuses from the start, so even the engine and file system singletons cannot be made. The thread
// object itself lives on the stack and must survive construction without a thread behind it.
TEST_F(AllocationFailureTest, NothingIsMadeWithoutMemory)
{
    Refuse();
    EXPECT_EQ(aulo::AuloEngine::GetAuloEngine(), nullptr);
    EXPECT_EQ(aulo::GetFileSystem(), nullptr);
    aulo::AuloThread thread([](void*, void*) {}, nullptr, nullptr, "no memory");
    EXPECT_FALSE(thread.HasThread());
    EXPECT_EQ(aulo::StreamMemoryBufferFactory(nullptr), nullptr);
}

// The file system is made before the refusal, so the failures come from opening, adding a path and
// mounting.
TEST_F(AllocationFailureTest, OpeningAndMountingFailWithoutMemory)
{
    aulo::FileSystemInterface* fileSystem = aulo::GetFileSystem();
    ASSERT_NE(fileSystem, nullptr);
    const std::string zip = aulotest::Fixture("stored.zip");
    const std::string packed = aulotest::Fixture("packed.pak");
    Refuse();
    EXPECT_EQ(fileSystem->OpenFile(zip.c_str(), 6), nullptr);
    EXPECT_EQ(fileSystem->PushBasePath("sounds/"), -1);
    EXPECT_EQ(fileSystem->AddArchive(zip.c_str(), true, false, true), -1);
    // The archive objects are on the stack; what fails is the memory they need for their contents.
    aulo::ZipArchive scanned(zip.c_str(), true, false);
    EXPECT_FALSE(scanned.IsValid());
    aulo::PackedArchive table(packed.c_str(), false, false, false);
    EXPECT_FALSE(table.IsValid());
    // The refused AddArchive must leave no half-mounted archive in the list.
    EXPECT_EQ(fileSystem->GetArchiveCount(), 0);
}

TEST_F(AllocationFailureTest, CopiedMemoryStreamStaysEmpty)
{
    const char bytes[] = "abc";
    aulo::MemoryBufferDesc desc;
    desc.data = bytes;
    desc.size = 3;
    // Asking for a copy is what makes the stream allocate. Failing that, it must report size 0 and
    // not fall back to the caller's three bytes.
    desc.copy = true;
    Refuse();
    aulo::StreamMemoryBuffer stream(desc);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.CreateNewCursor(), nullptr);
}

}  // namespace

namespace {

// Tries each decoder factory, and then a cursor on a decoder that already exists, since the two
// allocate separately.
TEST_F(AllocationFailureTest, DecodersAndCursorsAreNullWithoutMemory)
{
    using Factory = aulo::DecoderInterface* (*)(void*);
    const Factory factories[] = {aulo::DecoderRawFactory, aulo::DecoderMSWavFactory, aulo::DecoderStbVorbisFactory,
                                 aulo::DecoderMPC8Factory};
    aulo::DecoderInterface* decoders[4] = {};
    for (int i = 0; i < 4; ++i) {
        decoders[i] = factories[i](nullptr);
        ASSERT_NE(decoders[i], nullptr) << i;
    }
    const char bytes[] = "RIFF";
    aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{bytes, 4});
    aulo::StreamCursorInterface* cursor = stream.CreateNewCursor();
    Refuse();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(factories[i](nullptr), nullptr) << i;
        EXPECT_EQ(decoders[i]->CreateNewCursor(cursor), nullptr) << i;
    }
    // Memory is allowed again before the decoders and the cursor, made under the normal allocator,
    // are released.
    MemoryImpl::SetHandlers(nullptr, nullptr);
    for (aulo::DecoderInterface* decoder : decoders) {
        aulo::Delete(decoder);
    }
    stream.DestroyCursor(cursor);
}

}  // namespace
