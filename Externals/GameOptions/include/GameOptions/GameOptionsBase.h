#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/SColor.h"

class TiXmlDocument;
class TiXmlElement;
class GameOptionsBaseTweakable;
namespace tessel {
class IDevice;
}

// The game's tuning values: read from XML option files, adapted to the
// hardware by profiles, held in the process's GameOptionsRegistry, and shown
// to the debugger tool as the tweakable "Game Options". This base holds the
// parsing, profile and registry logic; a derived class loads the files.
//
// Per group "G" of options the files are "G_Options.xml" (the defaults,
// nested in "group" elements), "G_Selection.xml" (which profile to apply for
// a device and two limits) and "G_Overrides.xml" (the profiles); custom
// per-device overrides are "custom/<name>_Overrides.xml" with a profile
// "custom". Main thread only.
class GameOptionsBase {
public:
    // The types of option elements, by element name.
    enum OptionType : uint8_t {
        kUnknown = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kBool = 4,
        kColor = 5,
        kColorf = 6,
        kVector2d = 7,
        kVector3d = 8,
        kVector4d = 9,
    };

    // The profiles of a group: index 0 is the default (the empty name), k the
    // k-th profile of its overrides file.
    struct ProfileList {
        int32_t selected = 0;
        std::vector<std::string> names;
    };

    using ProfileSwitchHook = void (*)(const char* name);

    explicit GameOptionsBase(tessel::IDevice* device);
    virtual ~GameOptionsBase();
    GameOptionsBase(const GameOptionsBase&) = delete;
    GameOptionsBase& operator=(const GameOptionsBase&) = delete;

    // The parsed document of an option file; an empty one when it is
    // missing, empty or malformed.
    virtual std::unique_ptr<TiXmlDocument> LoadFile(const std::string& fileName) = 0;

    static OptionType TypeFromName(const char* name);
    // Hexadecimal AARRGGBB read from the last character back; characters
    // that are no hex digit count as 0 but keep their place.
    static tessel::video::SColor ParseColor(const std::string& text);

    // The profile named by the first matching "selection" of the group, or
    // the empty name.
    std::string ReadSelection(const std::string& group, const std::string& deviceName, int value1, int value2);
    void ReadProfileList(const std::string& group);
    bool LoadDefaults(const std::string& group);
    bool ApplyProfile(const std::string& group, const std::string& profile);
    void LoadGroupProfile(const std::string& group, const std::string& profile);
    void ApplyCustomProfile(const std::string& deviceName, const std::string& gpuName, int width, int height);
    void ParseGroup(const TiXmlElement* element);
    void ParseOption(const TiXmlElement* element);
    // The tool changed variable `name`: leaves register mode, and for a
    // group's profile variable loads the defaults and the chosen profile.
    static void OnTweakableChanged(const char* name);

    const std::string& GetLoadedList() const { return m_loadedList; }
    const std::map<std::string, ProfileList>& GetProfiles() const { return m_profiles; }
    bool IsRegisterMode() const { return m_registerMode; }
    GameOptionsBaseTweakable* GetTweakable() const { return m_tweakable; }
    void SetProfileSwitchHook(ProfileSwitchHook hook) { m_profileSwitchHook = hook; }

    // Profiles that force other profiles stop this deep (a loop in the files).
    static constexpr int kMaxForcedDepth = 16;

protected:
    std::string m_loadedList;
    ProfileSwitchHook m_profileSwitchHook = nullptr;
    std::map<std::string, ProfileList> m_profiles;
    bool m_registerMode = true;
    GameOptionsBaseTweakable* m_tweakable = nullptr;
    boost::intrusive_ptr<tessel::IDevice> m_device;

private:
    bool ApplyProfileAt(const std::string& group, const std::string& profile, int depth);
};
