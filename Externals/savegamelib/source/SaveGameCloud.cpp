// The cloud side of the manager: the table of contents, listing, quota,
// upload and the three restores, and the worker body that runs them.
#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "platform/SaveFileCalls.h"
#include "savegamelib/SaveGameManager.h"
#include "tolmar/ServiceResponse.h"
#include "tolmar/Tolmar.h"
#include "zkwebtools/Base64.h"

namespace savegamelib {

namespace {

constexpr const char* kOwnMe = "me";

tolmar::Tolmar* CloudServices()
{
    return tolmar::Tolmar::GetInstance();
}

// Answers just whether the text parsed; the parser's error text is dropped. An empty text does not
// parse, so an empty answer from the service ends as a failure in the callers.
bool ParseCloudJson(const std::string& text, Json::Value& value)
{
    std::istringstream stream(text);
    std::string errors;
    Json::CharReaderBuilder builder;
    return Json::parseFromStream(builder, stream, &value, &errors);
}

// The table's "Date" texts: the leading decimal digits, 0 without any.
uint32_t ReadCloudDate(const Json::Value& entry)
{
    // An entry without a readable date counts as 0, older than one with a real date, so an upload
    // that must replace a copy picks it first.
    if (!entry.isObject() || !entry["Date"].isString()) {
        return 0;
    }
    const std::string text = entry["Date"].asString();
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // The value is at most 4294967295 before this step, so ten times it plus 9 fits easily in
        // 64 bits and the check below sees the true number. "12ab" gives 12; "4294967296" is held
        // at 4294967295.
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) {
            return UINT32_MAX;
        }
    }
    return static_cast<uint32_t>(value);
}

// The key's 16 bytes are its four words in little-endian order.
std::string CloudKeyText(const tolmar::ClientRecord& record)
{
    uint8_t bytes[16];
    for (size_t word = 0; word < 4; ++word) {
        for (size_t byte = 0; byte < 4; ++byte) {
            // Shifting gives the same bytes on a machine of either byte order: the word 0x04030201
            // becomes 01 02 03 04.
            bytes[word * 4 + byte] = static_cast<uint8_t>(record.numbers[word] >> (8 * byte));
        }
    }
    std::string text;
    zkwebtools::Base64Encode(bytes, sizeof(bytes), text);
    return text;
}

// The inverse of CloudKeyText: the bytes 01 02 03 04 become the word 0x04030201 again. A key
// written by one device must come back with the same four words on another, or its objects cannot
// be deciphered.
tolmar::ClientRecord CloudKeyFromText(const std::string& text)
{
    // Zeroed so that all four words are defined even when the text yields fewer than 16 bytes.
    uint8_t bytes[16] = {};
    zkwebtools::Base64Decode(text.data(), text.size(), bytes, sizeof(bytes), false);
    tolmar::ClientRecord record;
    for (size_t word = 0; word < 4; ++word) {
        record.numbers[word] = uint32_t{bytes[word * 4]} | (uint32_t{bytes[word * 4 + 1]} << 8) |
                               (uint32_t{bytes[word * 4 + 2]} << 16) | (uint32_t{bytes[word * 4 + 3]} << 24);
    }
    return record;
}

// The date as an unsigned 32-bit decimal, whatever the width of long.
std::string CloudDateText(uint32_t date)
{
    char text[16];
    // The largest date, 4294967295, takes ten digits and the closing zero, so 16 characters are
    // enough.
    std::snprintf(text, sizeof(text), "%u", date);
    return text;
}

// Writes the four fields that describe a save and leaves the rest of the entry alone. An entry
// being replaced thus keeps its "MivvelFileKey", and the new container goes to the same place in
// the storage.
void FillCloudEntry(Json::Value& entry, const CloudSave& save)
{
    entry["Date"] = CloudDateText(save.date);
    entry["Description"] = save.description;
    entry["Version"] = save.version;
    entry["ZKUID"] = CloudKeyText(save.keyRecord);
}

}  // namespace

// Fetches and checks the table; `document` is assigned only on success, so a failure leaves the
// caller's value as it was. The service's own code is passed on unchanged, because
// UploadSaveToCloud tells a 404 (no table yet) from other failures.
int32_t SaveGameManager::GetTableOfContents(Json::Value& document, int32_t accountType)
{
    uint8_t* data = nullptr;
    int32_t size = 0;
    const int32_t result = CloudServices()->StorageGetData(kTableOfContentsKey, &data, &size, accountType, accountType,
                                                           kOwnMe, false, nullptr, nullptr);
    // The text is taken by its length, not up to a zero byte, and copied before the buffer is
    // freed. Both happen before the result is judged, so a failed call does not leak a buffer.
    const std::string text = data != nullptr && size > 0 ? std::string(reinterpret_cast<char*>(data), size) : "";
    std::free(data);
    if (result != 0) {
        return result;
    }
    Json::Value parsed;
    if (!ParseCloudJson(text, parsed) || !parsed.isObject() || !parsed["TOC"].isObject()) {
        return kResultBadTableOfContents;
    }
    document = std::move(parsed);
    return 0;
}

int32_t SaveGameManager::SetTableOfContents(const Json::Value& document, int32_t accountType)
{
    Json::StreamWriterBuilder builder;
    // No indentation puts the whole document on one line, which keeps the stored text short.
    builder["indentation"] = "";
    const std::string text = Json::writeString(builder, document);
    return CloudServices()->StorageSetData(kTableOfContentsKey, text.c_str(), accountType, accountType, kOwnMe, 0,
                                           false, nullptr, nullptr);
}

// Lists the table's entries as records without container bytes, which a restore downloads later.
// The asynchronous form ignores `count` and `list`: ThreadProc calls back into this method with
// the request's own fields and hands the records to the callback.
int32_t SaveGameManager::GetCloudSaves(int32_t* count, std::vector<CloudSave*>* list, bool async,
                                       SaveGameCallback callback, void* userData)
{
    if (async) {
        auto request = std::make_unique<SaveGameRequest>();
        request->operation = SaveGameRequest::kList;
        request->callback = callback;
        request->userData = userData;
        return StartWorker(std::move(request), mListWorker, "GetCloudSaves Thread");
    }
    if (count != nullptr) {
        *count = 0;
    }
    const int32_t accountType = static_cast<int32_t>(mAccountType);
    Json::Value document;
    const int32_t result = GetTableOfContents(document, accountType);
    if (result != 0) {
        return result;
    }
    const Json::Value& toc = document["TOC"];
    for (const std::string& name : toc.getMemberNames()) {
        const Json::Value& entry = toc[name];
        // Without its key a save cannot be read: it is counted, not listed.
        if (!entry.isObject() || !entry["ZKUID"].isString()) {
            continue;
        }
        auto save = std::make_unique<CloudSave>();
        save->accountType = accountType;
        if (entry["MivvelFileKey"].isString()) {
            save->storageKeys.push_back(entry["MivvelFileKey"].asString());
        }
        if (entry["Description"].isString()) {
            save->description = entry["Description"].asString();
        }
        save->date = ReadCloudDate(entry);
        save->keyRecord = CloudKeyFromText(entry["ZKUID"].asString());
        // The caller owns the records from here on. With a null `list` the record is freed at the
        // end of the turn, so the method can be used just to count.
        if (list != nullptr) {
            list->push_back(save.release());
        }
    }
    if (count != nullptr) {
        *count += static_cast<int32_t>(toc.size());
    }
    return 0;
}

// Reads the quota from the account's profile. -1 stands for a number that is not known, and any of
// the outputs may be null.
int32_t SaveGameManager::GetQuota(int32_t* max, int32_t* remaining, int32_t* total)
{
    int32_t values[3] = {-1, -1, -1};
    int32_t* outputs[3] = {max, remaining, total};
    // Set before the service is asked, so each early return below leaves -1 in the outputs.
    for (int32_t* output : outputs) {
        if (output != nullptr) {
            *output = -1;
        }
    }
    const int32_t accountType = static_cast<int32_t>(mAccountType);
    tolmar::Tolmar* services = CloudServices();
    std::vector<tolmar::ServiceResponse> answers;
    int32_t result = services->StorageGetProfile(accountType, answers, kOwnMe, "", "", false, nullptr, nullptr);
    if (result == 404) {
        // A new account has no profile yet: an empty one is stored first.
        result = services->StorageSetProfile(accountType, Json::Value(Json::objectValue), 3, kOwnMe, "", "", false,
                                             nullptr, nullptr);
        if (result != 0) {
            return result;
        }
        answers.clear();
        result = services->StorageGetProfile(accountType, answers, kOwnMe, "", "", false, nullptr, nullptr);
    }
    if (result != 0) {
        return result;
    }
    // A profile without a quota section is no failure: the answer is 0 and the outputs stay at -1,
    // which UploadSaveToCloud has to tell from a real 0.
    if (answers.empty() || !answers[0].value.isObject() || !answers[0].value["@quota"].isObject() ||
        !answers[0].value["@quota"]["@savegamelib"].isObject()) {
        return 0;
    }
    const Json::Value& quota = answers[0].value["@quota"]["@savegamelib"];
    // The remaining count is required, the other two are optional. The numbers are gathered in
    // `values` and copied out at the end, so this failure does not hand out half an answer.
    if (!quota["remaining"].isInt()) {
        return kResultNoQuota;
    }
    values[1] = quota["remaining"].asInt();
    if (quota["max"].isInt()) {
        values[0] = quota["max"].asInt();
    }
    if (quota["total"].isInt()) {
        values[2] = quota["total"].asInt();
    }
    for (size_t i = 0; i < 3; ++i) {
        if (outputs[i] != nullptr) {
            *outputs[i] = values[i];
        }
    }
    return 0;
}

// Stores the container under the last of its storage keys, so the caller must have added the
// chosen key before. The bytes go as Base64 because the service takes a C string, which a zero
// byte inside the container would cut short.
int32_t SaveGameManager::StoreContainer(const CloudSave& save)
{
    std::string text;
    zkwebtools::Base64Encode(save.containerBytes.data(), save.containerBytes.size(), text);
    const std::string key = save.storageKeys.empty() ? std::string() : save.storageKeys.back();
    const int32_t accountType = static_cast<int32_t>(mAccountType);
    return CloudServices()->StorageSetData(key.c_str(), text.c_str(), accountType, accountType, kOwnMe, 0, false,
                                           nullptr, nullptr);
}

// Puts the save into one of at most two slots: reads the table, asks for the quota, picks a new or
// the oldest entry, then stores the container and the table. The save's date must be set before,
// since it decides which copy is replaced next time; ThreadProc does so from the server's time.
int32_t SaveGameManager::UploadSaveToCloud(CloudSave& save)
{
    const int32_t accountType = static_cast<int32_t>(mAccountType);
    Json::Value document;
    int32_t result = GetTableOfContents(document, accountType);
    // The first upload of an account finds no table and starts an empty one. Other failures end
    // here, since going on would overwrite a table that may exist but could not be read.
    if (result == 404) {
        document = Json::Value(Json::objectValue);
        document["TOC"] = Json::Value(Json::objectValue);
    } else if (result != 0) {
        return result;
    }
    int32_t max = -1;
    int32_t remaining = -1;
    int32_t total = -1;
    result = GetQuota(&max, &remaining, &total);
    if (result != 0) {
        return result;
    }
    Json::Value& toc = document["TOC"];
    const uint32_t entries = toc.size();
    // With no entry there is nothing to replace, so a new one needs room. An unknown quota (-1) is
    // refused here as well.
    if (entries == 0 && remaining < 1) {
        return kResultNoQuota;
    }
    // One entry and 1 remaining makes a second slot, whose key ends in 2; one entry and 0
    // remaining falls through to replacing that entry. An unknown quota (-1) still allows the
    // second slot.
    if (entries < 2 && remaining != 0) {
        const std::string key = kSlotKeyPrefix + std::to_string(entries + 1);
        Json::Value entry(Json::objectValue);
        FillCloudEntry(entry, save);
        // The same text names the entry in the table and the container in the storage, which lets
        // RestoreCloudSaveByKey find the entry from a storage key.
        entry["MivvelFileKey"] = key;
        toc[key] = entry;
        save.storageKeys.push_back(key);
    } else {
        // The oldest entry goes; among equal dates the last by name.
        std::string oldest;
        uint32_t oldestDate = UINT32_MAX;
        bool found = false;
        for (const std::string& name : toc.getMemberNames()) {
            const uint32_t date = ReadCloudDate(toc[name]);
            // Dates 200 and 100 choose the entry with 100. The first entry is taken whatever its
            // date, so `oldest` names a real entry once the loop is done.
            if (!found || date <= oldestDate) {
                oldest = name;
                oldestDate = date;
                found = true;
            }
        }
        Json::Value& entry = toc[oldest];
        if (!entry.isObject()) {
            entry = Json::Value(Json::objectValue);
        }
        FillCloudEntry(entry, save);
        save.storageKeys.push_back(entry["MivvelFileKey"].isString() ? entry["MivvelFileKey"].asString() : "");
    }
    // The container goes up before the table that describes it: when this fails, the stored table
    // is left as it was.
    result = StoreContainer(save);
    if (result != 0) {
        return result;
    }
    return SetTableOfContents(document, accountType);
}

// Turns a cloud copy into a local container: the text is decoded into the download file, then each
// object is read under the key of the device that wrote it and written again under this device's
// key. A load and a save are open at the same time, so no other save or load may be running. The
// download file is left behind for the callers to remove.
int32_t SaveGameManager::RestoreFromStorage(const char* targetName, const char* accessToken,
                                            const tolmar::ClientRecord& key, const char* storageKey)
{
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t result =
        CloudServices()->StorageGetDataWithToken(storageKey, accessToken, &data, &size, false, nullptr, nullptr);
    const std::string text = data != nullptr && size > 0 ? std::string(reinterpret_cast<char*>(data), size) : "";
    std::free(data);
    if (result != 0) {
        return result;
    }
    std::string bytes(zkwebtools::Base64DecodedLength(text, false), '\0');
    // The buffer is sized from the text first and then cut to the length really decoded, so the
    // file gets no padding bytes at its end.
    bytes.resize(zkwebtools::Base64Decode(text.data(), text.size(), bytes.data(), bytes.size(), false));
    // This name must differ from "tempSaveFile.dat": BeginSave truncates that file while the
    // download is still being read.
    const std::string download = ResolvePath(kDownloadFileName);
    const int file = download.empty() ? -1 : platform::CreateFile(download.c_str());
    if (file < 0) {
        return kResultNotOpen;
    }
    const bool written = platform::WriteAll(file, bytes.data(), bytes.size());
    // Closed before the write is judged, so a failed write does not leave the file open and
    // BeginLoad opens a finished file.
    platform::CloseFile(file);
    if (!written) {
        return kResultNotOpen;
    }
    result = BeginLoad(download.c_str());
    if (result != 0) {
        return result;
    }
    // The count comes from the end of the downloaded container and drives the copy loop. A count
    // of 0 is valid and gives an empty container.
    const int32_t stored = mStoredCount;
    // A negative count is a damaged file: the target is not replaced by an
    // empty container.
    if (stored < 0) {
        EndLoad();
        return kResultObjectCount;
    }
    result = BeginSave(targetName);
    if (result != 0) {
        EndLoad();
        return result;
    }
    const tolmar::ClientRecord deviceKey = DeviceKey();
    for (int32_t i = 0; i < stored; ++i) {
        uint8_t* object = nullptr;
        uint32_t objectSize = 0;
        result = ReadObject(&object, &objectSize, key);
        if (result != 0) {
            // Both sides are closed here. The player's present container is untouched, since the
            // new one takes its name only in EndSave.
            CloseReadFile();
            AbandonSave();
            return result;
        }
        result = WriteObject(object, objectSize, deviceKey);
        // Freed before the result is judged, so a failed write does not leak the object.
        std::free(object);
        if (result != 0) {
            EndLoad();
            return result;
        }
    }
    // The restored container is not uploaded again, as it has just come from the cloud. EndLoad
    // runs whatever EndSave answered, so the reading side is closed either way; a failure of
    // EndSave takes precedence in the answer.
    result = EndSave("", false, nullptr, nullptr);
    const int32_t loaded = EndLoad();
    return result != 0 ? result : loaded;
}

// Waits for the login to the storage service. The restores of listed saves need it before they ask
// for an access token; a message brings its own token and skips it.
int32_t SaveGameManager::Login(int32_t accountType)
{
    return CloudServices()->Login("storage", accountType, false, nullptr, nullptr);
}

// Restores a record of the listing, which already carries the cipher key, so the table is not read
// again. The last storage key is the one fetched.
int32_t SaveGameManager::RestoreCloudSave(const char* targetName, const CloudSave& save, bool async,
                                          SaveGameCallback callback, void* userData)
{
    if (async) {
        auto request = std::make_unique<SaveGameRequest>();
        request->operation = SaveGameRequest::kRestoreListed;
        request->callback = callback;
        request->userData = userData;
        if (targetName != nullptr) {
            request->parameters["saveFileName"] = targetName;
        }
        // A copy, so the caller may free its record as soon as the worker has been started.
        request->save = save;
        return StartWorker(std::move(request), mRestoreWorker, "RestoreCloudSave Thread");
    }
    int32_t result = Login(save.accountType);
    if (result != 0) {
        return result;
    }
    std::string token;
    CloudServices()->GetAccessToken(token, save.accountType);
    const std::string key = save.storageKeys.empty() ? std::string() : save.storageKeys.back();
    result = RestoreFromStorage(targetName, token.c_str(), save.keyRecord, key.c_str());
    // Removed whatever the result was, since RestoreFromStorage leaves the download in place on
    // success and on failure.
    platform::RemoveFile(ResolvePath(kDownloadFileName).c_str());
    return result;
}

// Restores by storage key alone: the key that deciphers the objects is looked up in the account's
// table first.
int32_t SaveGameManager::RestoreCloudSaveByKey(const char* targetName, int32_t accountType, const char* storageKey,
                                               bool async, SaveGameCallback callback, void* userData)
{
    if (async) {
        auto request = std::make_unique<SaveGameRequest>();
        request->operation = SaveGameRequest::kRestoreByKey;
        request->callback = callback;
        request->userData = userData;
        // A null name is left out of the parameters; the worker then finds it missing and reports
        // -22 through the callback.
        if (targetName != nullptr) {
            request->parameters["saveFileName"] = targetName;
        }
        request->parameters["credentials"] = accountType;
        if (storageKey != nullptr) {
            request->parameters["mivvelKeyValue"] = storageKey;
        }
        return StartWorker(std::move(request), mRestoreWorker, "RestoreCloudSave Thread");
    }
    Json::Value document;
    int32_t result = GetTableOfContents(document, accountType);
    if (result != 0) {
        return result;
    }
    const Json::Value& toc = document["TOC"];
    // The storage key is also the entry's name in the table. A key that is not there, or an entry
    // without its cipher key, answers the same code as a damaged table.
    if (storageKey == nullptr || !toc.isMember(storageKey) || !toc[storageKey].isObject() ||
        !toc[storageKey]["ZKUID"].isString()) {
        return kResultBadTableOfContents;
    }
    const tolmar::ClientRecord key = CloudKeyFromText(toc[storageKey]["ZKUID"].asString());
    result = Login(accountType);
    if (result != 0) {
        return result;
    }
    std::string token;
    CloudServices()->GetAccessToken(token, accountType);
    result = RestoreFromStorage(targetName, token.c_str(), key, storageKey);
    platform::RemoveFile(ResolvePath(kDownloadFileName).c_str());
    return result;
}

// Restores a save described by a message, which brings its own token, storage key and cipher key
// instead of the table. The result goes to a separate file, not to the player's container.
int32_t SaveGameManager::RestoreFromMessage(const Json::Value* message, std::string* fileName, bool async,
                                            SaveGameCallback callback, void* userData)
{
    // Filled in before the checks, so the caller of the asynchronous form has the name at once,
    // and it is set even when the restore fails.
    if (fileName != nullptr) {
        *fileName = kMessageRestoreFileName;
    }
    // Checked before the worker starts, so a message that is no object is refused by the call
    // itself and not through the callback. The single fields are checked later, on the worker.
    if (message == nullptr || !message->isObject()) {
        return kResultBadMessage;
    }
    if (async) {
        auto request = std::make_unique<SaveGameRequest>();
        request->operation = SaveGameRequest::kRestoreMessage;
        request->callback = callback;
        request->userData = userData;
        request->parameters["CCMessage"] = *message;
        return StartWorker(std::move(request), mRestoreWorker, "RestoreCloudSave Thread");
    }
    const Json::Value& fields = *message;
    if (!fields["type"].isString()) {
        return kResultBadMessage;
    }
    // The version is a text: "1" is accepted, while the number 1 is refused with -123.
    if (!fields["version"].isString() || fields["version"].asString() != "1") {
        return kResultBadMessageVersion;
    }
    if (!fields["token"].isString()) {
        return kResultBadMessage;
    }
    std::string token = fields["token"].asString();
    // A refresh token is optional. When there is one, the fresh access token replaces the one in
    // the message, and a failed refresh ends the restore without trying the old token.
    if (fields["refresh_token"].isString()) {
        std::string answer;
        const int32_t refreshed = CloudServices()->RefreshAccessToken(
            &answer, "refresh_token", fields["refresh_token"].asCString(), "", false, nullptr, nullptr);
        Json::Value parsed;
        if (refreshed != 0 || !ParseCloudJson(answer, parsed) || !parsed.isObject() ||
            !parsed["access_token"].isString()) {
            return kResultRefreshFailed;
        }
        token = parsed["access_token"].asString();
    }
    if (!fields["mivvelSaveKey"].isString() || !fields["key"].isString()) {
        return kResultBadMessage;
    }
    const tolmar::ClientRecord key = CloudKeyFromText(fields["key"].asString());
    const int32_t result =
        RestoreFromStorage(kMessageRestoreFileName, token.c_str(), key, fields["mivvelSaveKey"].asCString());
    platform::RemoveFile(ResolvePath(kDownloadFileName).c_str());
    if (result != 0) {
        return result;
    }
    // Reached only after a successful restore. The flag is atomic because this may run on the
    // worker thread while saves are made on another.
    mSavingBlocked.store(true);
    return 0;
}

// Takes ownership of the request and runs it by calling the public methods again with `async`
// false, so they do their work on this thread and cannot start another worker.
void SaveGameManager::ThreadProc(void* manager, void* request)
{
    auto* self = static_cast<SaveGameManager*>(manager);
    std::unique_ptr<SaveGameRequest> work(static_cast<SaveGameRequest*>(request));
    if (work->runner != nullptr) {
        // Stored before the work begins, so the thread is already known while the operation and
        // its callback run.
        work->runner->store(std::this_thread::get_id(), std::memory_order_release);
    }
    const Json::Value& parameters = work->parameters;
    int32_t result = 0;
    switch (work->operation) {
    case SaveGameRequest::kList:
        result = self->GetCloudSaves(&work->count, &work->results, false, nullptr, nullptr);
        break;
    case SaveGameRequest::kUpload: {
        int32_t seconds = -1;
        const int32_t timed = CloudServices()->GetServerTimestamp(&seconds, false, nullptr, nullptr);
        // The date comes from the server, so copies of devices with different clocks can be
        // compared. Without a positive time nothing is uploaded and the callback gets -5000.
        if (timed != 0 || seconds <= 0) {
            result = kResultNoServerTime;
        } else {
            work->save.date = static_cast<uint32_t>(seconds);
            result = self->UploadSaveToCloud(work->save);
        }
        // Added after a failed upload too, so the callback has its record in both cases. It points
        // into the request and must not be freed by the callback.
        work->results.push_back(&work->save);
        break;
    }
    case SaveGameRequest::kRestoreByKey:
        // The types are checked before the conversions below, which cannot turn a missing value
        // into a C string.
        if (!parameters["saveFileName"].isString() || !parameters["mivvelKeyValue"].isString() ||
            !parameters["credentials"].isInt()) {
            result = kResultMissingParameter;
            break;
        }
        result = self->RestoreCloudSaveByKey(parameters["saveFileName"].asCString(), parameters["credentials"].asInt(),
                                             parameters["mivvelKeyValue"].asCString(), false, nullptr, nullptr);
        break;
    case SaveGameRequest::kRestoreListed:
        if (!parameters["saveFileName"].isString()) {
            result = kResultMissingParameter;
            break;
        }
        result = self->RestoreCloudSave(parameters["saveFileName"].asCString(), work->save, false, nullptr, nullptr);
        break;
    case SaveGameRequest::kRestoreMessage: {
        if (!parameters["CCMessage"].isObject()) {
            result = kResultMissingParameter;
            break;
        }
        std::string fileName;
        result = GetInstance()->RestoreFromMessage(&parameters["CCMessage"], &fileName, false, nullptr, nullptr);
        break;
    }
    default:
        break;
    }
    if (work->delivered != nullptr) {
        // Set before the callback is called, so the flag already reads true while the callback
        // runs.
        work->delivered->store(true, std::memory_order_release);
    }
    if (work->callback != nullptr) {
        // The request lives until this call returns; a callback that needs its data longer must
        // copy it.
        work->callback(work->operation, work->results, result, work->userData);
    }
}

}  // namespace savegamelib
