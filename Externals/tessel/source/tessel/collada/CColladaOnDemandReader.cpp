/*
 * Reads blocks of a Collada resource file on request. Construction picks the source: the file
 * itself, or a limited view when the resource fills just a window of it. If that fails, no source
 * is set and reads return 0.
 */
#include "tessel/collada/CColladaOnDemandReader.h"

#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CLimitReadFile.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

CColladaOnDemandReader::CColladaOnDemandReader(const CColladaResFile* file)
{
    if (file == nullptr) {
        ZKF_ASSERT_MSG(false, "unproperly initialized collada res file: file reader string not set up");
        return;
    }
    CColladaResFileManager* manager = CColladaResFileManager::getInstance();
    io::IFileSystem* fileSystem = manager != nullptr ? manager->getFileSystem() : nullptr;
    boost::intrusive_ptr<io::IReadFile> opened =
        fileSystem != nullptr ? fileSystem->createAndOpenFile(file->getName().c_str()) : nullptr;
    if (!opened) {
        ZKF_ASSERT_MSG(false, "something is wrong with a res file's absolute path: \"%s\"; it should be valid",
                       file->getName().c_str());
        return;
    }
    setUp(file, opened.get());
}

// Uses a file the caller has already opened; a null argument leaves the reader without a source,
// with no assertion.
CColladaOnDemandReader::CColladaOnDemandReader(const CColladaResFile* file, io::IReadFile* readFile)
{
    if (file != nullptr && readFile != nullptr) {
        setUp(file, readFile);
    }
}

CColladaOnDemandReader::~CColladaOnDemandReader() = default;

void CColladaOnDemandReader::setUp(const CColladaResFile* file, io::IReadFile* readFile)
{
    if (file->getWindowPosition() == 0 && file->getWindowSize() == readFile->getSize()) {
        m_Source = readFile;
        return;
    }
    // The limited reader is given a size but no start, so this seek decides where its window
    // begins.
    if (!readFile->seek(file->getWindowPosition())) {
        return;
    }
    m_Source = new io::CLimitReadFile(readFile, file->getWindowSize(), "onDemand", nullptr, true);
}

s32 CColladaOnDemandReader::read(u32 size, u32 offset, void* buffer, s32 /*unused1*/, s32 /*unused2*/)
{
    return read(size, offset, buffer);
}

// Offsets count from the start of the window. With a size of 100, offset 100 already gives 0, as
// does a failed seek.
s32 CColladaOnDemandReader::read(u32 size, u32 offset, void* buffer)
{
    if (!m_Source || offset >= static_cast<u32>(m_Source->getSize()) || !m_Source->seek(static_cast<s32>(offset))) {
        return 0;
    }
    return m_Source->read(buffer, size);
}

}  // namespace tessel::collada
