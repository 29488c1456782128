/*
 * Writes and reads save containers. Every object is compressed, followed by its CRC, enciphered
 * into a block and put behind three size fields; the object count ends the file. A save runs
 * BeginSave, SaveObject for each object, then EndSave. It grows in a temporary file that takes the
 * target's name only once complete, while mCollected gathers the same bytes for an optional
 * upload. A load runs BeginLoad, LoadObject and EndLoad, which compares the count. The shared
 * manager holds at most one open save and one open load, and StartWorker runs cloud requests on
 * one thread per slot.
 */
#include "savegamelib/SaveGameManager.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/SaveFileCalls.h"
#include "savegamelib/Crc32.h"
#include "tolmar/Tolmar.h"
#include "zkf/io/Fs.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Thread.h"
#include "zkwebtools/Xxtea.h"

namespace savegamelib {

namespace {

// Guards the pointer gInstance, not the state of the manager behind it.
std::mutex gInstanceLock;
SaveGameManager* gInstance = nullptr;
SaveGameManager::RotationHook gRotationHook;

// Lowest byte first whatever the host's byte order, so 0x12345678 is stored as 78 56 34 12 and
// containers move between devices.
void PutWord(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetWord(const uint8_t* in)
{
    // Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

// The fixed file names of a save sit beside its target, so that no rename
// crosses file systems.
std::string BesideFile(const std::string& target, const char* name)
{
    // "/data/iap.lsf" gives "/data/" plus the name; a target without a slash gives the bare name.
    // Targets in one folder therefore share the same temporary and backup files.
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string(name) : target.substr(0, slash + 1) + name;
}

// With no hook set every step goes on; a hook that returns false makes RotateFiles behave as if
// the process had stopped there.
bool ContinueRotation(SaveGameManager::RotationStep step)
{
    return !gRotationHook || gRotationHook(step);
}

// The backup keeps the previous container when the file system has no
// second names for a file.
void CopyWholeFile(const std::string& from, const std::string& to)
{
    const int source = platform::OpenForReading(from.c_str());
    if (source < 0) {
        return;
    }
    const int64_t size = platform::FileSize(source);
    // An unknown size (-1) creates no target, so copied starts false and the size is never cast to
    // unsigned below.
    const int target = size >= 0 ? platform::CreateFile(to.c_str()) : -1;
    bool copied = target >= 0;
    std::array<uint8_t, 65536> chunk{};
    // 70000 bytes are copied as 65536 and then 4464; an empty file skips the loop and gives an
    // empty copy.
    for (uint64_t offset = 0; copied && offset < static_cast<uint64_t>(size); offset += chunk.size()) {
        const size_t count =
            static_cast<size_t>(std::min<uint64_t>(chunk.size(), static_cast<uint64_t>(size) - offset));
        copied =
            platform::ReadAt(source, chunk.data(), count, offset) && platform::WriteAll(target, chunk.data(), count);
    }
    copied = copied && platform::SyncFile(target);
    platform::CloseFile(target);
    platform::CloseFile(source);
    // A partial copy must not pass for a backup. The failure is not reported, and the rotation
    // goes on without one.
    if (!copied && target >= 0) {
        platform::RemoveFile(to.c_str());
    }
}

}  // namespace

SaveGameManager::SaveGameManager() = default;

SaveGameManager::~SaveGameManager()
{
    // Workers hold the manager; they finish before it goes.
    mListWorker.thread.reset();
    mUploadWorker.thread.reset();
    mRestoreWorker.thread.reset();
    platform::CloseFile(mWriteFile);
    platform::CloseFile(mReadFile);
}

// The manager is created on the first call and lives until ResetForTesting, so callers must not
// delete the pointer.
SaveGameManager* SaveGameManager::GetInstance()
{
    const std::lock_guard<std::mutex> lock(gInstanceLock);
    if (gInstance == nullptr) {
        gInstance = new SaveGameManager();
    }
    return gInstance;
}

void SaveGameManager::ResetForTesting()
{
    SaveGameManager* manager = nullptr;
    {
        const std::lock_guard<std::mutex> lock(gInstanceLock);
        // Only the pointer is taken under the lock. The delete below waits for the workers, and a
        // worker callback that calls GetInstance would block forever if the lock were still held.
        std::swap(manager, gInstance);
    }
    if (manager == nullptr) {
        return;
    }
    if (manager->mInitialized && manager->mServices != nullptr) {
        manager->mServices->RemoveUser();
    }
    delete manager;
}

// An empty hook, or nullptr, removes the one set before.
void SaveGameManager::SetRotationHook(RotationHook hook)
{
    gRotationHook = std::move(hook);
}

// Takes effect at the next BeginSave or BeginLoad; an open save keeps the full path it resolved
// when it began.
void SaveGameManager::SetDirectory(const std::string& directory)
{
    mDirectory = directory;
}

// An absolute name is returned unchanged, and "iap.lsf" under "/data" becomes "/data/iap.lsf". An
// empty result means there is no usable path, which BeginSave and BeginLoad turn into
// kResultNotOpen.
std::string SaveGameManager::ResolvePath(const char* name) const
{
    if (name == nullptr || name[0] == '\0') {
        return {};
    }
    if (name[0] == '/') {
        return name;
    }
    std::string directory = mDirectory.empty() ? std::string(zkf::GetHomeDir()) : mDirectory;
    if (directory.empty()) {
        return {};
    }
    if (directory.back() != '/') {
        directory += '/';
    }
    return directory + name;
}

// Later calls return at once, so AddUser runs once and is matched by the single RemoveUser in
// ResetForTesting. The client id counts only if the services have not been initialized yet.
bool SaveGameManager::Init(const char* clientId)
{
    if (mInitialized) {
        return true;
    }
    mServices = tolmar::Tolmar::GetInstance();
    mServices->AddUser();
    if (!tolmar::Tolmar::IsInitialized()) {
        mServices->Initialize(clientId, true, nullptr, nullptr);
    }
    mInitialized = true;
    return true;
}

// Works before Init as well, by going to the shared services instance directly. The record is
// fetched again on every call rather than kept.
tolmar::ClientRecord SaveGameManager::DeviceKey()
{
    tolmar::ClientRecord record;
    tolmar::Tolmar* services = mServices != nullptr ? mServices : tolmar::Tolmar::GetInstance();
    services->GetClientRecord(record);
    return record;
}

// A blocked call returns before anything is touched, so a save already open survives it. Past that
// check the earlier save is dropped, even if the new one then fails to open.
int32_t SaveGameManager::BeginSave(const char* targetName)
{
    if (mSavingBlocked.load()) {
        return kResultSavingBlocked;
    }
    platform::CloseFile(mWriteFile);
    mWriteFile = -1;
    mSaveOpen = false;
    mCollected.reset();
    const std::string target = ResolvePath(targetName);
    if (target.empty()) {
        return kResultNotOpen;
    }
    // Creating truncates, so whatever a stopped save left under the temporary name is discarded
    // here.
    mWriteFile = platform::CreateFile(BesideFile(target, kTempFileName).c_str());
    if (mWriteFile < 0) {
        return kResultNotOpen;
    }
    mTargetName = target;
    mCollected = std::make_unique<CloudSave>();
    mCollected->accountType = static_cast<int32_t>(mAccountType);
    mObjectCount = 0;
    // Set last, after the file and mCollected both exist; WriteObject and EndSave rely on this
    // flag for both.
    mSaveOpen = true;
    return 0;
}

int32_t SaveGameManager::SaveObject(const void* bytes, uint32_t size)
{
    if (!mSaveOpen) {
        return kResultNotOpen;
    }
    return WriteObject(bytes, size, DeviceKey());
}

// Removes only the temporary file: the target and its backup still hold what they held before
// BeginSave.
void SaveGameManager::AbandonSave()
{
    platform::CloseFile(mWriteFile);
    mWriteFile = -1;
    if (!mTargetName.empty()) {
        platform::RemoveFile(BesideFile(mTargetName, kTempFileName).c_str());
    }
    mCollected.reset();
    mSaveOpen = false;
}

// A missing parameter leaves the save open, since nothing was written. Every later failure
// abandons the whole save, so no container is completed with an object left out or cut short.
int32_t SaveGameManager::WriteObject(const void* bytes, uint32_t size, const tolmar::ClientRecord& key)
{
    if (!mSaveOpen) {
        return kResultNotOpen;
    }
    static const uint8_t kNothing = 0;
    if (bytes == nullptr) {
        if (size != 0) {
            return kResultMissingParameter;
        }
        // A null pointer with size 0 is a valid empty object; the CRC and zlib get a real address
        // even though no byte is read from it.
        bytes = &kNothing;
    }
    // An object the reader would refuse is not written: the container
    // would never load again.
    if (size > kMaxObjectSize) {
        AbandonSave();
        return kResultCompressFailed;
    }
    const uLong bound = compressBound(size);
    // Room for the worst-case stream and the 4 CRC bytes, rounded up to whole words: a bound of 14
    // gives (14 + 4 + 3) & ~3 = 20. The cipher works in this same buffer, so its padding must fit
    // too.
    const size_t capacity = (static_cast<size_t>(bound) + 4 + 3) & ~size_t{3};
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[capacity]());
    uLongf packed = bound;
    if (!work || compress(work.get(), &packed, static_cast<const Bytef*>(bytes), size) != Z_OK) {
        AbandonSave();
        return kResultCompressFailed;
    }
    // The CRC covers the object before compression, which lets ReadObject check the final result
    // and not just the stream.
    PutWord(work.get() + packed, Crc32(bytes, size));
    // For the object "a" the stream has 9 bytes, so sealed is 13 and block is 16. Both are stored,
    // because the reader needs block to find the next object and sealed to find where the CRC
    // ends.
    const uint32_t sealed = static_cast<uint32_t>(packed) + 4;
    const uint32_t block = static_cast<uint32_t>(zkwebtools::XxteaPaddedSize(sealed));
    if (!zkwebtools::XxteaEncrypt(work.get(), sealed, work.get(), capacity, key.numbers.data())) {
        AbandonSave();
        return kResultEncipherFailed;
    }
    uint8_t fields[12];
    PutWord(fields, size);
    PutWord(fields + 4, sealed);
    PutWord(fields + 8, block);
    if (!platform::WriteAll(mWriteFile, fields, sizeof(fields)) || !platform::WriteAll(mWriteFile, work.get(), block)) {
        AbandonSave();
        return kResultNotOpen;
    }
    // The same pieces in the same order as in the file, and only after both writes succeeded, so
    // the upload copy cannot run ahead of the container.
    mCollected->Append(fields, 4);
    mCollected->Append(fields + 4, 4);
    mCollected->Append(fields + 8, 4);
    mCollected->Append(work.get(), block);
    ++mObjectCount;
    return 0;
}

// Takes the complete temporary file to the target name and keeps the former target as the backup.
// The write descriptor is closed on every path, so the save cannot be continued after a failure
// here.
int32_t SaveGameManager::RotateFiles()
{
    const std::string temp = BesideFile(mTargetName, kTempFileName);
    const std::string backup = BesideFile(mTargetName, kBackupFileName);
    // The new container is on the disk before any name moves, and the target
    // name is replaced in one rename: whenever the process stops, the target
    // holds a whole container, the old or the new one.
    const bool synced = platform::SyncFile(mWriteFile);
    platform::CloseFile(mWriteFile);
    mWriteFile = -1;
    if (!synced || !ContinueRotation(RotationStep::kTempClosed)) {
        return kResultRenameFailed;
    }
    // link() refuses a name that already exists, so the old backup has to go before the new one
    // can be made.
    platform::RemoveFile(backup.c_str());
    if (!ContinueRotation(RotationStep::kBackupRemoved)) {
        return kResultRenameFailed;
    }
    // The link gives the old container a second name, which keeps it alive when the rename takes
    // over the target name. It also fails on a first save, where there is no target; FileExists
    // tells that case from a file system without links.
    if (!platform::LinkFile(mTargetName.c_str(), backup.c_str()) && platform::FileExists(mTargetName.c_str())) {
        CopyWholeFile(mTargetName, backup);
    }
    if (!ContinueRotation(RotationStep::kBackupLinked)) {
        return kResultRenameFailed;
    }
    if (!platform::RenameFile(temp.c_str(), mTargetName.c_str())) {
        return kResultRenameFailed;
    }
    // The answer is ignored: the new container is already in place, so the save has succeeded.
    ContinueRotation(RotationStep::kTargetReplaced);
    return 0;
}

// The file is finished first and uploaded second. A nonzero result from StartWorker, such as
// kResultWorkerBusy, therefore still leaves the new container on the disk. Without an upload the
// callback is not used.
int32_t SaveGameManager::EndSave(const char* description, bool upload, SaveGameCallback callback, void* userData)
{
    if (!mSaveOpen) {
        return kResultNotOpen;
    }
    mCollected->description = description != nullptr ? description : "";
    mCollected->keyRecord = DeviceKey();
    uint8_t count[4];
    PutWord(count, static_cast<uint32_t>(mObjectCount));
    if (!platform::WriteAll(mWriteFile, count, sizeof(count))) {
        AbandonSave();
        return kResultNotOpen;
    }
    // The count also closes the upload copy, which now has the complete container layout.
    mCollected->Append(count, sizeof(count));
    const int32_t rotated = RotateFiles();
    mSaveOpen = false;
    // Taken out of the member whatever the rotation returned, so it is freed on the early return
    // and nothing of this save remains for the next.
    std::unique_ptr<CloudSave> collected = std::move(mCollected);
    if (rotated != 0 || !upload) {
        return rotated;
    }
    auto request = std::make_unique<SaveGameRequest>();
    request->operation = SaveGameRequest::kUpload;
    request->callback = callback;
    request->userData = userData;
    request->save = std::move(*collected);
    return StartWorker(std::move(request), mUploadWorker, "UploadSaveToCloud Thread");
}

void SaveGameManager::CloseReadFile()
{
    platform::CloseFile(mReadFile);
    mReadFile = -1;
    mLoadOpen = false;
}

// Reads the count from the last 4 bytes but does not judge it yet; EndLoad does. A file of exactly
// 4 bytes is a valid container without objects.
int32_t SaveGameManager::BeginLoad(const char* fileName)
{
    // A load left open is closed first: its descriptor would leak otherwise.
    CloseReadFile();
    const std::string path = ResolvePath(fileName);
    if (path.empty()) {
        return kResultNotOpen;
    }
    mReadFile = platform::OpenForReading(path.c_str());
    if (mReadFile < 0) {
        return kResultNotOpen;
    }
    const int64_t size = platform::FileSize(mReadFile);
    uint8_t count[4];
    if (size < 4 || !platform::ReadAt(mReadFile, count, sizeof(count), static_cast<uint64_t>(size) - 4)) {
        CloseReadFile();
        return kResultNotOpen;
    }
    mStoredCount = static_cast<int32_t>(GetWord(count));
    mReadSize = static_cast<uint64_t>(size);
    mReadOffset = 0;
    mObjectsRead = 0;
    mLoadOpen = true;
    return 0;
}

// Uses the device's key; ReadObject does the same work under a key the caller supplies.
int32_t SaveGameManager::LoadObject(uint8_t** bytes, uint32_t* size)
{
    if (!mLoadOpen) {
        return kResultNotOpen;
    }
    return ReadObject(bytes, size, DeviceKey());
}

// On success the caller owns *bytes and releases it with std::free. On failure the outputs stay
// null and 0, and mReadOffset does not move, so another call meets the same object again.
int32_t SaveGameManager::ReadObject(uint8_t** bytes, uint32_t* size, const tolmar::ClientRecord& key)
{
    if (!mLoadOpen) {
        return kResultNotOpen;
    }
    if (bytes == nullptr || size == nullptr) {
        return kResultMissingParameter;
    }
    *bytes = nullptr;
    *size = 0;
    // Every size field is checked against the file before anything is
    // allocated: the objects end where the count begins.
    const uint64_t end = mReadSize - 4;
    uint8_t fields[12];
    if (mReadOffset + sizeof(fields) > end || !platform::ReadAt(mReadFile, fields, sizeof(fields), mReadOffset)) {
        return kResultCipherFailed;
    }
    const uint32_t objectSize = GetWord(fields);
    const uint32_t sealed = GetWord(fields + 4);
    const uint32_t block = GetWord(fields + 8);
    // The check above ensures 12 bytes before end, so this subtraction cannot wrap. In a 32-byte
    // file, end is 28 and the first block may take at most 28 - 0 - 12 = 16 bytes.
    if (block == 0 || block % 4 != 0 || block > end - mReadOffset - sizeof(fields)) {
        return kResultCipherFailed;
    }
    // A sealed length below 4 would wrap in sealed - 4 further down, and one above block would
    // read past the buffer. The object size is capped before it reaches malloc.
    if (sealed < 4 || sealed > block || objectSize > kMaxObjectSize) {
        return kResultInflateFailed;
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[block]);
    if (!data || !platform::ReadAt(mReadFile, data.get(), block, mReadOffset + sizeof(fields))) {
        return kResultCipherFailed;
    }
    // Deciphering under a wrong key can still succeed and yield noise; inflating and the CRC are
    // what reveal it.
    if (!zkwebtools::XxteaDecrypt(data.get(), block, data.get(), block, key.numbers.data())) {
        return kResultCipherFailed;
    }
    const uint32_t storedCrc = GetWord(data.get() + sealed - 4);
    // Exactly the object's size; an empty object still gets a byte, since
    // zlib needs somewhere to write.
    auto* out = static_cast<uint8_t*>(std::malloc(objectSize != 0 ? objectSize : 1));
    if (out == nullptr) {
        return kResultInflateFailed;
    }
    uLongf inflated = objectSize;
    // A stream that ends short of the stored size is as damaged as one that
    // runs past it: the bytes after it would be handed out unwritten.
    if (uncompress(out, &inflated, data.get(), sealed - 4) != Z_OK || inflated != objectSize) {
        std::free(out);
        return kResultInflateFailed;
    }
    if (Crc32(out, objectSize) != storedCrc) {
        std::free(out);
        return kResultCrcMismatch;
    }
    // Moves on only after the CRC matched, so mObjectsRead counts whole objects.
    mReadOffset += sizeof(fields) + block;
    ++mObjectsRead;
    *bytes = out;
    *size = objectSize;
    return 0;
}

// The file is closed whatever the outcome. Stopping early counts as an error: two objects read out
// of three give kResultObjectCount.
int32_t SaveGameManager::EndLoad()
{
    if (!mLoadOpen) {
        return kResultNotOpen;
    }
    CloseReadFile();
    // A negative count is ruled out first, because the cast would turn it into a large positive
    // number.
    return mStoredCount >= 0 && mObjectsRead == static_cast<uint32_t>(mStoredCount) ? 0 : kResultObjectCount;
}

// Starts the request on the slot's thread, with at most one running per slot. On failure the
// request is freed and no thread from this call remains in the slot.
int32_t SaveGameManager::StartWorker(std::unique_ptr<SaveGameRequest> request, WorkerSlot& slot, const char* name)
{
    std::unique_ptr<zkwebtools::Thread> finishing;
    {
        const zkwebtools::LockScope lock(&mMutex);
        if (slot.thread && slot.thread->GetState() == zkwebtools::Thread::kRunning) {
            // A worker that has called back only has its return left: the
            // next request waits for that rather than being refused, unless
            // it comes from that callback, on the worker itself.
            if (!slot.delivered.load(std::memory_order_acquire) ||
                slot.runner.load(std::memory_order_acquire) == std::this_thread::get_id()) {
                return kResultWorkerBusy;
            }
            finishing = std::move(slot.thread);
        }
    }
    // Joined outside the lock: the callback may start a request of its own.
    finishing.reset();

    const zkwebtools::LockScope lock(&mMutex);
    if (slot.thread && slot.thread->GetState() == zkwebtools::Thread::kRunning) {
        return kResultWorkerBusy;  // another caller started one meanwhile
    }
    slot.thread.reset();
    // Cleared before the thread starts; done later, this could wipe out what the new worker has
    // already stored.
    slot.delivered.store(false, std::memory_order_release);
    slot.runner.store(std::thread::id(), std::memory_order_release);
    request->runner = &slot.runner;
    request->delivered = &slot.delivered;
    auto thread = std::make_unique<zkwebtools::Thread>();
    SaveGameRequest* handed = request.get();
    thread->Init(&SaveGameManager::ThreadProc, this, handed, name);
    if (thread->GetState() == zkwebtools::Thread::kFailed) {
        return kResultThreadNotMade;
    }
    // Ownership is given up before Start, so the unique_ptr can never free a request that a
    // running worker is using. If Init failed above, it still frees it.
    request.release();
    thread->Start(zkwebtools::Thread::kAboveNormal);
    // A thread the system refused never runs the request: it is freed here,
    // and the slot stays free for the next call.
    if (thread->GetState() == zkwebtools::Thread::kFailed) {
        delete handed;
        return kResultThreadNotMade;
    }
    // Still under mMutex, so another caller cannot find the slot empty while this worker is
    // already running.
    slot.thread = std::move(thread);
    return 0;
}

}  // namespace savegamelib
