#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNodeFactory.h"

namespace tessel::io {
class IFileSystem;
}

namespace tessel::scene {

class CSceneManager;

// The factory every scene manager starts with: the engine's node types by
// name. Its table is empty until those node types exist, so it makes
// nothing yet and knows no name.
class CDefaultSceneNodeFactory : public ISceneNodeFactory {
public:
    // The manager owns the factory; the file system is kept for the node
    // types that read files.
    CDefaultSceneNodeFactory(CSceneManager* manager, io::IFileSystem* fileSystem);
    ~CDefaultSceneNodeFactory() override;

    boost::intrusive_ptr<ISceneNode> addSceneNode(const char* typeName, ISceneNode* parent) override;
    const char* getTypeName(u32 type) const override;

private:
    CSceneManager* m_manager;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
};

}  // namespace tessel::scene
