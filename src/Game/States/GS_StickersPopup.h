#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/ClipSegment.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"

namespace swfcore {
struct NativeEventCall;
}
namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
}  // namespace tessel::scene

// The stickers popup of "stickers.swf": a locked vehicle's sticker picture
// under twelve lock tiles, one per piece. Owned pieces show uncovered, the
// pieces it is given are revealed one after another, and once all twelve
// are owned the vehicle becomes the player's.
class GS_StickersPopup : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 11;
    static constexpr const char* kMovie = "stickers.swf";
    static constexpr int32_t kPieceCount = 12;

    // `record` (not owned) is the vehicle's; the first `count` (at most 12)
    // of `pieces` are the piece numbers 0 to 11 to reveal, the rest -1.
    GS_StickersPopup(UserData::CarRecord* record, const int32_t* pieces, int32_t count);
    ~GS_StickersPopup() override;

    bool IsType(int stateType) override;
    bool isKindOf(int stateType) const override { return stateType == kTypeId; }
    // Shows the panel with the owned pieces uncovered and starts revealing
    // the given ones; 1. Without a record it reports and shows every tile.
    int Create() override;
    // Plays the panel's "hide" and closes the hint.
    void Release() override;
    // The reveals in turn, then the screen below (the garage) or the
    // dialogue vehicles.
    void Update(int64_t dt) override;
    void Render() override;
    // The movie's input and listeners go with the popup's turn on top.
    void Pause() override;
    void Resume() override;

    UserData::CarRecord* GetRecord() const { return m_record; }
    int32_t GetPiece(int32_t index) const { return index >= 0 && index < kPieceCount ? m_pieces[index] : -1; }

private:
    // Among the game's states (the garage listens at the same priority).
    static constexpr int kEventPriority = 200;
    // What the buy button asks, in cash, for every missing piece at once.
    static constexpr int32_t kBuyPrice = 1000;

    void SetUpMovie();
    void FindClips();
    void ShowPicture();
    // Queues the lock tile's animation and gives the piece, unless the
    // player owns it already; answers whether it did. The caller saves.
    bool RevealPiece(int32_t piece);
    // Every update while a reveal is queued: the front tile plays, the next
    // starts when it ends, and the last one ends the reveal.
    void UpdateReveals();
    void FinishReveals();
    bool OwnsPiece(int32_t piece) const;
    bool OwnsAllPieces() const;
    void SetButtonsEnabled(bool enabled);
    void ShowHint();
    void HideHint();
    void Listen();
    void StopListening();
    void ListenToHint();
    void StopListeningToHint();
    // Marks the popup for removal while it is the top state.
    void Close();
    // The state below when it is a garage that is not going away.
    GS_StateBase* GarageBelow() const;

    static GS_StickersPopup* FromCall(const swfcore::NativeEventCall& call);
    static void OnStageClick(swfcore::NativeEventCall& call);
    static void OnCloseTap(swfcore::NativeEventCall& call);
    static void OnBuyTap(swfcore::NativeEventCall& call);
    static void OnLockTap(swfcore::NativeEventCall& call);
    static void OnHintCloseTap(swfcore::NativeEventCall& call);
    static void OnHintShortcutTap(swfcore::NativeEventCall& call);

    UserData::CarRecord* m_record;
    // The vehicle as it was when the popup was made; empty without one.
    std::optional<UserData::CarRecord> m_vehicle;
    int32_t m_pieces[kPieceCount];

    // Handles resolve their weak references on every use, even to read.
    swfcore::CharacterHandle m_hint;
    swfcore::CharacterHandle m_hintTitle;
    swfcore::CharacterHandle m_hintText;
    swfcore::CharacterHandle m_hintClose;
    swfcore::CharacterHandle m_hintShortcut;
    swfcore::CharacterHandle m_panel;
    swfcore::CharacterHandle m_closeButton;
    swfcore::CharacterHandle m_buyNowText;
    swfcore::CharacterHandle m_congratsText;
    swfcore::CharacterHandle m_buyButton;
    swfcore::CharacterHandle m_picture;
    swfcore::CharacterHandle m_locks[kPieceCount];

    // The lock tiles still to animate, front first; the front one plays
    // through m_reveal, the others wait untouched.
    std::deque<int32_t> m_revealQueue;
    ClipSegment m_reveal;

    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_savedCamera;
    bool m_hintShown = false;
    bool m_revealing = false;
    bool m_listening = false;
    bool m_hintListening = false;
    bool m_closing = false;
};
