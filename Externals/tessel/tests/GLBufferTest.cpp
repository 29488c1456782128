/*
 * Exercises the GL driver's buffer object over recording stubs, comparing the text of the GL calls
 * it makes with what each operation should send. The fixture brings up a driver whose
 * glBufferSubData is captured, so call arguments come from the stub's log and uploaded bytes from
 * a separate vector. A test creates a buffer and binds it, which gives it its GL names, and then
 * changes, maps, rotates or clones it. Uploads asked for by another thread go through the graphics
 * task queue, which the test runs by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "GLRecordingDispatch.h"
#include "RecordingLogger.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/opengl/CCommonGLDriverBuffer.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/mem/MemoryImpl.h"
#include "zkf/task/TaskManager.h"

namespace {

using tessel::u16;
using tessel::u32;
using tessel::u8;
using tesseltest::GLStub;
namespace video = tessel::video;
using GLBuffer = video::CCommonGLDriver::CBuffer;

// Answers for setContextQuery: this one claims a current GL context on whichever thread asks, and
// its counterpart below denies one everywhere, the main thread included.
bool always()
{
    return true;
}

bool never()
{
    return false;
}

// The bytes the last glBufferSubData received; the recording stub keeps no
// data.
std::vector<u8>& uploadedBytes()
{
    // A function-local static, since the capture is a plain GL entry and has no object in which to
    // keep the bytes.
    static std::vector<u8> bytes;
    return bytes;
}

// The recording entry the capture forwards to.
decltype(video::gl::SDispatch::glBufferSubData)& recordedBufferSubData()
{
    static decltype(video::gl::SDispatch::glBufferSubData) entry = nullptr;
    return entry;
}

void captureBufferSubData(video::gl::GLenum target, video::gl::GLintptr offset, video::gl::GLsizeiptr size,
                          const void* data)
{
    // The bytes are copied during the call, as the caller may free them afterwards. Forwarding
    // keeps the call in the stub's log too.
    const u8* bytes = static_cast<const u8*>(data);
    uploadedBytes().assign(bytes, bytes + size);
    recordedBufferSubData()(target, offset, size, data);
}

// A driver whose buffer uploads keep their bytes.
class CapturingGLDriver : public video::CWin32GLDriver {
public:
    CapturingGLDriver()
        : video::CWin32GLDriver(nullptr, tesseltest::makeRecordingGL11Dispatch(), tesseltest::recordingLookup)
    {
    }
    void captureUploads()
    {
        // The present entry is saved before it is replaced. Call this once per driver: a second
        // call would save the capture as its own target, and the next upload would recurse without
        // end.
        recordedBufferSubData() = m_gl.glBufferSubData;
        m_gl.glBufferSubData = &captureBufferSubData;
    }
};

class GLBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLStub& stub = GLStub::get();
        stub.reset();
        stub.strings[video::gl::VERSION] = "4.5 (Compatibility Profile) Mesa 22.3.6";
        stub.strings[video::gl::SHADING_LANGUAGE_VERSION] = "4.50";
        stub.strings[video::gl::EXTENSIONS] = "GL_ARB_framebuffer_object GL_ARB_map_buffer_range";
        driver = new CapturingGLDriver;
        driver->setContextQuery(&always);
        ASSERT_TRUE(driver->init(video::SGLWindowHandles(), tessel::core::dimension2di(64, 64)));
        // Runs after init, so that the saved entry is the one init left in the dispatch. The log
        // is cleared last, and a test then counts just its own calls.
        driver->captureUploads();
        stub.calls.clear();
    }
    void TearDown() override
    {
        // The driver goes first, so that any GL call of its destruction still meets the stubs and
        // is wiped by the reset.
        driver = nullptr;
        GLStub::get().reset();
    }

    // A vertex buffer of `size` bytes of client data (0, 1, 2, ...).
    boost::intrusive_ptr<GLBuffer> makeBuffer(u32 size, u8 copies, bool clientData = true, u16 type = 0)
    {
        // Stays null without client data. The buffer then has no bytes of its own to hand out,
        // which is how the map and clone tests make it go to GL.
        u8* bytes = nullptr;
        if (clientData) {
            bytes = new u8[size];
            for (u32 i = 0; i < size; ++i) {
                bytes[i] = static_cast<u8>(i);
            }
        }
        video::SBufferDesc desc(type, video::EBU_DYNAMIC, size, bytes, true, copies);
        boost::intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(desc);
        // The cast is unchecked and relies on the GL driver creating its own CBuffer type.
        return static_cast<GLBuffer*>(buffer.get());
    }
    // Writes `size` bytes at `offset` through a recording map of the client
    // data.
    static void change(video::IBuffer& buffer, u32 offset, u32 size)
    {
        void* bytes = buffer.map(video::EBMA_WRITE, offset, size, video::EBMF_RECORD_RANGE);
        // A failed assertion leaves this helper alone; the test that called it carries on.
        ASSERT_NE(bytes, nullptr);
        std::memset(bytes, 0xAB, size);
        buffer.unmap();
    }
    const std::vector<std::string>& calls() const { return GLStub::get().calls; }

    tesseltest::RecordingLogger log;
    boost::intrusive_ptr<CapturingGLDriver> driver;
};

TEST_F(GLBufferTest, FirstBindCreatesEveryHostCopyAndChargesTheCounters)
{
    boost::intrusive_ptr<GLBuffer> buffer = makeBuffer(64, 3);
    // The three copies are created together on the first bind, and each is filled with a
    // glBufferData of its own. In the recorded text 34962 is GL_ARRAY_BUFFER and 35048 is
    // GL_DYNAMIC_DRAW.
    buffer->bind(0, 0);
    EXPECT_TRUE(buffer->isBound());
    EXPECT_EQ(GLStub::get().count("glGenBuffers(3)"), 1u);
    EXPECT_EQ(GLStub::get().count("glBufferData(34962,64,p,35048)"), 3u);
    EXPECT_EQ(buffer->getGLName(0), 1u);
    EXPECT_EQ(buffer->getGLName(2), 3u);
    // The last copy, name 3, is the one left bound. The counter is charged for all three copies: 3
    // * 64 = 192.
    EXPECT_EQ(driver->getBoundBuffer(0), 3u);
    EXPECT_EQ(driver->getVideoMemory(1), 192u);

    // The memory category flag in the type moves the charge from counter 1 to counter 2.
    boost::intrusive_ptr<GLBuffer> debug = makeBuffer(16, 1, true, static_cast<u16>(video::EBF_MEMORY_CATEGORY));
    debug->bind(0, 0);
    EXPECT_EQ(driver->getVideoMemory(2), 16u);

    // Both ways of letting go give the memory back: an explicit unbind here, and dropping the last
    // reference below.
    buffer->unbind(0, 0);
    EXPECT_EQ(driver->getVideoMemory(1), 0u);
    EXPECT_EQ(GLStub::get().count("glDeleteBuffers(3,p)"), 1u);
    debug = nullptr;
    EXPECT_EQ(driver->getVideoMemory(2), 0u);
}

TEST_F(GLBufferTest, RotationsWalkTheCopies)
{
    boost::intrusive_ptr<GLBuffer> three = makeBuffer(8, 3);
    three->bind(0, 0);
    std::vector<u32> names;
    // Names 1, 2 and 3 belong to copies 0, 1 and 2. Rotation starts from copy 0, so the four steps
    // give 2 and 3, wrap to 1 and reach 2 again.
    for (int i = 0; i < 4; ++i) {
        names.push_back(three->rotate());
    }
    EXPECT_EQ(names, (std::vector<u32>{2, 3, 1, 2}));

    boost::intrusive_ptr<GLBuffer> one = makeBuffer(8, 1);
    one->bind(0, 0);
    EXPECT_EQ(one->rotate(), one->getGLName(0));
    EXPECT_EQ(one->rotate(), one->getGLName(0));
}

TEST_F(GLBufferTest, CopiesRotateOnlyAfterADraw)
{
    boost::intrusive_ptr<GLBuffer> buffer = makeBuffer(64, 2);
    buffer->bind(0, 0);
    // Creation counts as a use of the current copy.
    change(*buffer, 0, 4);
    buffer->bind(0, 0);
    EXPECT_EQ(buffer->getCurrentCopy(), 1u);
    // Nothing has drawn from copy 1 yet, so these two changes go into it in place and the current
    // copy stays 1.
    change(*buffer, 0, 4);
    buffer->bind(0, 0);
    change(*buffer, 8, 4);
    buffer->bind(0, 0);
    EXPECT_EQ(buffer->getCurrentCopy(), 1u);
    // Once copy 1 is marked as drawn, the next change moves on, wrapping from 1 to 0 as there are
    // two copies.
    buffer->markDrawn();
    change(*buffer, 0, 4);
    buffer->bind(0, 0);
    EXPECT_EQ(buffer->getCurrentCopy(), 0u);
}

TEST_F(GLBufferTest, ChangedRangesCoalesceWithTheDriversGap)
{
    // The changed ranges are bytes 0 to 15 and 40 to 55, with 24 untouched bytes between them. A
    // gap of 32 covers that hole and gives one upload of 56 bytes; a gap of 16 does not, and gives
    // two uploads of 16.
    struct Case {
        u32 gap;
        std::vector<std::string> uploads;
    } cases[] = {
        {32, {"glBufferSubData(34962,0,56,p)"}},
        {16, {"glBufferSubData(34962,0,16,p)", "glBufferSubData(34962,40,16,p)"}},
    };
    for (const Case& c : cases) {
        driver->setRangeMergeGap(c.gap);
        boost::intrusive_ptr<GLBuffer> buffer = makeBuffer(64, 1);
        buffer->bind(0, 0);
        change(*buffer, 0, 16);
        change(*buffer, 40, 16);
        // Drops the calls made by creation, so that the list holds what the second bind uploads.
        GLStub::get().calls.clear();
        buffer->bind(0, 0);
        std::vector<std::string> uploads;
        for (const std::string& call : calls()) {
            if (call.rfind("glBufferSubData", 0) == 0) {
                uploads.push_back(call);
            }
        }
        EXPECT_EQ(uploads, c.uploads) << c.gap;
    }
}

TEST_F(GLBufferTest, MappingAsksGLForTheRangeAndNeverUnsynchronisedIntoADrawnCopy)
{
    boost::intrusive_ptr<GLBuffer> one = makeBuffer(64, 1, false);
    one->bind(0, 0);
    GLStub::get().calls.clear();
    ASSERT_NE(one->map(video::EBMA_WRITE, 16, 8, video::EBMF_UNSYNCHRONIZED | video::EBMF_DISCARD), nullptr);
    one->unmap();
    // The access value 6 is write (2) plus invalidate range (4). The discard is passed on, while
    // the unsynchronised request is dropped, because a sole copy counts as used from its creation
    // on.
    EXPECT_EQ(GLStub::get().count("glMapBufferRange(34962,16,8,6)"), 1u);
    EXPECT_EQ(GLStub::get().count("glUnmapBuffer(34962)"), 1u);

    // A second copy that nothing drew from may be written unsynchronised.
    boost::intrusive_ptr<GLBuffer> two = makeBuffer(64, 2, false);
    two->bind(0, 0);
    GLStub::get().calls.clear();
    ASSERT_NE(two->map(video::EBMA_WRITE, 0, 8, video::EBMF_UNSYNCHRONIZED), nullptr);
    two->unmap();
    // The access value 34 is write (2) plus unsynchronised (32).
    EXPECT_EQ(GLStub::get().count("glMapBufferRange(34962,0,8,34)"), 1u);

    // With read mapping switched off the map answers null, as this buffer has no client bytes to
    // give instead.
    driver->setFeature(video::EVDF_HW_MAP_BUFFER_READ, false);
    EXPECT_EQ(one->map(video::EBMA_READ, 0, 8, 0), nullptr);
}

TEST_F(GLBufferTest, CloneReadsTheContentBack)
{
    boost::intrusive_ptr<GLBuffer> source = makeBuffer(16, 1, false);
    source->bind(0, 0);
    // The stub's memory plays the part of GL's storage. The clone must come back with these bytes
    // as client data, so its last one is 100 + 15 = 115.
    for (u32 i = 0; i < 16; ++i) {
        GLStub::get().memory[i] = static_cast<u8>(100 + i);
    }
    boost::intrusive_ptr<video::IBuffer> copy = source->clone(video::SBufferDesc(0, video::EBU_STATIC, 16));
    ASSERT_TRUE(copy);
    ASSERT_NE(copy->getClientData(), nullptr);
    EXPECT_EQ(static_cast<const u8*>(copy->getClientData())[15], 115);
    // The map used for reading back has to be closed again, or the source could not be used as
    // before.
    EXPECT_FALSE(source->isMapped());
}

// Uploads asked for by a thread without GL run on the main thread; a queued
// upload copies or takes over the caller's bytes as its flags say.
TEST_F(GLBufferTest, UploadsFromAThreadWithoutGLFollowTheirFlags)
{
    using GLB = video::CBuffer;
    boost::intrusive_ptr<GLBuffer> buffer = makeBuffer(64, 1, false);
    // Bound while the query still says yes, so that the GL object exists before the uploads begin.
    buffer->bind(0, 0);
    driver->setContextQuery(&never);
    zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_GRAPHICS);

    struct SCase {
        const char* name;
        u32 flags;
    };
    const SCase cases[] = {
        {"copy", 0x10 | GLB::EMTU_NO_WAIT | GLB::EMTU_COPY},
        {"hand over", 0x10 | GLB::EMTU_NO_WAIT | GLB::EMTU_HAND_OVER},
    };
    for (const SCase& c : cases) {
        uploadedBytes().clear();
        bool answered = true;
        std::thread loader([&] {
            // The block comes from MemoryImpl because the hand-over case does not free it here:
            // the queued upload takes it over.
            u8* bytes = static_cast<u8*>(MemoryImpl::AllocWithFlags(8, 0));
            std::memset(bytes, 0x5A, 8);
            answered = buffer->updateRangeOnMainThread(4, 8, bytes, c.flags, 0);
            // A copied block is the caller's to free at once.
            if ((c.flags & GLB::EMTU_COPY) != 0) {
                std::memset(bytes, 0, 8);
                MemoryImpl::Free(bytes);
            }
        });
        // The loader can be joined before the queue has run, since with EMTU_NO_WAIT it does not
        // wait. Its answer is false because the bytes have not reached GL yet.
        loader.join();
        EXPECT_FALSE(answered) << c.name;
        EXPECT_TRUE(uploadedBytes().empty()) << c.name;
        // Runs the queued upload on this thread. In the copy case the loader's block has already
        // been zeroed and freed, so finding 0x5A proves that the queue kept bytes of its own.
        while (queue.RunOneTask()) {}
        EXPECT_EQ(uploadedBytes(), std::vector<u8>(8, 0x5A)) << c.name;
    }

    // Without EMTU_NO_WAIT the loader waits until the main thread ran it.
    uploadedBytes().clear();
    std::atomic<bool> done{false};
    const u8 waited[4] = {1, 2, 3, 4};
    std::thread loader([&] {
        EXPECT_TRUE(buffer->updateRangeOnMainThread(0, 4, waited, 0x10, 0));
        done = true;
    });
    // Tasks have to be run before the join: joining first would leave the loader waiting for a
    // task that this thread never gets to run.
    while (!done) {
        queue.RunOneTask();
        std::this_thread::yield();
    }
    loader.join();
    EXPECT_EQ(uploadedBytes(), (std::vector<u8>{1, 2, 3, 4}));
}

}  // namespace
