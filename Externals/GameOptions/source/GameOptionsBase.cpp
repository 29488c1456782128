/*
 * Turns option files into registered values, adapts them by profiles and keeps them switchable
 * from the debugger tool. A group loads in a fixed order: the profile list, the defaults, then the
 * chosen profile on top. While m_registerMode holds, the defaults create registry values and
 * tweakable variables; after the first change from the tool the same parsing only overwrites
 * values in place. Profiles overwrite in place in both modes and may force profiles of other
 * groups. The tool's callback is static and reaches the options object through sOptionsBase.
 */
#include "GameOptions/GameOptionsBase.h"

#include <tinyxml.h>
#include <cstdlib>
#include <cstring>

#include "GameOptions/GameOptionsBaseTweakable.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "ZKLegacy/Commons.h"
#include "tessel/IDevice.h"

namespace {

GameOptionsBase* sOptionsBase = nullptr;

// A missing attribute reads as the empty text.
std::string Attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// Decimal as atoi reads it, without its overflow: a value past 32 bits is cut
// to them.
int32_t ToInt(const std::string& text)
{
    // Leading blanks are skipped and text without a number gives 0. 4294967297, which is 2^32 + 1,
    // is cut to 1.
    return static_cast<int32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

float ToFloat(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

bool ToBool(const std::string& text)
{
    return text == "true";
}

// The root element when it has this name, else null, as for the empty document of a failed load.
// It belongs to `document`, so the caller keeps that alive while it walks the elements.
const TiXmlElement* Root(const TiXmlDocument& document, const char* name)
{
    const TiXmlElement* root = document.RootElement();
    return root && std::strcmp(root->Value(), name) == 0 ? root : nullptr;
}

}  // namespace

GameOptionsBase::GameOptionsBase(tessel::IDevice* device) : m_device(device)
{
    // The object built last receives the tool's changes.
    sOptionsBase = this;
    GameOptionsRegistry::GetInstance();
}

GameOptionsBase::~GameOptionsBase()
{
    if (sOptionsBase == this) {
        sOptionsBase = nullptr;
    }
}

GameOptionsBase::OptionType GameOptionsBase::TypeFromName(const char* name)
{
    // In the order of OptionType from kInt on: "bool" at index 3 gives 4, which is kBool. A new
    // type needs the same place in both lists.
    static constexpr const char* kNames[] = {"int",    "float",    "string",   "bool",    "color",
                                             "colorf", "vector2d", "vector3d", "vector4d"};
    if (name == nullptr) {
        return kUnknown;
    }
    for (size_t i = 0; i < sizeof(kNames) / sizeof(kNames[0]); ++i) {
        if (std::strcmp(name, kNames[i]) == 0) {
            return static_cast<OptionType>(i + 1);
        }
    }
    return kUnknown;
}

tessel::video::SColor GameOptionsBase::ParseColor(const std::string& text)
{
    uint32_t word = 0;
    unsigned shift = 0;
    // Each character fills four bits, the last one the lowest: "80FF0000" gives alpha 128 and red
    // 255, and "#FF0000" gives alpha 0, since '#' holds its place with 0. After eight characters
    // the shift wraps to 0 and further digits are or-ed into the low bits.
    for (auto it = text.rbegin(); it != text.rend(); ++it, shift = (shift + 4) % 32) {
        const char c = *it;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        }
        word |= digit << shift;
    }
    // AARRGGBB as read; the colour keeps red in its lowest byte.
    return tessel::video::SColor(word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
}

std::string GameOptionsBase::ReadSelection(const std::string& group, const std::string& deviceName, int value1,
                                           int value2)
{
    std::unique_ptr<TiXmlDocument> document = LoadFile(group + "_Selection.xml");
    const TiXmlElement* root = Root(*document, "profiles");
    if (root == nullptr) {
        return std::string();
    }
    for (const TiXmlElement* selection = root->FirstChildElement("selection"); selection;
         selection = selection->NextSiblingElement("selection")) {
        // A limit of -1 means no limit, while a missing one reads as 0. With max1 at 10, a value1
        // of 10 matches and 11 does not.
        const int max1 = ToInt(Attribute(selection, "max1"));
        const int max2 = ToInt(Attribute(selection, "max2"));
        // The names must be equal, so an entry without a name serves only the empty device name.
        // The first match in the file wins.
        if (Attribute(selection, "name") == deviceName && (max1 == -1 || value1 <= max1) &&
            (max2 == -1 || value2 <= max2)) {
            return Attribute(selection, "profile");
        }
    }
    return std::string();
}

void GameOptionsBase::ReadProfileList(const std::string& group)
{
    std::unique_ptr<TiXmlDocument> document = LoadFile(group + "_Overrides.xml");
    const TiXmlElement* root = Root(*document, "overrides");
    if (root == nullptr) {
        // Without an overrides file the group gets no entry here, and so no profile variable.
        return;
    }
    // A second load reuses the entry. Map nodes do not move, so a tweakable variable that points
    // at `selected` stays valid.
    ProfileList& list = m_profiles[group];
    list.names.clear();
    list.names.emplace_back();
    for (const TiXmlElement* profile = root->FirstChildElement("profile"); profile;
         profile = profile->NextSiblingElement("profile")) {
        list.names.push_back(Attribute(profile, "name"));
    }
    list.selected = 0;
}

bool GameOptionsBase::LoadDefaults(const std::string& group)
{
    std::unique_ptr<TiXmlDocument> document = LoadFile(group + "_Options.xml");
    const TiXmlElement* root = Root(*document, "gameoptions");
    const TiXmlElement* defaults = root ? root->FirstChildElement() : nullptr;
    // "defaults" must be the first element under the root. A group without it stays out of the
    // loaded list and opens no tweakable group.
    if (defaults == nullptr || std::strcmp(defaults->Value(), "defaults") != 0) {
        return false;
    }
    if (m_registerMode) {
        auto list = m_profiles.find(group);
        // ApplyProfileAt can make an entry without names, as for custom overrides; such an entry
        // offers nothing to switch.
        if (list != m_profiles.end() && !list->second.names.empty()) {
            // The group's profile switch stands beside the group, not in it.
            const std::string name = group + " profile";
            // The upper bound is the last index: the default, "Slow" and "Fast" are 3 names and
            // give "[0,2]".
            const std::string range = "[0," + std::to_string(list->second.names.size() - 1) + "]";
            m_tweakable->AddVariable(name.c_str(), &list->second.selected);
            m_tweakable->SetVariableInfo(name.c_str(), range.c_str(), "Switch the profile (0 means default)");
        }
        m_tweakable->BeginGroup(group.c_str());
    }
    m_loadedList += group + ", ";
    ParseGroup(defaults);
    if (m_registerMode) {
        m_tweakable->EndGroup();
    }
    return true;
}

// Recursion follows the nesting of the file. The tweakable's groups mirror it, but the registry is
// flat, so option names share one space across all groups.
void GameOptionsBase::ParseGroup(const TiXmlElement* element)
{
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Value(), "group") == 0) {
            if (m_registerMode) {
                m_tweakable->BeginGroup(Attribute(child, "name").c_str());
            }
            ParseGroup(child);
            if (m_registerMode) {
                m_tweakable->EndGroup();
            }
        } else {
            ParseOption(child);
        }
    }
}

namespace {

// Sets an option of a known type from the text of its file.
void SetFromText(GameOptionsRegistry& registry, GameOptionsBase::OptionType type, const std::string& name,
                 const std::string& value)
{
    switch (type) {
    case GameOptionsBase::kInt:
        registry.SetInt(name, ToInt(value));
        break;
    case GameOptionsBase::kFloat:
        registry.SetFloat(name, ToFloat(value));
        break;
    case GameOptionsBase::kString:
        registry.SetString(name, value);
        break;
    case GameOptionsBase::kBool:
        registry.SetBool(name, ToBool(value));
        break;
    // Colours land here, so neither a profile nor a reload of the defaults changes them.
    default:
        break;
    }
}

}  // namespace

void GameOptionsBase::ParseOption(const TiXmlElement* element)
{
    const std::string name = Attribute(element, "name");
    const std::string range = Attribute(element, "range");
    const std::string description = Attribute(element, "desc");
    const std::string value = Attribute(element, "value");
    const OptionType type = TypeFromName(element->Value());
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    // After the first tool change nothing is added: an option not yet registered is ignored, and a
    // registered one keeps its address.
    if (!m_registerMode) {
        SetFromText(registry, type, name, value);
        return;
    }
    const char* key = name.c_str();
    switch (type) {
    case kInt:
        registry.AddInt(name, ToInt(value));
        // Looked up after adding, to get the address of the new value, which the tool writes
        // through.
        m_tweakable->AddVariable(key, static_cast<int32_t*>(registry.FindValue(name, GameOptionsRegistry::kInt)));
        m_tweakable->SetVariableInfo(key, range.c_str(), description.c_str());
        break;
    case kFloat:
        registry.AddFloat(name, ToFloat(value));
        m_tweakable->AddVariable(key, static_cast<float*>(registry.FindValue(name, GameOptionsRegistry::kFloat)));
        m_tweakable->SetVariableInfo(key, range.c_str(), description.c_str());
        break;
    case kString:
        registry.AddString(name, value);
        m_tweakable->AddVariable(key,
                                 static_cast<std::string*>(registry.FindValue(name, GameOptionsRegistry::kString)));
        m_tweakable->SetVariableInfo(key, "", description.c_str());
        break;
    case kBool:
        registry.AddBool(name, ToBool(value));
        m_tweakable->AddVariable(key, static_cast<bool*>(registry.FindValue(name, GameOptionsRegistry::kBool)));
        m_tweakable->SetVariableInfo(key, "", description.c_str());
        break;
    case kColor:
        registry.AddColor(name, ParseColor(value));
        m_tweakable->AddVariable(
            key, static_cast<tessel::video::SColor*>(registry.FindValue(name, GameOptionsRegistry::kColor)));
        m_tweakable->SetVariableInfo(key, "", description.c_str());
        break;
    // colorf, the vectors and unknown elements get neither a value nor a variable.
    default:
        break;
    }
}

bool GameOptionsBase::ApplyProfile(const std::string& group, const std::string& profile)
{
    return ApplyProfileAt(group, profile, 0);
}

bool GameOptionsBase::ApplyProfileAt(const std::string& group, const std::string& profile, int depth)
{
    // Depths 0 to 16 run and 17 is refused, so a profile that forces itself once is applied 17
    // times before the message.
    if (depth > kMaxForcedDepth) {
        ZKLegacy::Api::debug_out("Profile '%s' of '%s' is forced too deep (a loop?); skipped", profile.c_str(),
                                 group.c_str());
        return false;
    }
    const std::string fileName = group + "_Overrides.xml";
    std::unique_ptr<TiXmlDocument> document = LoadFile(fileName);
    const TiXmlElement* root = Root(*document, "overrides");
    if (root == nullptr) {
        return false;
    }
    // Counts each profile element from 1, just as ReadProfileList lists them after the empty name,
    // so that `selected` is an index into that list.
    int32_t index = 1;
    for (const TiXmlElement* element = root->FirstChildElement("profile"); element;
         element = element->NextSiblingElement("profile"), ++index) {
        if (Attribute(element, "name") != profile) {
            continue;
        }
        // Forced profiles pass here too, so the tool shows the forced group's new choice. For a
        // group whose list was never read this creates the entry, with no names.
        m_profiles[group].selected = index;
        if (!profile.empty()) {
            m_loadedList += "(" + profile + "), ";
        }
        GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            if (std::strcmp(child->Value(), "forceprofile") == 0) {
                // Runs at its place among the children, so an option set further down wins over
                // the same option in the forced profile. The result is ignored: a forced profile
                // that is not found does not stop this one.
                ApplyProfileAt(Attribute(child, "name"), Attribute(child, "value"), depth + 1);
                continue;
            }
            const OptionType type = TypeFromName(child->Value());
            // Relies on the order of OptionType: kInt to kBool are the types an override can set.
            if (type < kInt || type > kBool) {
                continue;
            }
            const std::string name = Attribute(child, "name");
            const std::string value = Attribute(child, "value");
            // Reports unknown names only. An option held under another type passes this check, and
            // SetFromText then leaves it as it is.
            if (!registry.Contains(name)) {
                ZKLegacy::Api::debug_out("Warning: Override value '%s' from '%s' was not found!!", name.c_str(),
                                         fileName.c_str());
                continue;
            }
            SetFromText(registry, type, name, value);
        }
        return true;
    }
    return false;
}

void GameOptionsBase::LoadGroupProfile(const std::string& group, const std::string& profile)
{
    // The list comes first because LoadDefaults builds the profile variable from it, and because
    // it resets `selected`, which ApplyProfile sets afterwards.
    ReadProfileList(group);
    LoadDefaults(group);
    if (!profile.empty()) {
        ApplyProfile(group, profile);
    }
}

void GameOptionsBase::ApplyCustomProfile(const std::string& deviceName, const std::string& gpuName, int width,
                                         int height)
{
    // File names take no blanks, and no slashes (GL renderer names hold some).
    auto fileSafe = [](std::string name) {
        // "Test GPU/GL" becomes "Test_GPU_GL".
        for (char& c : name) {
            if (c == ' ' || c == '/') {
                c = '_';
            }
        }
        return name;
    };
    // The first file that holds a profile "custom" ends the search: device, then GPU with size,
    // then GPU. "Some GPU/GL" at 800x600 makes the second one
    // "custom/Some_GPU_GL_800x600_Overrides.xml".
    if (ApplyProfile("custom/" + fileSafe(deviceName), "custom")) {
        return;
    }
    const std::string gpu = "custom/" + fileSafe(gpuName);
    if (!ApplyProfile(gpu + "_" + std::to_string(width) + "x" + std::to_string(height), "custom")) {
        ApplyProfile(gpu, "custom");
    }
}

void GameOptionsBase::OnTweakableChanged(const char* name)
{
    GameOptionsBase* options = sOptionsBase;
    if (options == nullptr) {
        return;
    }
    // Has to happen before the reload below, which would otherwise add second values and variables
    // for the whole group.
    options->m_registerMode = false;
    const std::string changed = name ? name : "";
    // "Gameplay profile" is cut to "Gameplay". A name without the suffix is looked up whole and
    // reloads nothing unless it equals a group's name.
    const size_t suffix = changed.find(" profile");
    const std::string group = suffix == std::string::npos ? changed : changed.substr(0, suffix);
    auto list = options->m_profiles.find(group);
    if (list != options->m_profiles.end() && !list->second.names.empty()) {
        const int32_t selected = list->second.selected;
        // The tool writes `selected` directly, so it can lie outside the list; the empty name then
        // stands in, as for 0.
        const std::string profile = selected >= 0 && static_cast<size_t>(selected) < list->second.names.size()
                                        ? list->second.names[selected]
                                        : std::string();
        // The defaults go first: a profile need not name every option, so values of the previous
        // profile would otherwise remain.
        options->LoadDefaults(group);
        options->ApplyProfile(group, profile);
    }
    // Called for plain options as well as profile switches, and after the reload, so the hook sees
    // the new values.
    if (options->m_profileSwitchHook) {
        options->m_profileSwitchHook(changed.c_str());
    }
}
