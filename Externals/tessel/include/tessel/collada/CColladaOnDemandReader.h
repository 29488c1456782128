#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

namespace tessel::collada {

class CColladaResFile;

// Reads byte ranges of a resource by their offsets inside the resource, long
// after its file was loaded: straight from a bare file, or through a window
// named "onDemand" onto the package where the resource is stored. One reader
// serves one job on one thread; several may read the same resource at once.
class CColladaOnDemandReader {
public:
    // Reopens the file's absolute path through the manager's file system.
    explicit CColladaOnDemandReader(const CColladaResFile* file);
    // Reads through `readFile` (the package or bare file just opened).
    CColladaOnDemandReader(const CColladaResFile* file, io::IReadFile* readFile);
    virtual ~CColladaOnDemandReader();

    CColladaOnDemandReader(const CColladaOnDemandReader&) = delete;
    CColladaOnDemandReader& operator=(const CColladaOnDemandReader&) = delete;

    // Bytes read at `offset` in the resource: short or 0 past its end.
    virtual s32 read(u32 size, u32 offset, void* buffer, s32 unused1, s32 unused2);
    virtual s32 read(u32 size, u32 offset, void* buffer);

    io::IReadFile* getSource() const { return m_Source.get(); }

private:
    void setUp(const CColladaResFile* file, io::IReadFile* readFile);

    boost::intrusive_ptr<io::IReadFile> m_Source;
};

}  // namespace tessel::collada
