/*
 * Loads option files through the engine's file system and answers options by name. Construction
 * makes the object the current one and ties the process's tweakable to it. LoadGroup then picks a
 * profile and lets the base class read the group, which calls back into LoadFile for each
 * document. The values end up in GameOptionsRegistry, where the static getters read them, so a
 * getter needs no options object, only groups loaded before.
 */
#include "GameOptions/GameOptions.h"

#include <tinyxml.h>
#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "GameOptions/GameOptionsBaseTweakable.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "ZKLegacy/Commons.h"
#include "tessel/IDevice.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"

namespace {

GameOptions* sGameOptions = nullptr;

// The stored value of `name` when it holds `type`; else null, reported once
// per name (the game asks only for options its files define, so a miss is a
// renamed option or a typo).
void* FindOption(const char* name, GameOptionsRegistry::Type type)
{
    const std::string_view key = name ? name : "";
    void* value = GameOptionsRegistry::GetInstance().FindValue(key, type);
    if (value == nullptr) {
        // Shared by the three getters and keyed by the name alone: after a miss as int, a miss of
        // the same name as float prints nothing.
        static std::set<std::string>* reported = new std::set<std::string>();
        if (reported->insert(std::string(key)).second) {
            ZKLegacy::Api::debug_out("GameOptions: no %s option '%s'",
                                     type == GameOptionsRegistry::kInt     ? "int"
                                     : type == GameOptionsRegistry::kFloat ? "float"
                                                                           : "bool",
                                     std::string(key).c_str());
        }
    }
    return value;
}

}  // namespace

// A null device leaves the file system null too; LoadFile then reports every file as failed.
GameOptions::GameOptions(tessel::IDevice* device) : GameOptions(device, device ? device->getFileSystem() : nullptr) {}

GameOptions::GameOptions(tessel::io::IFileSystem* fileSystem) : GameOptions(nullptr, fileSystem) {}

GameOptions::GameOptions(tessel::IDevice* device, tessel::io::IFileSystem* fileSystem)
    : GameOptionsBase(device), m_fileSystem(fileSystem)
{
    // The object built last is the one GetInstance answers.
    sGameOptions = this;
    m_tweakable = GameOptionsBaseTweakable::GetInstance(m_device.get());
    m_tweakable->SetChangeCallback(&GameOptionsBase::OnTweakableChanged);
}

GameOptions::~GameOptions()
{
    // The tweakable's variables point at the profile choices in m_profiles, which the base
    // destructor frees, so the tweakable has to go first.
    if (m_tweakable == GameOptionsBaseTweakable::GetExisting()) {
        delete m_tweakable;
    }
    m_tweakable = nullptr;
    if (sGameOptions == this) {
        sGameOptions = nullptr;
    }
}

GameOptions* GameOptions::GetInstance()
{
    return sGameOptions;
}

std::unique_ptr<TiXmlDocument> GameOptions::LoadFile(const std::string& fileName)
{
    // Returned as it is on failure: a document without a root element, which the parsing methods
    // take as nothing to load.
    auto document = std::make_unique<TiXmlDocument>();
    const std::string path = m_directory + fileName;
    boost::intrusive_ptr<tessel::io::IReadFile> file =
        m_fileSystem ? m_fileSystem->createAndOpenFile(path.c_str()) : nullptr;
    if (!file) {
        ZKLegacy::Api::debug_out("Loading file %s failed!", path.c_str());
        return document;
    }
    const int32_t size = file->getSize();
    if (size <= 0) {
        ZKLegacy::Api::debug_out("File %s is empty!", path.c_str());
        return document;
    }
    // The parser wants a terminated text; the file's bytes are not.
    std::string text(static_cast<size_t>(size), '\0');
    const int32_t read = file->read(text.data(), static_cast<uint32_t>(size));
    // A short read trims the text to the bytes received; a negative result counts as 0 bytes.
    text.resize(static_cast<size_t>(std::max(read, 0)));
    ZKLegacy::Api::debug_out("Loading gameoptions file %s", path.c_str());
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (document->Error()) {
        ZKLegacy::Api::debug_out("Error loading %s", path.c_str());
        // Half a document would apply half a group.
        document = std::make_unique<TiXmlDocument>();
    }
    return document;
}

void GameOptions::LoadGroup(const std::string& group, const std::string& deviceName, int value1, int value2)
{
    const std::string profile = ReadSelection(group, deviceName, value1, value2);
    LoadGroupProfile(group, profile);
}

void GameOptions::SelectProfiles(const std::string& deviceName, const std::string& gpuName, int cores, int frequency,
                                 int memory, int width, int height)
{
    // The longer side counts, so 1920x1080 and 1080x1920 choose the same profile.
    LoadGroup("GPU", gpuName, std::max(width, height), 0);
    LoadGroup("CPU", std::string(), cores, frequency);
    LoadGroup("MEM", std::string(), memory, 0);
    // Comes last: overrides change only options that are already registered, and they have to win
    // over the hardware profiles.
    ApplyCustomProfile(deviceName, gpuName, width, height);
    ZKLegacy::Api::debug_out("The following profiles were loaded:\n%s", m_loadedList.c_str());
}

int32_t GameOptions::GetInt(const char* name)
{
    auto* value = static_cast<int32_t*>(FindOption(name, GameOptionsRegistry::kInt));
    return value ? *value : 0;
}

float GameOptions::GetFloat(const char* name)
{
    auto* value = static_cast<float*>(FindOption(name, GameOptionsRegistry::kFloat));
    return value ? *value : 0.0f;
}

bool GameOptions::GetBool(const char* name)
{
    auto* value = static_cast<bool*>(FindOption(name, GameOptionsRegistry::kBool));
    return value ? *value : false;
}
