#include "Game/Flash/MenuStringManager.h"

#include "ZKLegacy/Commons.h"

namespace {

MenuStringManager* sMenuStringManagerInstance = nullptr;

}  // namespace

MenuStringManager* MenuStringManager::GetInstance()
{
    if (sMenuStringManagerInstance == nullptr) {
        sMenuStringManagerInstance = new MenuStringManager();
    }
    return sMenuStringManagerInstance;
}

void MenuStringManager::DestroyInstance()
{
    delete sMenuStringManagerInstance;
    sMenuStringManagerInstance = nullptr;
}

MenuStringManager::MenuStringManager()
{
    ZKLegacy::Api::debug_out("MenuStringManager::MenuStringManager");
}

MenuStringManager::~MenuStringManager()
{
    ZKLegacy::Api::debug_out("MenuStringManager::~MenuStringManager");
}

void MenuStringManager::SetLanguage(const char* code)
{
    m_language = code != nullptr ? code : "";
    ZKLegacy::Api::debug_out("MenuStringManager::SetLanguage %s", m_language.c_str());
}

int32_t MenuStringManager::CreateTable(const char* name, int32_t id)
{
    ZKLegacy::Api::debug_out("MenuStringManager::CreateTable %s %d", name, static_cast<int>(id));
    return id;
}

bool MenuStringManager::LoadStrings(int32_t id)
{
    ZKLegacy::Api::debug_out("MenuStringManager::LoadStrings %d", static_cast<int>(id));
    return true;
}

std::string MenuStringManager::GetString(const char* key, int32_t table) const
{
    ZKLegacy::Api::frame_trace("MenuStringManager::GetString %s %d", key, static_cast<int>(table));
    return "error";
}
