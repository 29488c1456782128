#include "tessel/collada/CColladaResFile.h"

#include <algorithm>

#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/IReadFile.h"

namespace tessel::collada {

CColladaResFile::CColladaResFile(const char* name, io::IReadFile* file, CColladaResFileManager& manager)
    : m_Name(name), m_Manager(&manager)
{
    if (file == nullptr) {
        m_Image.Error = "no file";
        return;
    }
    auto [resource, position] = manager.openPackagedFile(file);
    if (!resource) {
        m_Image.Error = "the package holds no resource entry";
        return;
    }
    m_WindowPosition = position;
    m_WindowSize = resource->getSize();
    m_Image.load(resource.get(), [this, &manager](const char* dependencyName) -> const SResFileImage* {
        boost::intrusive_ptr<CColladaResFile> dependency = manager.load(dependencyName, 0);
        if (!dependency) {
            return nullptr;
        }
        addDependency(dependency);
        return &dependency->getImage();
    });
}

CColladaResFile::~CColladaResFile()
{
    // Dependencies that only the cache and this file hold leave the cache.
    for (boost::intrusive_ptr<CColladaResFile>& dependency : m_Dependencies) {
        if (m_Manager != nullptr && dependency->getReferenceCount() == 2) {
            const std::string name = dependency->getName();
            dependency.reset();
            m_Manager->unload(name.c_str(), false);
        }
    }
}

u8* CColladaResFile::getRoot() const
{
    if (!m_Image.Valid) {
        return nullptr;
    }
    return m_Image.resolve(m_Image.readU32(res::layout::HeaderRoot), res::layout::RootSize);
}

void CColladaResFile::addDependency(const boost::intrusive_ptr<CColladaResFile>& other)
{
    if (other && other.get() != this &&
        std::find(m_Dependencies.begin(), m_Dependencies.end(), other) == m_Dependencies.end()) {
        m_Dependencies.push_back(other);
    }
}

}  // namespace tessel::collada
