// A program asked for by name once it is cached, as every material renderer
// does when it is created: the GLSL manager's locked lookup in its program
// registry beside a std::unordered_map<std::string, ...>::find that builds a
// key string for every lookup. Programs link against a GL whose every call
// is skipped except object creation and the status queries, which answer
// success.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "tessel/video/opengl/GLSLValues.h"

namespace bench_shader_programs {

namespace {

using namespace tessel;
using namespace tessel::video;

constexpr int kPrograms = 64;

// Serves both glGetShaderiv and glGetProgramiv, which share this signature. Queries other than the
// two statuses read 0.
void answerSuccess(gl::GLuint, gl::GLenum name, gl::GLint* value)
{
    *value = name == gl::COMPILE_STATUS || name == gl::LINK_STATUS ? 1 : 0;
}

gl::GLuint createObject()
{
    // GL reports a failed creation with 0, so the name must be nonzero; sharing 1 among all
    // objects is enough here.
    return 1;
}

gl::GLuint createShader(gl::GLenum)
{
    return 1;
}

void* statusOnlyLookup(const char* name)
{
    if (std::strcmp(name, "glCreateProgram") == 0) {
        return reinterpret_cast<void*>(&createObject);
    }
    if (std::strcmp(name, "glCreateShader") == 0) {
        return reinterpret_cast<void*>(&createShader);
    }
    if (std::strcmp(name, "glGetShaderiv") == 0 || std::strcmp(name, "glGetProgramiv") == 0) {
        return reinterpret_cast<void*>(&answerSuccess);
    }
    // Null marks the entry point as absent.
    return nullptr;
}

std::vector<std::string> makeNames()
{
    std::vector<std::string> names;
    char buffer[64];
    for (int i = 0; i < kPrograms; ++i) {
        // Index 7 gives "effects/track/surface_lit_007", 29 characters, which is past the
        // small-string buffer of the common std::string implementations.
        std::snprintf(buffer, sizeof buffer, "effects/track/surface_lit_%03d", i);
        names.emplace_back(buffer);
    }
    return names;
}

void BM_CachedShaderProgram(benchmark::State& state)
{
    boost::intrusive_ptr<CWin32GLDriver> driver = new CWin32GLDriver(nullptr, gl::SDispatch(), nullptr);
    driver->loadGLSLEntryPoints(&statusOnlyLookup);
    CGLSLShaderManager manager(nullptr);
    manager.init(driver.get(), false);
    const char* sources[] = {"", nullptr};
    boost::intrusive_ptr<CGLSLShader> vertex = new CGLSLShader("v", sources, 6, driver.get(), false, nullptr, true);
    boost::intrusive_ptr<CGLSLShader> fragment = new CGLSLShader("f", sources, 19, driver.get(), false, nullptr, true);
    const std::vector<std::string> names = makeNames();
    std::vector<boost::intrusive_ptr<CGLSLProgram>> programs;
    for (const std::string& name : names) {
        programs.push_back(manager.createProgram(name.c_str(), vertex, fragment));
    }
    // A program that failed to link would make the loop time something other than a cached hit, so
    // the run stops before it.
    if (manager.getProgramCount() != kPrograms) {
        state.SkipWithError("the programs did not link");
        return;
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            benchmark::DoNotOptimize(
                manager.getShaderProgram(name.c_str(), "v.glsl", nullptr, "f.glsl", nullptr, nullptr, nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_CachedShaderProgram);

void BM_ProgramUnorderedMapPeer(benchmark::State& state)
{
    const std::vector<std::string> names = makeNames();
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < names.size(); ++i) {
        map.emplace(names[i], static_cast<int>(i));
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            // c_str() forces a temporary std::string per lookup, so this side also starts from a
            // plain C string as the manager does.
            benchmark::DoNotOptimize(map.find(name.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPrograms);
}
BENCHMARK(BM_ProgramUnorderedMapPeer);

}  // namespace

}  // namespace bench_shader_programs
