/*
 * Keeps the values in one deque per type and files the address of each in a map, together with its
 * type. Adding appends a value and then points the name at it; setting and typed reading go
 * through FindValue, which hands out an address only when the type agrees. That check is what
 * makes the casts from void* in the setters and in the callers valid.
 */
#include "GameOptions/GameOptionsRegistry.h"

GameOptionsRegistry& GameOptionsRegistry::GetInstance()
{
    // Never destroyed: the tweakable may point into it until the very end.
    static GameOptionsRegistry* registry = new GameOptionsRegistry();
    return *registry;
}

void GameOptionsRegistry::AddInt(const std::string& name, int32_t value)
{
    m_ints.push_back(value);
    m_options[name] = Holder{kInt, &m_ints.back()};
}

void GameOptionsRegistry::AddFloat(const std::string& name, float value)
{
    m_floats.push_back(value);
    m_options[name] = Holder{kFloat, &m_floats.back()};
}

void GameOptionsRegistry::AddString(const std::string& name, const std::string& value)
{
    m_strings.push_back(value);
    m_options[name] = Holder{kString, &m_strings.back()};
}

void GameOptionsRegistry::AddBool(const std::string& name, bool value)
{
    // A deque holds real bool objects whose address can be taken; a std::vector of bool packs them
    // into bits and has no such address to give.
    m_bools.push_back(value);
    m_options[name] = Holder{kBool, &m_bools.back()};
}

void GameOptionsRegistry::AddColor(const std::string& name, tessel::video::SColor value)
{
    m_colors.push_back(value);
    m_options[name] = Holder{kColor, &m_colors.back()};
}

bool GameOptionsRegistry::SetInt(const std::string& name, int32_t value)
{
    auto* stored = static_cast<int32_t*>(FindValue(name, kInt));
    if (stored) {
        *stored = value;
    }
    return stored != nullptr;
}

bool GameOptionsRegistry::SetFloat(const std::string& name, float value)
{
    auto* stored = static_cast<float*>(FindValue(name, kFloat));
    if (stored) {
        *stored = value;
    }
    return stored != nullptr;
}

bool GameOptionsRegistry::SetString(const std::string& name, const std::string& value)
{
    auto* stored = static_cast<std::string*>(FindValue(name, kString));
    if (stored) {
        *stored = value;
    }
    return stored != nullptr;
}

bool GameOptionsRegistry::SetBool(const std::string& name, bool value)
{
    auto* stored = static_cast<bool*>(FindValue(name, kBool));
    if (stored) {
        *stored = value;
    }
    return stored != nullptr;
}

const GameOptionsRegistry::Holder* GameOptionsRegistry::Find(std::string_view name) const
{
    auto found = m_options.find(name);
    // The holder's address stays valid while the name is registered; adding the name again
    // rewrites the holder in place.
    return found == m_options.end() ? nullptr : &found->second;
}

void* GameOptionsRegistry::FindValue(std::string_view name, Type type) const
{
    const Holder* holder = Find(name);
    return holder && holder->type == type ? holder->value : nullptr;
}

void GameOptionsRegistry::Clear()
{
    // Ends all value addresses handed out so far, while references from GetInstance stay good.
    m_options.clear();
    m_ints.clear();
    m_floats.clear();
    m_strings.clear();
    m_bools.clear();
    m_colors.clear();
}
