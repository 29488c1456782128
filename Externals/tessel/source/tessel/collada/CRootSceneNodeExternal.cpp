// Scenes of other files joined to a scene: its external files, and the
// bindings by which their nodes hang under nodes of the including scene.
#include <set>
#include <string>

#include "tessel/CZkfDevice.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CForwardingTimeline.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/core/loadBytes.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/Printer.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::collada {

namespace {

// The external scene shares the including scene's timeline.
constexpr u32 SharedTimeline = 0x40;
// This flag is cleared on an external root just before it is added under the including scene.
constexpr u32 NodeFlagDrawnAlone = 0x2000;

// Files whose external files are being loaded on this thread: two files
// that list each other would otherwise load each other without end.
thread_local std::set<std::string> t_FilesLoadingExternals;

// Looks at the front animator alone. The cast gives null when that one is of another kind, so null
// means "none usable", not "no animators".
IColladaSceneNodeAnimator* firstColladaAnimator(const scene::ISceneNode& node)
{
    const scene::ISceneNode::AnimatorList& animators = node.getAnimators();
    return animators.empty() ? nullptr : dynamic_cast<IColladaSceneNodeAnimator*>(animators.front().get());
}

// The device's file system decides when it can be reached. Otherwise the path is cut at its last
// slash of either kind: "maps/town/a.bin" gives "maps/town", and "a.bin" gives ".".
std::string folderOf(video::IVideoDriver* driver, const std::string& path)
{
    io::IFileSystem* fileSystem =
        driver != nullptr && driver->getDevice() != nullptr ? driver->getDevice()->getFileSystem() : nullptr;
    if (fileSystem != nullptr) {
        return fileSystem->getFileDir(path.c_str());
    }
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Opens each listed file, builds its scene, moves the bound nodes under nodes of this scene and
// then adds what is left as a hidden child. The flags are not used as they come for the other
// file: the factory derives its load flags and scene flags from them.
void CRootSceneNode::loadExternalFiles(video::IVideoDriver* driver, u32 flags)
{
    const CColladaDatabase& database = getDatabase();
    CColladaFactory& factory = database.getFactory();
    if (!database.getResFile() || !factory.shouldLoadExternalFiles(database)) {
        return;
    }
    const std::string fileName = database.getFileName();
    // A failed insert means a call further up the stack is busy with this file. The entry belongs
    // to that call, so this return must not erase it.
    if (!t_FilesLoadingExternals.insert(fileName).second) {
        os::Printer::logf(ELL_ERROR, "External files of [%s] include it again; not loaded twice", fileName.c_str());
        return;
    }
    const u8* root = database.getRoot();
    const u32 count = root != nullptr ? core::loadBytes<u32>(root + 188) : 0;
    for (u32 i = 0; i < count; ++i) {
        const char* name = database.getExternalFileName(static_cast<s32>(i));
        // Leaving by break rather than return keeps the files joined so far and still reaches the
        // erase at the end.
        if (name == nullptr) {
            break;
        }
        const u32 loadFlags = factory.getExternalFileLoadFlags(database, name, flags);
        CColladaDatabase external(name, loadFlags, &factory);
        // The name is tried as written first, then beside the including file: "b.bin" listed by
        // "maps/a.bin" is looked for as "maps/b.bin".
        if (!external.getResFile()) {
            const std::string nearby = folderOf(driver, fileName) + "/" + name;
            external = CColladaDatabase(nearby.c_str(), loadFlags, &factory);
        }
        // A file that cannot be found ends the loop, so the entries after it are not tried. A file
        // refused for including this one is merely skipped.
        if (!external.getResFile()) {
            os::Printer::logf(ELL_ERROR, "External file [%s] not found", name);
            break;
        }
        // A file whose external files are being loaded further up would load
        // this one again, and the two files would hold each other for good.
        if (t_FilesLoadingExternals.count(external.getFileName()) != 0) {
            os::Printer::logf(ELL_ERROR, "External file [%s] of [%s] includes it again; not loaded twice", name,
                              fileName.c_str());
            continue;
        }
        database.getResFile()->addDependency(external.getResFile());
        const u32 sceneFlags = factory.getExternalSceneFlags(database, external, flags);
        const boost::intrusive_ptr<CRootSceneNode> externalRoot = external.constructScene(driver, sceneFlags);
        if (!externalRoot) {
            continue;
        }
        const u8* externalRecord = external.getRoot();
        // The bindings are those of the external file's own root record, and both of their ids are
        // strings of that file.
        const u32 bindings = externalRecord != nullptr ? core::loadBytes<u32>(externalRecord + 196) : 0;
        for (u32 b = 0; b < bindings; ++b) {
            const u8* binding = external.getBinding(static_cast<s32>(b));
            if (binding == nullptr) {
                break;
            }
            const char* sourceId = external.getString(binding);
            const char* targetId = external.getString(binding + 4);
            // The source is searched in the external scene and the target in this one, so the same
            // id may occur in both without confusion.
            boost::intrusive_ptr<scene::ISceneNode> source =
                sourceId != nullptr ? externalRoot->getSceneNodeFromUID(sourceId) : nullptr;
            boost::intrusive_ptr<scene::ISceneNode> target =
                targetId != nullptr ? getSceneNodeFromUID(targetId) : nullptr;
            if (!source || !target) {
                os::Printer::logf(ELL_ERROR, "Binding [%s] to [%s] failed, one of those 2 nodes was not found.",
                                  sourceId != nullptr ? sourceId : "", targetId != nullptr ? targetId : "");
                continue;
            }
            // The local pointer keeps the node alive between leaving its old parent and joining
            // the new one.
            source->remove();
            target->addChild(source.get());
        }
        // Both the caller's flags and the factory's answer must ask for sharing. The external
        // animator then gets a forwarding timeline built on this scene's controller.
        if ((flags & SharedTimeline) != 0 && (sceneFlags & SharedTimeline) != 0) {
            IColladaSceneNodeAnimator* own = firstColladaAnimator(*this);
            IColladaSceneNodeAnimator* theirs = firstColladaAnimator(*externalRoot);
            if (own != nullptr && theirs != nullptr && own->getTimelineController() != nullptr) {
                theirs->setTimelineController(new CForwardingTimeline(own->getTimelineController()));
            }
        }
        // Nodes moved out by the bindings no longer hang under this root, so hiding it leaves them
        // as they are. It must therefore come after the bindings.
        externalRoot->setVisible(false);
        externalRoot->setFlagBits(NodeFlagDrawnAlone, false);
        addChild(externalRoot.get());
    }
    // Without this, a later load of the same file on this thread would be refused as a loop.
    t_FilesLoadingExternals.erase(fileName);
}

}  // namespace tessel::collada
