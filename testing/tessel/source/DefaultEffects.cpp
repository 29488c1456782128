/*
 * Builds the effect package from the shader directory, writes it to `path` and makes the driver's
 * material renderer manager take its default effects from that file. The opener knows only the
 * path, so the file must still be there when the manager calls it.
 */
#include "zktest/tessel/DefaultEffects.h"

#include <fstream>
#include <vector>

#include "bdae/DefaultEffects.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDefaultEffectDatabase.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IVideoDriver.h"

namespace zktest::tessel {

bool InstallDefaultEffects(::tessel::video::IVideoDriver* driver, const std::string& path)
{
    // The shader files do not change while the tests run: built once a
    // process, written for every window.
    static const std::vector<::tessel::u8> bytes =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(ZK_DEFAULT_EFFECTS_DIR)));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream keeps a failed open, write or close in its state, so one check covers all three.
    // On failure the driver's opener is left as it was.
    if (!out) {
        return false;
    }
    driver->getMaterialRendererManager()->setDefaultEffectDatabaseOpener(
        [path](const char*, ::tessel::video::IMaterialRendererFactory* factory) {
            return ::tessel::collada::CColladaDefaultEffectDatabase::open(path.c_str(), factory);
        });
    return true;
}

}  // namespace zktest::tessel
