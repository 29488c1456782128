#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

namespace tessel::collada {

class CColladaResFileManager;

// One loaded binary Collada resource: its relocated image and the window of
// the package file it came from (on-demand blocks are read there later). Made
// by the manager, which caches it under its absolute path.
class CColladaResFile : public IReferenceCounted {
public:
    // Reads the resource of `file` (a package or a bare resource) through
    // `manager`, which also loads the dependency the resource names.
    CColladaResFile(const char* name, io::IReadFile* file, CColladaResFileManager& manager);
    ~CColladaResFile() override;

    CColladaResFile(const CColladaResFile&) = delete;
    CColladaResFile& operator=(const CColladaResFile&) = delete;

    const std::string& getName() const { return m_Name; }
    // The data position of the resource inside its package (0 for a bare file).
    s32 getWindowPosition() const { return m_WindowPosition; }
    s32 getWindowSize() const { return m_WindowSize; }
    // Whether reading and relocation succeeded.
    bool isRead() const { return m_Image.Valid; }
    const SResFileImage& getImage() const { return m_Image; }
    SResFileImage& getImage() { return m_Image; }
    // The 220-byte root record, or null.
    u8* getRoot() const;
    // Why reading failed, for the manager's message.
    const std::string& getError() const { return m_Image.Error; }

    // Keeps `other` alive while this file lives; each file is held once.
    void addDependency(const boost::intrusive_ptr<CColladaResFile>& other);
    const std::vector<boost::intrusive_ptr<CColladaResFile>>& getDependencies() const { return m_Dependencies; }

    // The manager went first: the file no longer unloads its dependencies.
    void detachManager() { m_Manager = nullptr; }

private:
    std::string m_Name;
    s32 m_WindowPosition = 0;
    s32 m_WindowSize = 0;
    SResFileImage m_Image;
    std::vector<boost::intrusive_ptr<CColladaResFile>> m_Dependencies;
    CColladaResFileManager* m_Manager;
};

}  // namespace tessel::collada
