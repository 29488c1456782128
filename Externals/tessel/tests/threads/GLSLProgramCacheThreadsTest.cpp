/*
 * Fills a shader manager with eight programs, then lets three loaders look those up in a loop
 * while the main thread adds 200 more. A stub GL reports every compile and link as successful, so
 * no real context is needed. The stop flag ends the loaders, and the miss counter and program
 * count are checked once they have joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "tessel/video/opengl/GLSLValues.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using namespace tessel::video;

// A GL that creates objects and answers success to every status query;
// every other call is skipped.
gl::GLuint createCacheObject()
{
    // Every object gets the same name, but it is nonzero because GL returns 0 from a create call
    // that failed.
    return 1;
}

gl::GLuint createCacheShader(gl::GLenum)
{
    return 1;
}

// Any other query, such as an info log length, gets 0.
void answerCacheStatus(gl::GLuint, gl::GLenum name, gl::GLint* value)
{
    *value = name == gl::COMPILE_STATUS || name == gl::LINK_STATUS ? 1 : 0;
}

// Stands in for the GL loader; a name not listed here resolves to null.
void* cacheLookup(const char* name)
{
    if (std::strcmp(name, "glCreateProgram") == 0) {
        return reinterpret_cast<void*>(&createCacheObject);
    }
    if (std::strcmp(name, "glCreateShader") == 0) {
        return reinterpret_cast<void*>(&createCacheShader);
    }
    if (std::strcmp(name, "glGetShaderiv") == 0 || std::strcmp(name, "glGetProgramiv") == 0) {
        return reinterpret_cast<void*>(&answerCacheStatus);
    }
    return nullptr;
}

std::string programName(int i)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "program%d", i);
    return buffer;
}

}  // namespace

// Loaders look cached programs up while the main thread adds programs and
// the registry grows; the lookups share the cache's lock with the adds.
TEST(GLSLProgramCacheThreadsTest, LookupsFromLoadersRaceNoAdd)
{
    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<CWin32GLDriver> driver = new CWin32GLDriver(nullptr, gl::SDispatch(), nullptr);
    driver->loadGLSLEntryPoints(&cacheLookup);
    CGLSLShaderManager manager(nullptr);
    manager.init(driver.get(), false);
    // One source string, then a null entry.
    const char* sources[] = {"", nullptr};
    boost::intrusive_ptr<CGLSLShader> vertex = new CGLSLShader("v", sources, 6, driver.get(), false, nullptr, true);
    boost::intrusive_ptr<CGLSLShader> fragment = new CGLSLShader("f", sources, 19, driver.get(), false, nullptr, true);
    constexpr int kCached = 8;
    constexpr int kAdded = 200;
    // These are in place before any loader starts, so a failed lookup later is an error and not a
    // matter of timing.
    for (int i = 0; i < kCached; ++i) {
        ASSERT_TRUE(manager.createProgram(programName(i).c_str(), vertex, fragment));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 3; ++t) {
        loaders.emplace_back([&] {
            while (!stop) {
                for (int i = 0; i < kCached; ++i) {
                    const std::string name = programName(i);
                    // The shader names match the "v" and "f" objects that every program was
                    // created from.
                    if (!manager.getShaderProgram(name.c_str(), "v", nullptr, "f", nullptr, nullptr, nullptr)) {
                        ++misses;
                    }
                }
            }
        });
    }
    for (int i = kCached; i < kCached + kAdded; ++i) {
        EXPECT_TRUE(manager.createProgram(programName(i).c_str(), vertex, fragment));
    }
    // Must come before the joins, since the loaders loop until they see it.
    stop = true;
    for (std::thread& loader : loaders) {
        loader.join();
    }
    EXPECT_EQ(misses, 0);
    // Exactly 8 + 200 = 208, so the lookups added no programs of their own.
    EXPECT_EQ(manager.getProgramCount(), static_cast<u32>(kCached + kAdded));
}
