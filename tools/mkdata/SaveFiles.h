#pragma once

#include <map>
#include <string>

#include "Mkdata.h"

// The layouts of the player's save files shared by the writer (`save`) and
// the independent decoder (`dump`).
namespace mkdata::saves {

constexpr int32_t kProfileVersion = 2;
constexpr int32_t kExpansionTag = 0x4558504E;  // "NPXE" in file order
constexpr int32_t kExpansionVersion = 2;
constexpr int32_t kExpansionSize = 1296;
constexpr int kExpansionSlots = 64;
constexpr int kObjectTypes = 11;
constexpr uint16_t kObjectsVersion = 1;
// An object record: the template name in 64 bytes and eleven values; a
// decoration (its pick-up timer) and a prop (a constant 1) add 8 bytes.
constexpr uint32_t kObjectNameWidth = 64;
constexpr size_t kObjectRecordSize = 116;
constexpr size_t kObjectExtraSize = 8;
constexpr uint32_t kIdWidth = 64;
constexpr uint32_t kNotificationTextWidth = 128;
constexpr int kUpgradeTypes = 4;
constexpr int kNotificationSwitches = 4;
constexpr int kConnectionToggles = 3;

// A written file and where each of its named sections starts, so that a test
// variant can cut the file there.
struct Built {
    Bytes bytes;
    std::map<std::string, size_t> sections;
};

// Test variants of the writers: each changes one thing a reader must cope with.
struct Variants {
    int32_t version = -1;           // the profile format version; -1: the input's or 2
    int32_t expansionVersion = -1;  // the expansion section's version; -1: the input's or 2
    bool oldLayout = false;         // the expansion level alone, as before the section existed
    std::string cutAt;              // the file ends where this section starts
};

Built BuildProfile(const Json::Value& input, const Variants& variants);
Built BuildQuests(const Json::Value& input, const Variants& variants);
// The pending-gift value a map file carries after its objects: the game
// writes -1 (no gift list follows) and ignores what it reads there.
constexpr int32_t kNoPendingGifts = -1;

// The element type of each template name, which decides an object's record
// and its place in the block.
using TemplateTypes = std::map<std::string, int32_t>;
// From an element templates CSV (its "name" and "type" columns); `what`
// names it in messages.
TemplateTypes ReadTemplateTypes(const std::string& csv, const std::string& what);

// A map file, or the layout save when `layout`: both frame the profile piece
// and the objects; only a map file carries the pending-gift value after them
// ("pending_gifts" in the input, -1 by default). The objects ("objects" in
// the input) need the template types; without `types` a map has none.
Built BuildMap(const Json::Value& input, const Variants& variants, bool layout = false,
               const TemplateTypes* types = nullptr);

}  // namespace mkdata::saves
