#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "savegamelib/CloudSave.h"
#include "savegamelib/SaveGameRequest.h"
#include "tolmar/ClientRecord.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {
class Tolmar;
}
namespace zkwebtools {
class Thread;
}

namespace savegamelib {

// The cloud save library's manager: writes containers of enciphered objects
// through "tempSaveFile.dat" and "backupSaveFile.dat", reads them back with
// integrity checks, and keeps up to two copies of the player's container in
// the online storage service with a table of contents.
//
// Container file, all fields 32-bit little-endian: per object its size, the
// sealed length (zlib stream + 4 for the CRC-32), the block length (sealed
// length rounded up to 4) and the block (the sealed data enciphered as one
// XXTEA block under the device key); then the object count.
//
// Saves and loads share one state and take no lock: one save and one load
// at a time in the process. The mutex guards only the three worker slots.
class SaveGameManager {
public:
    static constexpr int32_t kResultCipherFailed = -6;
    static constexpr int32_t kResultInflateFailed = -7;
    static constexpr int32_t kResultEncipherFailed = -8;
    static constexpr int32_t kResultCompressFailed = -9;
    static constexpr int32_t kResultCrcMismatch = -10;
    static constexpr int32_t kResultBadTableOfContents = -13;
    static constexpr int32_t kResultThreadNotMade = -14;
    static constexpr int32_t kResultWorkerBusy = -15;
    static constexpr int32_t kResultNotOpen = -16;
    static constexpr int32_t kResultRenameFailed = -17;
    static constexpr int32_t kResultObjectCount = -18;
    static constexpr int32_t kResultMissingParameter = -22;
    static constexpr int32_t kResultBadMessage = -122;
    static constexpr int32_t kResultBadMessageVersion = -123;
    static constexpr int32_t kResultSavingBlocked = -125;
    static constexpr int32_t kResultNoQuota = -126;
    static constexpr int32_t kResultRefreshFailed = -302;
    static constexpr int32_t kResultNoServerTime = -5000;

    // No object is larger than this: a damaged size field must not make the
    // reader allocate gigabytes.
    static constexpr uint32_t kMaxObjectSize = 64u << 20;

    static constexpr const char* kTempFileName = "tempSaveFile.dat";
    static constexpr const char* kBackupFileName = "backupSaveFile.dat";
    static constexpr const char* kDownloadFileName = "tempSaveFile";
    static constexpr const char* kMessageRestoreFileName = "tempCCSave.dat";
    static constexpr const char* kTableOfContentsKey = "$savegamelib.objects.TOC";
    static constexpr const char* kSlotKeyPrefix = "$savegamelib.objects.key";

    // The manager, made on first use; it lives until the process ends.
    static SaveGameManager* GetInstance();

    // The first call counts this library as a user of the online-services
    // client (so that client is never shut down under it) and starts the
    // client's initialisation when needed. True, always.
    bool Init(const char* clientId);

    // Container writing: BeginSave truncates "tempSaveFile.dat" beside the
    // target; SaveObject appends an object under the device key; EndSave
    // writes the count and moves the new container to the target name,
    // the old one to "backupSaveFile.dat", and uploads it when asked.
    int32_t BeginSave(const char* targetName);
    int32_t SaveObject(const void* bytes, uint32_t size);
    int32_t EndSave(const char* description, bool upload, SaveGameCallback callback, void* userData);

    // Container reading. LoadObject hands out a buffer of exactly the
    // object's size (C allocator; the caller frees it), without a zero after
    // it. EndLoad answers -18 unless every stored object was read.
    int32_t BeginLoad(const char* fileName);
    int32_t LoadObject(uint8_t** bytes, uint32_t* size);
    int32_t EndLoad();

    // The same steps under an explicit key: restores re-encipher objects
    // written on another device.
    int32_t WriteObject(const void* bytes, uint32_t size, const tolmar::ClientRecord& key);
    int32_t ReadObject(uint8_t** bytes, uint32_t* size, const tolmar::ClientRecord& key);

    // Cloud operations. Each answers 0 or a failure code; the asynchronous
    // forms run on the slot's worker thread and report through the callback
    // (required), and their start answers 0, -14, -15 or -122.
    int32_t GetCloudSaves(int32_t* count, std::vector<CloudSave*>* list, bool async, SaveGameCallback callback,
                          void* userData);
    int32_t GetQuota(int32_t* max, int32_t* remaining, int32_t* total);
    int32_t RestoreCloudSave(const char* targetName, const CloudSave& save, bool async, SaveGameCallback callback,
                             void* userData);
    int32_t RestoreCloudSaveByKey(const char* targetName, int32_t accountType, const char* storageKey, bool async,
                                  SaveGameCallback callback, void* userData);
    // Restores into "tempCCSave.dat" (named in `fileName`); a success blocks
    // every later save of this process.
    int32_t RestoreFromMessage(const Json::Value* message, std::string* fileName, bool async, SaveGameCallback callback,
                               void* userData);
    int32_t UploadSaveToCloud(CloudSave& save);
    int32_t GetTableOfContents(Json::Value& document, int32_t accountType);
    int32_t SetTableOfContents(const Json::Value& document, int32_t accountType);
    int32_t RestoreFromStorage(const char* targetName, const char* accessToken, const tolmar::ClientRecord& key,
                               const char* storageKey);
    // The body of every worker: runs the request, calls back, frees it.
    static void ThreadProc(void* manager, void* request);

    // Relative file names resolve in this directory; empty (the default)
    // means the framework's home directory. Never the working directory.
    void SetDirectory(const std::string& directory);
    std::string ResolvePath(const char* name) const;

    // The steps of moving a finished container into place.
    enum class RotationStep { kTempClosed, kBackupRemoved, kBackupLinked, kTargetReplaced };
    // Tests: asked after each step; false stops the rotation there, as a
    // crash would (EndSave then fails with -17).
    using RotationHook = std::function<bool(RotationStep step)>;
    static void SetRotationHook(RotationHook hook);
    // Tests: ends the workers, lets the online client go and starts afresh
    // with a new manager.
    static void ResetForTesting();

    bool IsSaveOpen() const { return mSaveOpen; }
    bool IsLoadOpen() const { return mLoadOpen; }

    SaveGameManager(const SaveGameManager&) = delete;
    SaveGameManager& operator=(const SaveGameManager&) = delete;
    ~SaveGameManager();

private:
    SaveGameManager();

    tolmar::ClientRecord DeviceKey();
    // A failed write: the temporary file closed and deleted, the save closed.
    void AbandonSave();
    void CloseReadFile();
    int32_t RotateFiles();
    // One worker thread of a kind (listing, upload, restore): one request at
    // a time.
    struct WorkerSlot {
        std::unique_ptr<zkwebtools::Thread> thread;
        std::atomic<std::thread::id> runner{};
        std::atomic<bool> delivered{false};
    };
    int32_t StartWorker(std::unique_ptr<SaveGameRequest> request, WorkerSlot& slot, const char* name);
    int32_t Login(int32_t accountType);
    int32_t StoreContainer(const CloudSave& save);

    std::string mTargetName;
    std::unique_ptr<CloudSave> mCollected;
    tolmar::Tolmar* mServices = nullptr;
    int mWriteFile = -1;
    int mReadFile = -1;
    uint64_t mReadOffset = 0;
    uint64_t mReadSize = 0;
    int32_t mObjectCount = 0;
    // The count stored at the end of the container being loaded.
    int32_t mStoredCount = 0;
    uint32_t mObjectsRead = 0;
    std::atomic<bool> mSavingBlocked{false};
    uint32_t mAccountType = CloudSave::kAnonymousAccount;
    bool mSaveOpen = false;
    bool mLoadOpen = false;
    bool mInitialized = false;
    WorkerSlot mListWorker;
    WorkerSlot mUploadWorker;
    WorkerSlot mRestoreWorker;
    zkwebtools::Mutex mMutex;
    std::string mDirectory;
};

}  // namespace savegamelib
