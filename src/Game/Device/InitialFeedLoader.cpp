/*
 * Reads the feed file from the data directory and passes its text to the offline store, driven by
 * a small state machine that Update advances. Nothing happens until a state is set from outside,
 * and the store is destroyed along with the loader.
 */
#include "Game/Device/InitialFeedLoader.h"

#include <cstdio>
#include <string>

#include "ZKLegacy/Commons.h"
#include "oi/OfflineStore.h"
#include "zkf/io/Fs.h"

namespace {

InitialFeedLoader* sInitialFeedLoaderInstance = nullptr;

// Appends to text, so the caller passes an empty string. An empty file counts as success; after a
// read error text may hold a part of the file.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, read);
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace

InitialFeedLoader* InitialFeedLoader::GetInstance()
{
    if (sInitialFeedLoaderInstance == nullptr) {
        sInitialFeedLoaderInstance = new InitialFeedLoader();
    }
    return sInitialFeedLoaderInstance;
}

// Lets a caller ask without creating the loader, as GetInstance would.
bool InitialFeedLoader::Exists()
{
    return sInitialFeedLoaderInstance != nullptr;
}

void InitialFeedLoader::DestroyInstance()
{
    delete sInitialFeedLoaderInstance;
    sInitialFeedLoaderInstance = nullptr;
}

InitialFeedLoader::InitialFeedLoader()
{
    ZKLegacy::Api::debug_out("InitialFeedLoader::InitialFeedLoader");
}

InitialFeedLoader::~InitialFeedLoader()
{
    oi::OfflineStore::DestroyInstance();
    ZKLegacy::Api::debug_out("InitialFeedLoader::~InitialFeedLoader");
}

void InitialFeedLoader::Update()
{
    switch (m_state) {
    case kReadRequested: {
        zkf::Fs* fs = zkf::Fs::GetInstance();
        const char* dataDir = fs != nullptr ? fs->GetDataDir() : nullptr;
        // Without a file system object or data directory, the working directory is used.
        const std::string path = std::string(dataDir != nullptr ? dataDir : ".") + "/" + kFeedFileName;
        std::string feed;
        if (!ReadWholeFile(path, feed)) {
            // The state stays kReadRequested, which is what makes the next Update try again.
            return;
        }
        oi::OfflineStore::GetInstance()->Init(feed);
        m_state = kReadDone;
        return;
    }
    case kPending:
        m_state = kPendingDone;
        return;
    default:
        return;
    }
}
