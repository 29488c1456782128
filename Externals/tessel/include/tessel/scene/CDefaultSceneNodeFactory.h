#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNodeFactory.h"

namespace tessel::io {
class IFileSystem;
}

namespace tessel::scene {

class CSceneManager;

// The factory every scene manager starts with: the engine's own simple node
// kinds by name or code. "shadowVolume" and "billBoard" are listed but not
// built here, so that a factory added later can build them.
class CDefaultSceneNodeFactory : public ISceneNodeFactory {
public:
    // The manager owns the factory; the file system is kept for the node
    // types that read files.
    CDefaultSceneNodeFactory(CSceneManager* manager, io::IFileSystem* fileSystem);
    ~CDefaultSceneNodeFactory() override;

    boost::intrusive_ptr<ISceneNode> addSceneNode(const char* typeName, ISceneNode* parent) override;
    boost::intrusive_ptr<ISceneNode> addSceneNode(u32 typeCode, ISceneNode* parent) override;
    u32 getTypeCount() const override;
    u32 getTypeCodeAt(u32 index) const override;
    const char* getTypeName(u32 typeCode) const override;
    const char* getTypeNameAt(u32 index) const override;

    // The code of the first type named exactly `typeName` (case matters),
    // or 'unkn'.
    u32 lookUpTypeCode(const char* typeName) const;

private:
    CSceneManager* m_manager;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
};

}  // namespace tessel::scene
