#pragma once

#include <json/reader.h>
#include <json/writer.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StorageTestKit.h"
#include "savegamelib/SaveGameManager.h"
#include "tolmar/Tolmar.h"

namespace savegamelib::test {

// What an asynchronous cloud operation reported, and on which thread.
struct CloudReport {
    std::atomic<bool> done{false};
    int32_t operation = 0;
    int32_t result = 1;
    std::vector<CloudSave> saves;
    std::thread::id thread;

    static void Hear(int32_t operation, std::vector<CloudSave*>& results, int32_t result, void* userData)
    {
        auto* report = static_cast<CloudReport*>(userData);
        report->operation = operation;
        report->result = result;
        for (CloudSave* save : results) {
            report->saves.push_back(*save);
            // After a listing the records are the callback's to free.
            if (operation == SaveGameRequest::kList) {
                delete save;
            }
        }
        report->thread = std::this_thread::get_id();
        report->done.store(true);
    }
    void Wait() const
    {
        while (!done.load()) {
            std::this_thread::yield();
        }
    }
};

// The manager against the loopback services, logged in anonymously, with
// its files in the case's home folder; manager and client start afresh for
// each case.
class CloudTest : public tolmar::test::StorageTestBase {
protected:
    static constexpr int32_t kAnon = tolmar::Tolmar::kAnonymousAccount;

    void SetUp() override
    {
        StorageTestBase::SetUp();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
        manager = SaveGameManager::GetInstance();
        manager->SetDirectory(home.Path());
        ASSERT_TRUE(manager->Init("game"));
        core->GetClientRecord(deviceKey);
    }
    void TearDown() override
    {
        SaveGameManager::ResetForTesting();
        StorageTestBase::TearDown();
    }

    static Json::Value ParseText(const std::string& text)
    {
        Json::Value value;
        std::istringstream stream(text);
        std::string errors;
        Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors);
        return value;
    }
    static std::string CompactText(const Json::Value& value)
    {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, value);
    }
    // What the storage holds under the key ("" when nothing).
    std::string Stored(const char* key)
    {
        uint8_t* data = nullptr;
        int32_t size = 0;
        if (core->StorageGetData(key, &data, &size, kAnon, kAnon, "me", false, nullptr, nullptr) != 0) {
            std::free(data);
            return {};
        }
        std::string text(reinterpret_cast<char*>(data), static_cast<size_t>(size));
        std::free(data);
        return text;
    }
    Json::Value StoredToc() { return ParseText(Stored(SaveGameManager::kTableOfContentsKey)); }
    void Store(const char* key, const std::string& text)
    {
        ASSERT_EQ(core->StorageSetData(key, text.c_str(), kAnon, kAnon, "me", 0, false, nullptr, nullptr), 0);
    }
    // The account's quota in its profile.
    void SetQuota(int32_t max, int32_t remaining, int32_t total)
    {
        Json::Value profile(Json::objectValue);
        Json::Value& quota = profile["@quota"]["@savegamelib"];
        quota["max"] = max;
        quota["remaining"] = remaining;
        quota["total"] = total;
        ASSERT_EQ(core->StorageSetProfile(kAnon, profile, 3, "me", "", "", false, nullptr, nullptr), 0);
    }
    // The server's "Date" from now on (the locator also answers the storage
    // service's address, should the client locate it again).
    void ScriptDate(const char* date, int status = 200, int delayMs = 0)
    {
        Json::Value script;
        script["path"] = "/locate";
        script["status"] = status;
        script["body"] = services.ServiceHost("storage");
        script["headers"]["Date"] = date;
        script["delay"] = delayMs;
        services.Script(script);
    }
    // Saves the texts to the target and uploads the container, waiting for
    // the upload's report.
    int32_t SaveAndUpload(const char* target, const std::vector<std::string>& texts, const char* description,
                          CloudReport& report)
    {
        int32_t result = manager->BeginSave(target);
        for (const std::string& text : texts) {
            if (result == 0) {
                result = manager->SaveObject(text.data(), static_cast<uint32_t>(text.size()));
            }
        }
        if (result == 0) {
            result = manager->EndSave(description, true, &CloudReport::Hear, &report);
        }
        if (result == 0) {
            report.Wait();
        }
        return result;
    }

    std::vector<std::string> LoadWithDeviceKey(const char* name)
    {
        std::vector<std::string> texts;
        if (manager->BeginLoad(name) != 0) {
            return texts;
        }
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        while (manager->LoadObject(&bytes, &size) == 0) {
            texts.emplace_back(reinterpret_cast<char*>(bytes), size);
            std::free(bytes);
        }
        manager->EndLoad();
        return texts;
    }

    SaveGameManager* manager = nullptr;
    tolmar::ClientRecord deviceKey;
};

}  // namespace savegamelib::test
