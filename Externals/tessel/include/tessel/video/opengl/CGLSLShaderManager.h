#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/IShaderManager.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CGLSLShader.h"

namespace tessel::io {
class IFileSystem;
class IReadFile;
}  // namespace tessel::io

namespace tessel::video {

class CGLSLShaderCollection;
class CProgrammableGLDriver;

// The GLSL shader manager: reads "glsl.config" and the shader file map,
// turns shader files into compiled stages and caches them by name.
class CGLSLShaderManager : public IShaderManager {
public:
    explicit CGLSLShaderManager(io::IFileSystem* fileSystem);
    ~CGLSLShaderManager() override;

    // The driver must be a programmable GL driver.
    void init(IVideoDriver* driver, bool addWorkingDirectory) override;
    // Unloads every registered program (their tables stay) and forgets the
    // compiled stages.
    void unloadAll() override;
    // Drops the programs, then the stages, that only the caches hold; the
    // number of programs dropped.
    u32 removeUnusedPrograms() override;

    // ---- Programs from source texts (the renderer manager's fallback) ----
    boost::intrusive_ptr<IShaderProgram> getProgramFromSources(const char* name, const char* vertexFile,
                                                               const char* vertexText, const char* fragmentFile,
                                                               const char* fragmentText) override;
    // ---- end of programs from source texts ----

    // The program cached under `name`, else one built from the two stages
    // and cached when it links; null on failure, and nothing is cached then.
    // From a thread without a GL context the build runs on the main thread
    // and the caller waits for it.
    boost::intrusive_ptr<CGLSLProgram> getShaderProgram(const char* name, const char* vertexFile,
                                                        const char* vertexDefines, const char* fragmentFile,
                                                        const char* fragmentDefines, io::IReadFile* vertexSource,
                                                        io::IReadFile* fragmentSource);
    // Links the two stages into a program registered under `name`; null
    // when the link fails. A name already registered gives its program, or
    // null when that is a placeholder. Main thread.
    boost::intrusive_ptr<CGLSLProgram> createProgram(const char* name, const boost::intrusive_ptr<CGLSLShader>& vertex,
                                                     const boost::intrusive_ptr<CGLSLShader>& fragment);
    // Builds `program`'s substitutes: the trivial one (its vertex stage and a
    // flat colour, a new colour for every substitute) and the derived one
    // (both debug twins). Substitutes are not registered. Main thread.
    void createSubstitute(CGLSLProgram& program);
    // Both substitutes whatever the index; nothing for a program that is not
    // a GLSL one.
    void createSubstitute(IShaderProgram& program, u32 index) override;
    // The flat colour of the trivial substitute number `counter` (from 1),
    // as RGBA bytes.
    static u32 getSubstituteColour(u32 counter);

    // The registered GLSL program of `name`; null when none.
    boost::intrusive_ptr<CGLSLProgram> findProgram(const char* name) const;

    // The compiled stage of file `name` (or of `source` when given) for
    // `target` with `defines` (may be null); null on any failure. From a
    // thread without a GL context the work runs on the main thread and the
    // caller waits for it.
    boost::intrusive_ptr<CGLSLShader> loadShader(const char* name, u32 target, const char* defines,
                                                 io::IReadFile* source);

    // Reads the config text, '^' turned into new lines, unless it is loaded.
    void loadConfig(const char* fileName);
    // Reads "<directory>/file.map" unless it is loaded.
    void loadFileMap(const char* directory);

    // "%s.%s;%s;%s%s": name, "vert" (targets up to 8) or "frag", extra,
    // defines, config text, with every new line from the defines on written
    // as '^'. From the process buffer heap; the caller releases it. `size`
    // receives the buffer size, terminator included.
    char* makeCacheKey(const char* name, size_t nameLength, u32 target, const char* extra, size_t extraLength,
                       const char* defines, size_t definesLength, size_t* size = nullptr) const;
    // The cache name of a stage: name, stage word, extra, defines and config
    // text. The stage is part of it: one file gives a vertex and a fragment
    // stage. From the process buffer heap; `size` excludes the terminator.
    char* makeShaderName(const char* name, size_t nameLength, u32 target, const char* extra, size_t extraLength,
                         const char* defines, size_t definesLength, size_t* size = nullptr) const;

    // The file-map line of a stage: its path field and its two flags (A:
    // the source is already preprocessed, B: the stage uses discard). False
    // when the map has no such line.
    struct SFileMapEntry {
        const char* path;
        bool preprocessed;
        bool usesDiscard;
    };
    bool findFileMapEntry(const char* name, u32 target, const char* defines, SFileMapEntry& entry) const;

    // Null while "glsl.config" was not read.
    const char* getConfigText() const { return m_configText.get(); }
    bool isFileMapLoaded() const { return m_fileMapLoaded; }
    u32 getCachedShaderCount() const;

    // Every GLSL stage gets these source entries: 13 with the end marker,
    // 11 + 2n + 2 when n parameter macros were expanded.
    static constexpr size_t SOURCE_LIST_SIZE = 13;

private:
    struct SCStringLess {
        bool operator()(const char* a, const char* b) const;
    };

    boost::intrusive_ptr<CGLSLShader> loadShaderOnMainThread(const char* name, u32 target, const char* defines,
                                                             io::IReadFile* source);

    io::IFileSystem* m_fileSystem;
    CProgrammableGLDriver* m_glDriver = nullptr;
    std::unique_ptr<char[]> m_configText;
    // -1 until read; checked by any loading thread before the hand-over.
    std::atomic<s32> m_configLength{-1};
    std::mutex m_configLock;
    std::unique_ptr<char[]> m_fileMapText;
    std::map<const char*, SFileMapEntry, SCStringLess> m_fileMap;
    bool m_fileMapLoaded = false;
    // The collection's getId takes no lock, so lookups and adds share this.
    mutable std::mutex m_shaderLock;
    std::unique_ptr<CGLSLShaderCollection> m_shaders;
};

}  // namespace tessel::video
