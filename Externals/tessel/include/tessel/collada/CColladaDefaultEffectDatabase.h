#pragma once

#include <memory>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/video/IDefaultEffectDatabase.h"

namespace tessel::video {
class IMaterialRendererFactory;
}

namespace tessel::collada {

// The engine's built-in effects read from a ".bdae" file: each default
// renderer is the renderer of the file's effect of the same name, made by
// the process-wide Collada factory.
class CColladaDefaultEffectDatabase : public video::IDefaultEffectDatabase {
public:
    explicit CColladaDefaultEffectDatabase(const CColladaDatabase& db) : m_database(db) {}

    // The file opened through the resource file manager; null when it
    // cannot be. The renderer factory is not needed: effects carry their
    // own technique modifiers.
    static std::unique_ptr<video::IDefaultEffectDatabase> open(const char* fileName,
                                                               video::IMaterialRendererFactory* factory);

    boost::intrusive_ptr<video::CMaterialRenderer> getMaterialRenderer(video::IVideoDriver* driver,
                                                                       const char* effectName) override;

private:
    CColladaDatabase m_database;
};

}  // namespace tessel::collada
