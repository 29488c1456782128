#include "Game/States/GS_IAP.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "zkf/event/EventManager.h"

namespace iapstore {

// The movie's clips.
constexpr const char* kPanel = "mc_IAP";
constexpr const char* kDimmer = "mc_Bkg";
constexpr const char* kList = "mc_IAP.mc_list";
constexpr const char* kBackButton = "mc_IAP.back_container.btn_back";
constexpr const char* kFreeCashCurrency = "mc_IAP.btn_freecash.label.mc_currency";
constexpr const char* kCashText = "mc_IAP.mc_cash.tf_cash";
// A row's clips.
constexpr const char* kRowBuy = "btn_buy";
constexpr const char* kRowCash = "tf_cash";
constexpr const char* kRowPromo = "promolabel";
constexpr const char* kRowFree = "free";
constexpr const char* kRowIcon = "icon";
constexpr const char* kRowDiscount = "mc_cost.discount";
constexpr const char* kRowPrice = "mc_cost.tf_text";
constexpr const char* kRowPriceShadow = "mc_cost.tf_shadow";
// The movies the store takes the input from while it is up.
constexpr const char* kHudMovie = "hud.swf";
constexpr const char* kGarageMovie = "garage.swf";

// The free-cash button carries the cash icon.
constexpr int32_t kCashCurrencyFrame = 1;
// The packs are sold in dollars; a struck-through full price sits a dollar
// above the price (the movie keeps it hidden).
constexpr float kFullPriceMarkup = 1.0f;
constexpr int32_t kCurrencyCash = 2;
constexpr int32_t kPackFlag = 1;
// The row icon grows with the pack: frame 2 above this cash, frame 1 above
// the next, frame 0 otherwise.
constexpr int32_t kLargeIconCash = 1500;
constexpr int32_t kMediumIconCash = 200;

struct PackRow {
    float price;
    int32_t cash;
    int32_t cashWithBonus;
};
constexpr PackRow kPackTable[GS_IAP::kPackCount] = {
    {1.99f, 20, 20},         {4.99f, 50, 53},         {9.99f, 100, 110},     {19.99f, 200, 230},
    {49.99f, 500, 600},      {99.99f, 1000, 1300},    {109.99f, 1500, 2600}, {199.99f, 3000, 5300},
    {299.99f, 15000, 26000}, {499.99f, 30000, 53000},
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

int32_t IconFrame(int32_t cash)
{
    if (cash > kLargeIconCash) {
        return 2;
    }
    return cash > kMediumIconCash ? 1 : 0;
}

swfcore::CharacterHandle FindClip(const char* path)
{
    CFlashFX* movie = FlashManager::GetInstance()->GetMovie(GS_IAP::kMovie);
    swfcore::CharacterHandle handle;
    if (movie != nullptr) {
        movie->Find(handle, path);
    }
    return handle;
}

// A clip below a row, by its dotted path from the row.
swfcore::CharacterHandle RowClip(swfcore::CharacterHandle& row, const char* path)
{
    swfcore::RenderFX* fx = row.getRenderFX();
    return fx != nullptr ? fx->findCharacterHandle(path, row) : swfcore::CharacterHandle();
}

GS_IAP* StoreOf(const swfcore::NativeEventCall& call)
{
    return reinterpret_cast<GS_IAP*>(call.userData);
}

}  // namespace iapstore

GS_IAP::GS_IAP(int32_t page) : m_page(page) {}

GS_IAP::~GS_IAP()
{
    StopListening();
    StopEvents();
}

std::vector<GS_IAP::CashPack> GS_IAP::MakePacks()
{
    std::vector<CashPack> packs;
    packs.reserve(kPackCount);
    for (int32_t i = 0; i < kPackCount; ++i) {
        const iapstore::PackRow& row = iapstore::kPackTable[i];
        CashPack pack;
        pack.cashText = iapstore::Format("%d", row.cash);
        pack.productId = iapstore::Format("com.zerkanto.Zeph.cashpack%d", i + 1);
        pack.bonusText = iapstore::Format("+%d bonus cash", row.cashWithBonus - row.cash);
        pack.price = row.price;
        pack.fullPrice = row.price + iapstore::kFullPriceMarkup;
        pack.fullPriceText = iapstore::Format("$%.2f", double(pack.fullPrice));
        pack.priceText = iapstore::Format("$%.2f", double(pack.price));
        pack.cash = row.cash;
        pack.cashWithBonus = row.cashWithBonus;
        pack.currencyKind = iapstore::kCurrencyCash;
        pack.flag = iapstore::kPackFlag;
        packs.push_back(std::move(pack));
    }
    return packs;
}

bool GS_IAP::IsType(int stateType)
{
    return stateType == kTypeId;
}

int GS_IAP::Create()
{
    GS_StateBase::Create();
    m_packs = MakePacks();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    Game* game = Game::GetInstance();
    m_sceneManager = game != nullptr ? game->GetSceneManager() : nullptr;
    // Without the movie the handles stay empty and every call on them does
    // nothing: the store shows nothing but still closes and credits.
    m_list = iapstore::FindClip(iapstore::kList);
    m_backButton = iapstore::FindClip(iapstore::kBackButton);
    ListProtocol::Bind(m_list, &OnPackRowSet, nullptr, reinterpret_cast<uintptr_t>(this));
    if (m_sceneManager != nullptr) {
        m_savedCamera = m_sceneManager->getActiveCamera();
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_ui_popup");
    }
    ShowStore();
    return 1;
}

void GS_IAP::ShowStore()
{
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, iapstore::kPanel, true);
    flash->SetVisible(kMovie, iapstore::kDimmer, true);
    // The free-cash button only shows its cash icon: it offers nothing here.
    flash->GotoFrame(kMovie, iapstore::kFreeCashCurrency, iapstore::kCashCurrencyFrame, false);
    ShowCash();
}

void GS_IAP::ShowCash()
{
    const std::string cash = MenuStringManager::FormatNumber(DataManager::GetUserData()->GetCash());
    FlashManager::GetInstance()->SetText(kMovie, iapstore::kCashText, cash.c_str());
}

void GS_IAP::RefreshPackList(int32_t first)
{
    ListProtocol::Fill(m_list, m_packs.size(), first);
}

void GS_IAP::Release()
{
    GS_StateBase::Release();
    StopEvents();
    if (m_sceneManager != nullptr) {
        m_sceneManager->setActiveCamera(m_savedCamera.get());
    }
}

void GS_IAP::Update(int64_t dt)
{
    GS_StateBase::Update(dt);
    StateUtils::UpdateStatesBelow(nullptr, static_cast<float>(dt));
}

void GS_IAP::Render()
{
    GS_StateBase::Render();
    StateUtils::RenderStatesBelow(nullptr);
}

void GS_IAP::Pause()
{
    GS_StateBase::Pause();
    StopListening();
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, false);
    flash->DisableMovieInput(kMovie);
    flash->EnableMovieInput(iapstore::kHudMovie);
}

void GS_IAP::Resume()
{
    GS_StateBase::Resume();
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kEventPriority);
    }
    RefreshPackList(0);
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetMovieVisible(kMovie, true);
    flash->DisableMovieInput(iapstore::kGarageMovie);
    flash->DisableMovieInput(iapstore::kHudMovie);
    flash->EnableMovieInput(kMovie);
    Listen();
}

void GS_IAP::Listen()
{
    // Removed first, so that a resume never leaves two of a listener.
    StopListening();
    const auto self = reinterpret_cast<uintptr_t>(this);
    m_backButton.addEventListener(ListProtocol::kTapEvent, &OnBackTap, self, false, 0);
    m_list.addEventListener(ListProtocol::kItemSetEvent, &OnPackRowSet, self, false, 0);
}

void GS_IAP::StopListening()
{
    m_backButton.removeEventListener(ListProtocol::kTapEvent, &OnBackTap, false);
    m_list.removeEventListener(ListProtocol::kItemSetEvent, &OnPackRowSet, false);
}

void GS_IAP::StopEvents()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
}

void GS_IAP::OnPackRowSet(swfcore::NativeEventCall& call)
{
    GS_IAP* store = iapstore::StoreOf(call);
    if (store == nullptr) {
        return;
    }
    std::optional<ListProtocol::Row> row = ListProtocol::ReadItemSet(call, store->m_packs.size());
    if (row) {
        store->FillRow(row->index, row->item);
    }
}

void GS_IAP::FillRow(int32_t index, swfcore::CharacterHandle& row)
{
    const CashPack& pack = m_packs[static_cast<size_t>(index)];
    FlashManager* flash = FlashManager::GetInstance();
    // Rows are recycled as the list scrolls: the button takes the index of
    // the pack it now shows, with one listener.
    swfcore::CharacterHandle buy = iapstore::RowClip(row, iapstore::kRowBuy);
    buy.removeEventListener(ListProtocol::kTapEvent, &OnBuyTap, false);
    buy.addEventListener(ListProtocol::kTapEvent, &OnBuyTap, reinterpret_cast<uintptr_t>(this), false, 0);
    buy.setMember(swfcore::String("index"), swfcore::ASValue(static_cast<double>(index)));

    const std::string cash = MenuStringManager::FormatNumber(pack.cash);
    flash->SetTextByHandle(iapstore::RowClip(row, iapstore::kRowCash), cash.c_str());
    // The store has no promotions nor free packs, and shows no bonus.
    flash->SetHandleVisible(iapstore::RowClip(row, iapstore::kRowPromo), false);
    flash->SetHandleVisible(iapstore::RowClip(row, iapstore::kRowFree), false);
    flash->GotoFrameByHandle(iapstore::RowClip(row, iapstore::kRowIcon), iapstore::IconFrame(pack.cash), false);
    flash->SetHandleVisible(iapstore::RowClip(row, iapstore::kRowDiscount), false);
    flash->SetTextByHandle(iapstore::RowClip(row, iapstore::kRowPrice), pack.priceText.c_str());
    flash->SetTextByHandle(iapstore::RowClip(row, iapstore::kRowPriceShadow), pack.priceText.c_str());
}

void GS_IAP::OnBuyTap(swfcore::NativeEventCall& call)
{
    // The rows' listeners stay on the movie after the store has gone (the
    // movie stays loaded): the store that answers is the one on top, never
    // the address the listener was given.
    auto* store = dynamic_cast<GS_IAP*>(StateUtils::GetCurrentState());
    if (store == nullptr || ListProtocol::IsCurrentStateBeingReleased() || call.target == nullptr) {
        return;
    }
    // The movie is outside input: an index that names no pack is dropped.
    const std::optional<int32_t> index = ListProtocol::GetButtonIndex(*call.target, store->m_packs.size());
    if (index) {
        store->BuyPack(*index);
    }
}

void GS_IAP::BuyPack(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_packs.size()) {
        return;
    }
    if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
        sound->Play("ev_sfx_buy_cash");
    }
    ZKLegacy::Api::debug_out("Buy IAP Package %" PRId32 "\n", index);
    DataManager::GetUserData()->AddCash(m_packs[static_cast<size_t>(index)].cash);
    ShowCash();
}

void GS_IAP::OnBackTap(swfcore::NativeEventCall& call)
{
    GS_IAP* store = iapstore::StoreOf(call);
    if (store == nullptr || ListProtocol::IsCurrentStateBeingReleased()) {
        return;
    }
    store->Close();
}

void GS_IAP::Close()
{
    // The stack pops whatever is on top: only the store on top closes.
    if (StateUtils::GetCurrentState() != this) {
        return;
    }
    FlashManager* flash = FlashManager::GetInstance();
    flash->SetVisible(kMovie, iapstore::kPanel, false);
    flash->SetVisible(kMovie, iapstore::kDimmer, false);
    ZKLegacy::System::gxStateStack::GetInstance()->PopState();
    if (Game* game = Game::GetInstance()) {
        game->SetStateChanging(true);
    }
}
