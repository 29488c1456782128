#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/IShaderProgram.h"

namespace tessel::video {

class CShaderProgramCollection;
class IBatcher;
class IShaderProgram;
class IVideoDriver;

// The driver's shader manager: the cache of shader programs by name and
// 16-bit id, each with its batching object. This plain form, which the null
// driver uses, knows no shading language: it hands out placeholder programs
// without driver objects. The GLSL manager compiles and links real ones.
//
// Programs are built and swept on the main thread; lookups by name may come
// from any thread, so every lookup and add of a program takes the manager's
// program lock (the registry's own name lookup takes none).
class IShaderManager {
public:
    IShaderManager();
    // Every program is released.
    virtual ~IShaderManager();
    IShaderManager(const IShaderManager&) = delete;
    IShaderManager& operator=(const IShaderManager&) = delete;

    // Called once by the driver's constructor. The working directory is the
    // engine file system's ("." without one); with `addWorkingDirectory` it
    // joins the end of the directory list.
    virtual void init(IVideoDriver* driver, bool addWorkingDirectory);
    // End of frame: drops the programs only the cache holds (a batching
    // object does not hold its program); the number dropped.
    virtual u32 removeUnusedPrograms();
    // Builds the debugging substitutes of `program`; nothing here.
    virtual void createSubstitute(IShaderProgram& /*program*/, u32 /*index*/) {}
    // Lets go of the driver objects of every program; their tables stay.
    virtual void unloadAll();
    // A new batcher of `program`'s pass, not holding the program.
    virtual boost::intrusive_ptr<IBatcher> createProgramInstance(const IShaderProgram& program);

    // Adds `path` to the shader directories unless it is there already.
    void addDirectory(const char* path, bool atFront);
    const std::vector<std::string>& getDirectories() const { return m_directories; }
    const std::string& getWorkingDirectory() const { return m_workingDirectory; }

    // Registers `program` under its name; false when every id is taken.
    bool addProgram(const boost::intrusive_ptr<IShaderProgram>& program);
    // The batching object of the program registered with `id`, made on
    // first request; null for an id nothing is registered with (substitutes
    // among them).
    boost::intrusive_ptr<IBatcher> getProgramInstance(u16 id);
    // End of frame: drops the batching objects only the cache holds; the
    // number dropped.
    u32 releaseUnusedInstances();
    // The program registered as `name`, else a new placeholder registered
    // under it; null when every id is taken.
    boost::intrusive_ptr<IShaderProgram> getOrCreatePlaceholderProgram(const char* name);

    // 0xFFFF when no program has that name.
    u16 getProgramId(const char* name) const;
    // Null when no program has that id.
    boost::intrusive_ptr<IShaderProgram> getProgram(u16 id) const;
    u32 getProgramCount() const;

    // ---- Programs from source texts (the renderer manager's fallback) ----
    // The program registered under `name`, else one built from the two
    // texts, which stand for the named files; null for a manager without a
    // shading language.
    virtual boost::intrusive_ptr<IShaderProgram> getProgramFromSources(const char* /*name*/, const char* /*vertexFile*/,
                                                                       const char* /*vertexText*/,
                                                                       const char* /*fragmentFile*/,
                                                                       const char* /*fragmentText*/)
    {
        return nullptr;
    }
    // ---- end of programs from source texts ----

    IVideoDriver* getVideoDriver() const { return m_driver; }

protected:
    // The registry and the lock every lookup and add of it takes.
    std::mutex& getProgramLock() const { return m_programLock; }
    CShaderProgramCollection& getPrograms() const { return *m_programs; }
    // Releases every program; for managers whose programs hold things that
    // must go after them.
    void clearPrograms();

private:
    mutable std::mutex m_programLock;
    std::unique_ptr<CShaderProgramCollection> m_programs;
    IVideoDriver* m_driver = nullptr;
    std::vector<std::string> m_directories;
    std::string m_workingDirectory = ".";
};

// How shader substitutes pick a replacement for a missing shader, for every
// material at once: 0 same or none, 1 same or trivial, 2 same or derived,
// 3 force none, 4 force trivial, 5 force derived. The developer tool sets it
// through the driver tweakable; main thread only.
s32 getGlobalShaderSubstituteType();
void setGlobalShaderSubstituteType(s32 type);

}  // namespace tessel::video
