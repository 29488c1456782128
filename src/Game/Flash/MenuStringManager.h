#pragma once

#include <cstdint>

#include <string>

// The menus' string tables. Until the menus land it keeps only the language
// code and the table it was asked for; each call leaves a trace line.
class MenuStringManager {
public:
    // The manager, made on first use.
    static MenuStringManager* GetInstance();
    static void DestroyInstance();
    MenuStringManager();
    ~MenuStringManager();

    MenuStringManager(const MenuStringManager&) = delete;
    MenuStringManager& operator=(const MenuStringManager&) = delete;
    // A two-letter language code, upper or lower case as the menus give it.
    void SetLanguage(const char* code);
    const std::string& GetLanguage() const { return m_language; }
    // Makes the table of `name` with `id`; answers the id.
    int32_t CreateTable(const char* name, int32_t id);
    bool LoadStrings(int32_t id);
    // The text of `key` in table `table`; "error" when it has none, as for
    // every key until the tables land.
    std::string GetString(const char* key, int32_t table) const;

private:
    std::string m_language = "en";
};
