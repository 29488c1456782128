/*
 * Turns a short list of animated targets into a package on disk and a database opened on it. A
 * test describes its channels with animationOf and passes the result to writeAnimation, which
 * wraps it in a scene, writes the file and opens it by name. The database is given nothing but
 * that name, so the fixture has to exist first, with its file system and resource manager in
 * place.
 */
#pragma once

// Resource files with animations, written with the bdae writer into a test
// folder and read through the resource file manager.
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tesseltest {

// A channel by UID and target type.
struct AnimatedTarget {
    AnimatedTarget(std::string uidText, tessel::s32 typeCode, tessel::u32 sub = 0, std::string parameterName = "")
        : uid(std::move(uidText)), type(typeCode), subIndex(sub), parameter(std::move(parameterName))
    {
    }

    std::string uid;
    tessel::s32 type;
    tessel::u32 subIndex;
    std::string parameter;
};

// Entry i of channels and entry i of targets describe the same channel, so both lists grow
// together. A single block spans the whole range.
inline bdae::Animation animationOf(const std::vector<AnimatedTarget>& targets, tessel::s32 start = 0,
                                   tessel::s32 end = 1000)
{
    bdae::Animation animation;
    for (const AnimatedTarget& target : targets) {
        animation.channels.push_back(target.uid);
        animation.targets.push_back({target.type, target.subIndex, target.parameter});
    }
    animation.range = {start, end};
    animation.blocks = {{start, end, {2, 0}}};
    return animation;
}

class AnimationFilesFixture {
public:
    AnimationFilesFixture()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())),
          manager(new tessel::collada::CColladaResFileManager(fileSystem.get()))
    {
    }
    void writeScene(const std::string& name, const bdae::Scene& scene) const
    {
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(scene));
        // Built from a pair of iterators, the string keeps zero bytes that a C string would end
        // at.
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    tessel::collada::CColladaDatabase writeAnimation(const std::string& name, const bdae::Animation& animation) const
    {
        bdae::Scene scene;
        scene.animation = animation;
        writeScene(name, scene);
        return tessel::collada::CColladaDatabase(name.c_str());
    }
    // Matches any part of a message, so a test can name just the words it cares about.
    bool logged(const std::string& text) const
    {
        for (const RecordingLogger::Message& m : logger.messages) {
            if (m.text.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The order of these members matters: the folder must exist before the file system built on
    // it, and that before the manager. Destruction runs the other way, so the heap scope outlives
    // them all.
    zktest::tessel::SharedStringHeapScope heap;
    FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> manager;
    RecordingLogger logger;
};

}  // namespace tesseltest
