#pragma once

#include <cstdint>

#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"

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
    int Create() override;
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override;
    void Pause() override;
    void Resume() override;

    UserData::CarRecord* GetRecord() const { return m_record; }
    int32_t GetPiece(int32_t index) const { return index >= 0 && index < kPieceCount ? m_pieces[index] : -1; }

private:
    UserData::CarRecord* m_record;
    int32_t m_pieces[kPieceCount];
};
