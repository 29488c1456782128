// The profile's save image ("udsf.csv"), the profile piece of the map files
// and the rules of when the profile is written.
#include <cinttypes>
#include <cstring>
#include <string>

#include "Core/DiskUtils.h"
#include "Core/GameClock.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "MemoryManager/MemoryImpl.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CDynamicMemoryStream.h"

namespace {

// Turns the profile into a flat byte image, writes it to the saves location, reads it back and
// decides when a write is due. SaveToDisk(false) only sets m_changed; SaveIfDue tests that flag,
// the periodic switch and the clock before SaveToDisk(true) serialises and writes. Loading runs
// through Deserialize: an image that ends early loads as far as it goes, while a missing or
// different version discards the save for defaults. Fields carry no names, so Serialize and
// Deserialize must keep the same order and widths. The expansion section is shared with the map
// files.
bool sPeriodicSaveEnabled = true;
UserData::SaveClock sSaveClock = nullptr;

constexpr int32_t kExpansionTag = 0x4558504E;  // "NPXE" in file order
constexpr int32_t kExpansionVersion = 2;
constexpr int32_t kExpansionHeaderSize = 12;
constexpr uint32_t kIdWidth = 64;
// No text width may exceed this one, because it sizes the local buffers of PutText and
// ProfileImageReader::Text.
constexpr uint32_t kNotificationTextWidth = 128;
// A notification record: three texts of 128 and three ints.
constexpr uint32_t kNotificationSize = 3 * kNotificationTextWidth + 3 * 4;

// The interval test and the stored save time both come from here, so they share one clock.
double SaveClockNow()
{
    return sSaveClock ? sSaveClock() : GameClock::GetTime();
}

// Bytes go out lowest first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01,
// and -2 as FE FF FF FF.
void PutInt(sociallib::CMemoryStream& stream, int32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
    stream.Write(bytes, 4);
}

void PutDouble(sociallib::CMemoryStream& stream, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    stream.Write(bytes, 8);
}

// A zero-terminated text in a zero-padded field of `width` bytes; a longer
// text is cut to width - 1 bytes.
void PutText(sociallib::CMemoryStream& stream, const std::string& text, uint32_t width)
{
    // The zeroed buffer supplies both terminator and padding. At width 64 a text of 63 bytes is
    // kept whole, and one of 64 loses its last byte.
    uint8_t field[kNotificationTextWidth] = {};
    const size_t length = text.size() < width ? text.size() : width - 1;
    std::memcpy(field, text.data(), length);
    stream.Write(field, width);
}

// Reads the save image's fields. A field that the stream cannot give whole
// keeps its value, and the first such field is reported once: the image
// ended early.
class ProfileImageReader {
public:
    ProfileImageReader(sociallib::CMemoryStream& stream, const char* what) : m_stream(stream), m_what(what) {}

    bool IsCut() const { return m_cut; }
    sociallib::CMemoryStream& Stream() { return m_stream; }
    void Section(const char* name) { m_section = name; }

    bool Bytes(void* out, uint32_t count)
    {
        // Once cut, later reads fail even if they would fit: with 3 bytes left an Int fails, and a
        // following Byte must not take one of those 3 as its value. A failed read does not move
        // the stream.
        if (m_cut || m_stream.GetLength() - m_stream.GetPosition() < count) {
            MarkCut();
            return false;
        }
        m_stream.Read(out, count);
        return true;
    }
    bool Int(int32_t& value)
    {
        uint8_t bytes[4];
        if (!Bytes(bytes, 4)) {
            return false;
        }
        uint32_t bits = 0;
        // Starts at the highest byte, the reverse of PutInt's order, so 04 03 02 01 becomes
        // 0x01020304 again.
        for (int i = 3; i >= 0; --i) {
            bits = (bits << 8) | bytes[i];
        }
        value = static_cast<int32_t>(bits);
        return true;
    }
    // A count: 0 when the image ends before it.
    int32_t Count()
    {
        // A loop over the result then runs zero times; a caller that must tell a stored 0 from an
        // early end asks IsCut.
        int32_t count = 0;
        Int(count);
        return count;
    }
    bool Double(double& value)
    {
        uint8_t bytes[8];
        if (!Bytes(bytes, 8)) {
            return false;
        }
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) {
            bits = (bits << 8) | bytes[i];
        }
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool Byte(uint8_t& value) { return Bytes(&value, 1); }
    bool Text(std::string& text, uint32_t width)
    {
        char field[kNotificationTextWidth];
        if (!Bytes(field, width)) {
            return false;
        }
        // A text holds at most width - 1 bytes: a field without its zero byte
        // is read as the writer would store it.
        text.assign(field, strnlen(field, width - 1));
        return true;
    }
    // Whether `count` records of `size` bytes can still be read; reports the
    // cut when not (the records that are there are still read).
    void Expect(int64_t count, int64_t size)
    {
        // The product is taken in 64 bits, so a huge count from the file cannot wrap round and
        // look small. m_cut stays clear, which is what lets reading go on.
        if (count > 0 && count * size > int64_t{m_stream.GetLength()} - m_stream.GetPosition()) {
            Report();  // the whole records before the end are still read
        }
    }

private:
    void MarkCut()
    {
        Report();
        m_cut = true;
    }
    void Report()
    {
        // Expect and a later failed read can both arrive here for the same early end; the flag
        // keeps it to one message per reader.
        if (!m_reported) {
            ZKLegacy::Api::debug_out("%s: the save ends early in its %s; the fields past its end keep their values",
                                     m_what, m_section);
            m_reported = true;
        }
    }

    sociallib::CMemoryStream& m_stream;
    const char* m_what;
    const char* m_section = "header";
    bool m_cut = false;
    bool m_reported = false;
};

}  // namespace

void UserData::SetPeriodicSaveEnabled(bool enabled)
{
    sPeriodicSaveEnabled = enabled;
}

bool UserData::IsPeriodicSaveEnabled()
{
    return sPeriodicSaveEnabled;
}

void UserData::SetSaveClock(SaveClock clock)
{
    sSaveClock = clock;
}

// Returns true only when the image was written. A forced call skips the switch and the interval
// but not the change test, and it counts in m_saveRequests even when nothing changed.
bool UserData::SaveIfDue(bool force)
{
    if (force) {
        ++m_saveRequests;
    }
    if (!m_changed) {
        return false;
    }
    if (!force) {
        // The interval must be exceeded, not just reached: with an option of 30 and a last save at
        // 100, a call at 130 waits and one at 130.5 saves.
        if (!sPeriodicSaveEnabled ||
            !(SaveClockNow() - m_lastSaveTime > static_cast<double>(GameOptions::GetFloat("MinTimeBetweenSaves")))) {
            return false;
        }
        ++m_saveRequests;
    }
    return SaveToDisk(true);
}

bool UserData::SaveToDisk(bool force)
{
    if (!force) {
        m_changed = true;
        return false;
    }
    const double now = SaveClockNow();
    ZKLegacy::Api::debug_out("Saving to disk... time since last save = %f\n", now - m_lastSaveTime);
    sociallib::CDynamicMemoryStream stream;
    Serialize(stream);
    if (!DiskUtils::WriteFile(kSaveFileName, stream.GetBuffer(), stream.GetLength(), DiskUtils::kLocationSaves, 0)) {
        return false;  // still changed: the next due save tries again
    }
    // Both are set only after a successful write. After a failure the old time stays, so the
    // interval is still over and the next periodic call can retry at once.
    m_changed = false;
    m_lastSaveTime = now;
    return true;
}

void UserData::LoadFromDisk()
{
    // Pending changes are written first, since the read below would otherwise replace them with
    // the older file.
    SaveIfDue(true);
    size_t size = 0;
    char* bytes = DiskUtils::ReadFile(kSaveFileName, &size, DiskUtils::kLocationSaves, 0);
    if (bytes != nullptr && size > 0) {
        sociallib::CMemoryStream stream(bytes, static_cast<uint32_t>(size));
        TrackedFree(bytes);
        if (!Deserialize(stream)) {
            // ResetSave loads again by itself, so nothing is left to do here afterwards.
            ResetSave();
            return;
        }
        TutorialManager::GetInstance()->SetStep(m_tutorialStep);
        if (AuloSoundManager* sound = AuloSoundManager::GetInstance()) {
            // Volumes are kept as percentages: 75 becomes 0.75 for the sound manager.
            sound->SetMusicVolume(static_cast<float>(m_musicVolume) / 100.0f, 0.0f);
            sound->SetSfxVolume(static_cast<float>(m_effectsVolume) / 100.0f, 0.0f);
        }
        return;
    }
    TrackedFree(bytes);
    // With no file or an empty one, the profile starts from defaults, gets its car and stickers,
    // and is written at once so that the next load finds an image.
    ResetToDefaults();
    GiveDefaultCar();
    GiveDefaultStickers();
    SaveToDisk(true);
}

void UserData::ResetSave()
{
    // Cleared before loading, because LoadFromDisk opens with SaveIfDue(true) and would write the
    // discarded profile back into the cleared file.
    m_changed = false;
    DiskUtils::ClearFile(kSaveFileName, DiskUtils::kLocationSaves, 0);
    LoadFromDisk();
}

void UserData::WriteExpansion(sociallib::CMemoryStream& stream) const
{
    const uint32_t tag = stream.GetPosition();
    PutInt(stream, kExpansionTag);
    PutInt(stream, kExpansionVersion);
    // Holds the place of the section's size, which is known only once the slots are written.
    PutInt(stream, 0);
    PutInt(stream, m_expansionLevel);
    // Slots are stored by column: the states, then the value1 fields, then the value2 fields.
    // Three slots would make a section of 12 + 4 + 3 * 20 = 76 bytes.
    for (const ExpansionSlot& slot : m_expansionSlots) {
        PutInt(stream, slot.state);
    }
    for (const ExpansionSlot& slot : m_expansionSlots) {
        PutDouble(stream, slot.value1);
    }
    for (const ExpansionSlot& slot : m_expansionSlots) {
        PutDouble(stream, slot.value2);
    }
    const uint32_t end = stream.GetPosition();
    // The size sits 8 bytes in, behind tag and version, and counts from the tag, header included.
    // Without the seek back to the end, the next write would land on the level.
    stream.Seek(tag + 8);
    PutInt(stream, static_cast<int32_t>(end - tag));
    stream.Seek(end);
}

// Reports through cut whether the image ended inside the section. The path for another version
// leaves cut as it was, so callers pass it in as false.
void UserData::ReadExpansion(sociallib::CMemoryStream& stream, bool* cut)
{
    ProfileImageReader in(stream, kSaveFileName);
    in.Section("expansion section");
    const uint32_t start = stream.GetPosition();
    int32_t tag = 0;
    if (!in.Int(tag)) {
        *cut = true;
        return;
    }
    if (tag != kExpansionTag) {
        // Written before the section existed: the level alone stands here.
        stream.Seek(start);
        ClearExpansions();
        // Reads again the four bytes that were first tried as the tag.
        in.Int(m_expansionLevel);
        *cut = in.IsCut();
        return;
    }
    int32_t version = 0;
    int32_t size = 0;
    if (!in.Int(version) || !in.Int(size)) {
        *cut = true;
        return;
    }
    if (version != kExpansionVersion) {
        // A section of another version is skipped whole; a size that does not
        // even cover its header skips just that.
        const int64_t skip = size < kExpansionHeaderSize ? kExpansionHeaderSize : size;
        // Worked out in 64 bits and limited to the stream's length: from start 100, a size of 5
        // leads to 112, and a size of 900 in a 400-byte image leads to 400.
        const int64_t to = int64_t{start} + skip;
        stream.Seek(to > stream.GetLength() ? stream.GetLength() : static_cast<uint32_t>(to));
        ClearExpansions();
        return;
    }
    in.Int(m_expansionLevel);
    for (ExpansionSlot& slot : m_expansionSlots) {
        in.Int(slot.state);
    }
    for (ExpansionSlot& slot : m_expansionSlots) {
        in.Double(slot.value1);
    }
    for (ExpansionSlot& slot : m_expansionSlots) {
        in.Double(slot.value2);
    }
    *cut = in.IsCut();
}

void UserData::Serialize(sociallib::CMemoryStream& stream) const
{
    PutInt(stream, kFormatVersion);
    for (const int32_t value : {m_tutorialStep, m_coins, m_cash, m_profileWord1, m_profileWord2, m_fuel,
                                static_cast<int32_t>(m_fuelRefillStamp), m_selectedTrack}) {
        PutInt(stream, value);
    }
    stream.Write(&m_qteHintFlag, 1);
    PutInt(stream, m_effectsVolume);
    PutInt(stream, m_musicVolume);
    for (const int32_t value : m_notificationSwitches) {
        PutInt(stream, value);
    }
    for (const int32_t value : m_connectionToggles) {
        PutInt(stream, value);
    }
    const DataManager* data = DataManager::GetInstance();
    PutInt(stream, data->GetChallengeCount());
    data->WriteChallengeProgress(stream);
    WriteExpansion(stream);

    PutInt(stream, static_cast<int32_t>(m_ownedVehicles.size()));
    for (const auto& [id, car] : m_ownedVehicles) {
        PutInt(stream, car.xp);
        PutInt(stream, car.level);
        // The pair count is stored with each vehicle, so the reader can find the end of the pairs
        // without relying on its own kUpgradeTypeCount.
        PutInt(stream, kUpgradeTypeCount);
        for (int32_t type = 0; type < kUpgradeTypeCount; ++type) {
            PutInt(stream, car.upgradeLevels[type]);
            PutDouble(stream, car.upgradeTimers[type]);
        }
        stream.Write(&car.listedFirst, 1);
        PutText(stream, car.id, kIdWidth);
    }
    // A selection that is not owned is stored as an empty id, still at full width so that the
    // layout stays fixed.
    PutText(stream, m_ownedVehicles.count(m_selectedVehicle) ? m_selectedVehicle : std::string(), kIdWidth);

    PutInt(stream, static_cast<int32_t>(m_stickers.size()));
    for (const std::string& sticker : m_stickers) {
        PutText(stream, sticker, kIdWidth);
    }

    PutInt(stream, static_cast<int32_t>(m_notifications.size()));
    for (const Notification& notification : m_notifications) {
        PutText(stream, notification.title, kNotificationTextWidth);
        PutText(stream, notification.message, kNotificationTextWidth);
        PutInt(stream, notification.flag);
        PutText(stream, notification.vehicleId, kNotificationTextWidth);
        PutInt(stream, notification.upgradeType);
        PutInt(stream, notification.newLevel);
    }
}

// False makes LoadFromDisk reset the save. True also covers an image that ended early, whose
// unread fields keep the values they had.
bool UserData::Deserialize(sociallib::CMemoryStream& stream, int32_t* version)
{
    ProfileImageReader in(stream, kSaveFileName);
    int32_t fileVersion = 0;
    const bool hasVersion = in.Int(fileVersion);
    if (version != nullptr) {
        *version = fileVersion;
    }
    if (!hasVersion) {
        return false;  // not even a version: no save to keep
    }
    // Held in a local until the version is accepted, so a rejected image leaves the profile
    // untouched.
    int32_t step = m_tutorialStep;
    in.Int(step);
    if (fileVersion != kFormatVersion) {
        return false;
    }
    m_tutorialStep = step;
    int32_t stamp = static_cast<int32_t>(m_fuelRefillStamp);
    in.Int(m_coins);
    in.Int(m_cash);
    in.Int(m_profileWord1);
    in.Int(m_profileWord2);
    in.Int(m_fuel);
    // Assigned only when read whole, so an early end cannot put the 32-bit copy back over the
    // member.
    if (in.Int(stamp)) {
        m_fuelRefillStamp = stamp;
    }
    in.Int(m_selectedTrack);
    in.Byte(m_qteHintFlag);
    in.Int(m_effectsVolume);
    in.Int(m_musicVolume);
    for (int32_t& value : m_notificationSwitches) {
        in.Int(value);
    }
    for (int32_t& value : m_connectionToggles) {
        in.Int(value);
    }

    in.Section("challenge progress");
    if (in.IsCut()) {
        return true;
    }
    const int32_t challenges = in.Count();
    // Count gives 0 both for no challenges and for an early end; only the second stops the load
    // here.
    if (in.IsCut()) {
        return true;
    }
    in.Expect(challenges, 8);
    DataManager::GetInstance()->ReadChallengeProgress(stream, challenges);
    bool cut = stream.GetPosition() >= stream.GetLength();
    if (cut) {
        in.Section("expansion section");
        in.Count();  // reports the end when nothing follows
        return true;
    }
    // ReadExpansion uses a reader of its own, so an end found there reaches this method only
    // through cut.
    ReadExpansion(stream, &cut);
    if (cut) {
        return true;
    }

    in.Section("vehicles");
    int32_t vehicles = 0;
    if (!in.Int(vehicles)) {
        return true;
    }
    // Three ints make 12 bytes, four upgrade pairs 48, the flag 1 and the id 64: 125 in all.
    constexpr int64_t kShortestVehicle = 4 * 3 + 4 * 12 + 1 + kIdWidth;
    in.Expect(vehicles, kShortestVehicle);
    // Collected apart and moved in at the end, so the owned vehicles stay as they were if not even
    // the count can be read.
    CarMap owned;
    for (int32_t i = 0; i < vehicles && !in.IsCut(); ++i) {
        CarRecord car;
        int32_t pairs = 0;
        in.Int(car.xp);
        in.Int(car.level);
        in.Int(pairs);
        for (int32_t pair = 0; pair < pairs && !in.IsCut(); ++pair) {
            int32_t level = 0;
            double timer = 0.0;
            in.Int(level);
            in.Double(timer);
            // Pairs beyond the known types are read but not kept, which leaves the stream at the
            // right place for the next field.
            if (pair < kUpgradeTypeCount) {
                car.upgradeLevels[pair] = level;
                car.upgradeTimers[pair] = timer;
            }
        }
        in.Byte(car.listedFirst);
        if (!in.Text(car.id, kIdWidth)) {
            break;  // a vehicle cut short is not stored
        }
        // Tested only after the whole record is read, so skipping the vehicle leaves the stream at
        // the next one.
        if (DataManager::GetInstance()->GetCarTemplate(car.id) == nullptr) {
            ZKLegacy::Api::debug_out("%s: vehicle \"%s\" is not in the vehicle list; it is dropped", kSaveFileName,
                                     car.id.c_str());
            continue;
        }
        // The name is not part of the image and is rebuilt from the id: "x" gives
        // "ELEMENTS.x.text".
        car.displayName = "ELEMENTS." + car.id + ".text";
        ApplyVehicleStats(car);
        // Of two records with the same id, the later one stays.
        owned.insert_or_assign(car.id, car);
    }
    m_ownedVehicles = std::move(owned);
    // An upgrade that finished but was not acknowledged raises its level
    // only through its notification, so the notification comes back (as
    // loaded, the profile has no changes).
    m_notifications.clear();
    for (const auto& [id, car] : m_ownedVehicles) {
        for (int32_t type = 0; type < kUpgradeTypeCount; ++type) {
            if (car.upgradeTimers[type] == 0.0) {
                m_notifications.push_back(MakeUpgradeNotification(car, type));
            }
        }
    }
    // Runs before the early return below, so even a cut image cannot leave a selection outside the
    // new vehicle map.
    if (!m_ownedVehicles.count(m_selectedVehicle)) {
        m_selectedVehicle.clear();
    }
    if (in.IsCut()) {
        UpdateCharacterModelFile();
        return true;
    }

    in.Section("selected vehicle");
    std::string selected;
    if (in.Text(selected, kIdWidth)) {
        // The saved choice may name a vehicle that was dropped above; then nothing is selected.
        m_selectedVehicle = m_ownedVehicles.count(selected) ? selected : std::string();
    }
    UpdateCharacterModelFile();

    in.Section("stickers");
    const int32_t stickers = in.Count();
    in.Expect(stickers, kIdWidth);
    for (int32_t i = 0; i < stickers && !in.IsCut(); ++i) {
        std::string sticker;
        if (in.Text(sticker, kIdWidth)) {
            // Adds to the stickers already in the profile; the collection is not emptied first.
            m_stickers.insert(sticker);
        }
    }

    // Pending notifications are read past: they were made again from the
    // upgrade timers with the vehicles.
    in.Section("notifications");
    const int32_t notifications = in.Count();
    in.Expect(notifications, kNotificationSize);
    for (int32_t i = 0; i < notifications && !in.IsCut(); ++i) {
        uint8_t skipped[kNotificationSize];
        // Steps over 3 * 128 + 12 = 396 bytes at a time, and still reports a record that is cut
        // short.
        in.Bytes(skipped, kNotificationSize);
    }
    return true;
}

void UserData::WriteMapProfilePart(sociallib::CMemoryStream& stream) const
{
    WriteExpansion(stream);
    for (const int32_t value : m_typeCounters) {
        PutInt(stream, value);
    }
}

void UserData::ReadMapProfilePart(sociallib::CMemoryStream& stream)
{
    bool cut = false;
    ReadExpansion(stream, &cut);
    ProfileImageReader in(stream, "map file");
    in.Section("type counters");
    for (int32_t& value : m_typeCounters) {
        // After a cut section, up to 7 bytes of an unread double may remain, enough to pass for a
        // counter, so the counters are left alone.
        if (cut || !in.Int(value)) {
            break;
        }
    }
}
