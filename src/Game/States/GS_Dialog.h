#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Game/States/GS_StateBase.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/core/vector3d.h"

class CSimpleSprite;
namespace tessel::scene {
class CSceneManager;
}

// The tutorial's conversation popup: two speaking vehicles stand left and
// right in front of the "dialog" picture while the speech bubble of
// "dialog_bubble.swf" types out a script of the language's string table,
// which the player steps through by tapping. It is pushed over a race, the
// results or the town with the script's key and pops itself when the
// script ends.
//
// A script is a sequence of speaker blocks, "{^CODE:text}", the "^CODE:"
// optional. CODE's hundreds (below 10000) name the left speaker, its units
// and tens the right one (1 KORVALE, 2 BRUNDT, 3 HASK, anything else none);
// from 10000 on the left one talks, below it the right one. A line feed
// inside a block starts the next segment of the same block, which replaces
// the bubble's text; a "^" inside a block ends the segment one character
// before it and the rest, from the "^", follows as plain text of the block.
// Text that does not open with "{" is shown as plain text of one block.
class GS_Dialog : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 2;
    static constexpr const char* kMovie = "dialog_bubble.swf";
    // Typing: the time per character and, once typed, the hold per
    // character before a tap can move on; a segment is held at least
    // kMinimumHold and shown at least kMinimumShow, all in milliseconds.
    static constexpr int32_t kCharacterPeriod = 4;
    static constexpr int32_t kHoldPerCharacter = 2;
    static constexpr int32_t kMinimumShow = 250;
    static constexpr int32_t kMinimumHold = 250;
    // The left speaker's heading when it is HASK, who faces the other way.
    static constexpr float kHaskLeftHeading = 30.0f;

    // Where a speaker's vehicle stands on the dialogue stage, which way it
    // faces (degrees) and whether it is the one talking (1) or listening (0).
    struct Slot {
        tessel::core::vector3df position;
        float heading = 0.0f;
        int32_t speaking = 0;
    };

    // A null or empty key is kept as "?".
    explicit GS_Dialog(const char* scriptKey);
    ~GS_Dialog() override;

    GS_Dialog(const GS_Dialog&) = delete;
    GS_Dialog& operator=(const GS_Dialog&) = delete;

    bool IsType(int stateType) override;
    // Puts the picture, the bubble and the vehicles up, sets the game's
    // dialog flag (only "dialog_bubble.swf" is drawn meanwhile) and starts
    // the script. Always succeeds.
    int Create() override;
    // Takes the vehicles off, stops listening, clears the dialog flag.
    void Release() override;
    // Types and steps the script by the frame time `dt` in milliseconds.
    void Update(int64_t dt) override;
    // The picture, then the vehicles' image over it.
    void Render() override;
    // The quest icons stay hidden under the conversation.
    void Resume() override;

    const std::string& GetScriptKey() const { return m_scriptKey; }
    const std::string& GetScriptText() const { return m_scriptText; }
    bool IsRunning() const { return m_running; }
    bool IsAdvanceRequested() const { return m_advanceRequested; }
    // Whether another segment follows the current one.
    bool HasMore() const { return m_more; }
    int32_t GetSpeakerCode() const { return m_speakerCode; }
    // The current segment: its start and end (exclusive) in the script text
    // and how far it is typed.
    int32_t GetReadPosition() const { return m_readPosition; }
    int32_t GetSegmentEnd() const { return m_segmentEnd; }
    int32_t GetShownCount() const { return m_shownCount; }
    int32_t GetCharacterPeriod() const { return m_characterPeriod; }
    int32_t GetHoldPerCharacter() const { return m_holdPerCharacter; }
    int32_t GetBlockCount() const { return m_blockCounter; }
    int32_t GetSegmentCount() const { return m_segmentCounter; }
    const Slot& GetLeftSlot() const { return m_left; }
    const Slot& GetRightSlot() const { return m_right; }

private:
    // Among the game's states (a race listens at the same priority).
    static constexpr int kEventPriority = 200;

    void Begin();
    // Reads the segment at the read position; sets up the speakers when it
    // opens a block with a code.
    void NextSegment();
    void SetUpSpeakers();
    void ShowSpeaker(int32_t speaker, const Slot& slot);
    // One frame of typing, holding and stepping on.
    void Step(int32_t dt);
    void SetBubbleText();
    void Close();
    void StopListening();

    std::string m_scriptKey;
    std::string m_scriptText;
    // Scratch for the text put into the bubble.
    std::string m_shownText;
    swfcore::CharacterHandle m_dialogClip;
    std::unique_ptr<CSimpleSprite> m_background;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    Slot m_left;
    Slot m_right;
    bool m_firstBlock = true;
    bool m_running = false;
    bool m_more = false;
    bool m_advanceRequested = false;
    bool m_newBlock = false;
    // The pop has been asked for.
    bool m_closing = false;
    int32_t m_speakerCode = 0;
    int32_t m_readPosition = 0;
    int32_t m_segmentEnd = 0;
    int32_t m_shownCount = 0;
    // Set here rather than only when a block opens, so that a script that
    // opens with plain text types and holds like any other.
    int32_t m_characterPeriod = kCharacterPeriod;
    int32_t m_holdPerCharacter = kHoldPerCharacter;
    int32_t m_characterTimer = 0;
    int32_t m_segmentTime = 0;
    int32_t m_holdTime = 0;
    int32_t m_blockCounter = 0;
    int32_t m_segmentCounter = 0;
};
