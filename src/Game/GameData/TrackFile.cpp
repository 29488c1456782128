/*
 * Parses a binary track into lists of track elements, each with its TrackItem, hands both to the
 * object manager and hangs a road and a ground model under the map root. LoadFile reads the bytes
 * from disk, Load parses them, and PlaceScenery runs only after a parse that succeeded. Parsing
 * descends from track to list to element to lane point over one reader, which holds the position
 * and the first error. Results gather in local vectors and reach the manager once the last byte
 * has been checked, so a refused track adds nothing to it. Counts are held against the limits and
 * the bytes left before a vector is sized by them.
 */
#include "Game/GameData/TrackFile.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Core/GameUtils.h"
#include "Core/TrackFileFormat.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ZKLegacy/Commons.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zkf/io/Fs.h"

namespace {

namespace trackformat = TrackFileFormat;

// ReadElement hands the file's flags word to the TrackItem unchanged, so the start bit must be the
// same in both.
static_assert(trackformat::kFlagStart == TycoonObject::kFlagStart);
// Ids of 16 bits run from 0 to 65535, so 65536 lists are the most that can each have their own.
static_assert(trackformat::kMaxLists <= size_t{UINT16_MAX} + 1, "every list gets a race path id");

// No track file within the limits is larger: a larger file is refused
// before it is read.
constexpr uint64_t kLargestTrackFile =
    trackformat::kHeaderSize +
    uint64_t{trackformat::kMaxLists} *
        (trackformat::kListHeaderSize + uint64_t{trackformat::kMaxElementsPerList} *
                                            (trackformat::kElementFixedSize + 5 * trackformat::kMaxTextLength +
                                             uint64_t{trackformat::kMaxLanePoints} * trackformat::kLanePointSize));

// The file's fields in order. Every read is checked against the bytes left;
// the first failure is kept, with the field and its byte offset, and later
// reads then fail at once.
class TrackFileReader {
public:
    // The bytes are borrowed, not copied: they must outlive the reader and the pointers Take
    // returns.
    TrackFileReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // The message itself is the failure state, so Fail must be given a text that is not empty.
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    size_t Left() const { return m_size - m_at; }
    size_t Offset() const { return m_at; }

    // Returns false in every case, so that a check can end with "return Fail(...)". A later
    // message is dropped, since it may only follow from the first.
    bool Fail(const std::string& message)
    {
        if (m_error.empty()) {
            m_error = message;
        }
        return false;
    }

    // Steps over `count` bytes and returns where they start; on failure it returns null and the
    // position stays. The pointer may be read for `count` bytes only.
    const uint8_t* Take(size_t count, const std::string& what)
    {
        if (Failed()) {
            return nullptr;
        }
        // Comparing with the bytes left avoids a sum that could wrap. With 10 bytes and the
        // position at 8, 4 wanted bytes fail against the 2 left. The position never passes the
        // size, so Left cannot wrap either.
        if (Left() < count) {
            Fail(what + ": the file ends at byte " + std::to_string(m_size) + ", " + std::to_string(count) +
                 " bytes wanted at byte " + std::to_string(m_at));
            return nullptr;
        }
        const uint8_t* at = m_data + m_at;
        m_at += count;
        return at;
    }
    bool U8(uint8_t& value, const std::string& what)
    {
        const uint8_t* p = Take(1, what);
        // A failed read gives 0 rather than leaving the value unset; U16 and U32 do the same.
        value = p ? p[0] : 0;
        return p != nullptr;
    }
    bool U16(uint16_t& value, const std::string& what)
    {
        const uint8_t* p = Take(2, what);
        // Low byte first, whatever the host's byte order: the bytes 0x02 0x01 give 0x0102, which
        // is 258.
        value = p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
        return p != nullptr;
    }
    bool U32(uint32_t& value, const std::string& what)
    {
        const uint8_t* p = Take(4, what);
        // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        value = p ? static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                        static_cast<uint32_t>(p[3]) << 24
                  : 0;
        return p != nullptr;
    }
    // A finite float no further than `limit` from 0.
    bool F32(float& value, float limit, const std::string& what)
    {
        // Kept before the read, so that a message names the value's first byte and not the one
        // after it.
        const size_t at = m_at;
        uint32_t bits = 0;
        if (!U32(bits, what)) {
            return false;
        }
        std::memcpy(&value, &bits, sizeof value);
        // NaN needs its own test: every comparison with it is false, so the limit check below
        // would let it pass.
        if (std::isnan(value)) {
            return Fail(what + ": NaN at byte " + std::to_string(at));
        }
        if (std::isinf(value)) {
            return Fail(what + ": an infinite value at byte " + std::to_string(at));
        }
        if (std::abs(value) > limit) {
            return Fail(what + ": " + std::to_string(value) + " at byte " + std::to_string(at) + " is beyond " +
                        std::to_string(limit));
        }
        return true;
    }
    // One length byte, then that many bytes with no terminator. `text` changes only when the whole
    // string was accepted.
    bool Text(std::string& text, const std::string& what)
    {
        const size_t at = m_at;
        uint8_t length = 0;
        if (!U8(length, what)) {
            return false;
        }
        if (length > trackformat::kMaxTextLength) {
            return Fail(what + ": " + std::to_string(length) + " bytes at byte " + std::to_string(at) + ", at most " +
                        std::to_string(trackformat::kMaxTextLength));
        }
        const uint8_t* p = Take(length, what);
        if (p == nullptr) {
            return false;
        }
        // Zero is among the refused bytes, so a name is not cut short when used as a C string.
        // Bytes from 0x80 up pass, and their encoding is not checked. The 1 in the offset is the
        // length byte: in a text at byte 20, a bad third character is reported at byte 23.
        for (uint8_t i = 0; i < length; ++i) {
            if (p[i] < 0x20 || p[i] == 0x7F) {
                return Fail(what + ": a control byte at byte " + std::to_string(at + 1 + i));
            }
        }
        text.assign(reinterpret_cast<const char*>(p), length);
        return true;
    }
    bool Flag(bool& flag, const std::string& what)
    {
        const size_t at = m_at;
        uint8_t value = 0;
        if (!U8(value, what)) {
            return false;
        }
        // Other values are refused rather than taken as true, so a reader that has lost its place
        // in the file is more likely to be noticed.
        if (value > 1) {
            return Fail(what + ": " + std::to_string(value) + " at byte " + std::to_string(at) + " is not 0 or 1");
        }
        flag = value == 1;
        return true;
    }
    // Four floats, each bounded just above 1 so that rounding in a unit quaternion is tolerated.
    // `q` is set only when all of them pass, and it is not normalised here.
    bool Quaternion(tessel::core::quaternion& q, const std::string& what)
    {
        float components[4] = {};
        for (float& component : components) {
            if (!F32(component, 1.0f + trackformat::kUnitTolerance, what)) {
                return false;
            }
        }
        // The squared length is tested without a root, so the tolerance applies to the square:
        // (0.6, 0, 0, 0.8) gives 0.36 + 0.64 = 1. Summing in double keeps the sum's own rounding
        // small.
        const double length =
            static_cast<double>(components[0]) * components[0] + static_cast<double>(components[1]) * components[1] +
            static_cast<double>(components[2]) * components[2] + static_cast<double>(components[3]) * components[3];
        if (std::abs(length - 1.0) > trackformat::kUnitTolerance) {
            return Fail(what + ": not of unit length (squared length " + std::to_string(length) + ")");
        }
        q.set(components[0], components[1], components[2], components[3]);
        return true;
    }
    bool Vector(tessel::core::vector3df& v, float limit, const std::string& what)
    {
        // Reads X, Y, Z in file order and stops at the first failure, which can leave `v` partly
        // written.
        return F32(v.X, limit, what) && F32(v.Y, limit, what) && F32(v.Z, limit, what);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::string m_error;
};

// The order of the reads is the file's layout and must not change: 12 bytes of position, 16 of
// rotation, 8 of half-widths and 1 of marker, 37 in all.
bool ReadLanePoint(TrackFileReader& reader, PiecePathPoint& point, const std::string& at)
{
    if (!reader.Vector(point.position, trackformat::kMaxLaneCoordinate, at + ", position") ||
        !reader.Quaternion(point.rotation, at + ", rotation") ||
        !reader.F32(point.rightRoadWidth, trackformat::kMaxHalfWidth, at + ", first half-width") ||
        !reader.F32(point.leftRoadWidth, trackformat::kMaxHalfWidth, at + ", second half-width")) {
        return false;
    }
    // F32 bounds the distance from 0 on both sides, so a negative width gets past it and is
    // refused here.
    if (point.rightRoadWidth < 0.0f || point.leftRoadWidth < 0.0f) {
        return reader.Fail(at + ": a negative half-width");
    }
    const size_t markerAt = reader.Offset();
    uint8_t marker = 0;
    if (!reader.U8(marker, at + ", marker")) {
        return false;
    }
    if (marker > trackformat::kMarkerMax) {
        return reader.Fail(at + ": marker " + std::to_string(marker) + " at byte " + std::to_string(markerAt) +
                           " is not 0, 1 or 2");
    }
    point.kind = marker;
    return true;
}

// Fills `element` and makes its item. The caller owns the item through `item`, while the element
// keeps a plain pointer, so the item must outlive the element's use of it. No item is made unless
// every field was accepted.
bool ReadElement(TrackFileReader& reader, DataManager::TrackElement& element, std::unique_ptr<TrackItem>& item,
                 const std::string& at)
{
    std::string templateName;
    uint32_t flags = 0;
    bool reversed = false;
    std::string clips[4];
    if (!reader.Text(templateName, at + ", template name")) {
        return false;
    }
    if (templateName.empty()) {
        return reader.Fail(at + ": the template name is empty");
    }
    if (!reader.U32(flags, at + ", flags") || !reader.Flag(element.alongPath, at + ", along flag") ||
        !reader.Flag(reversed, at + ", reversed flag")) {
        return false;
    }
    // Four names in a row, the success pair before the failure pair. Unlike the template name, a
    // clip name may be empty.
    for (std::string& clip : clips) {
        if (!reader.Text(clip, at + ", clip name")) {
            return false;
        }
    }
    if (!reader.Quaternion(element.orientation, at + ", orientation") ||
        !reader.Vector(element.gridPosition, trackformat::kMaxGridCoordinate, at + ", grid position")) {
        return false;
    }
    const size_t exitAt = reader.Offset();
    uint8_t exit = 0;
    if (!reader.U8(exit, at + ", exit direction")) {
        return false;
    }
    if (exit >= trackformat::kExitDirectionCount) {
        return reader.Fail(at + ": exit direction " + std::to_string(exit) + " at byte " + std::to_string(exitAt) +
                           " is not 0 to 3");
    }
    element.exitDirection = exit;
    uint8_t lanes = 0;
    if (!reader.U8(lanes, at + ", lane point count")) {
        return false;
    }
    if (lanes == 0 || lanes > trackformat::kMaxLanePoints) {
        return reader.Fail(at + ": " + std::to_string(lanes) + " lane points, want 1 to " +
                           std::to_string(trackformat::kMaxLanePoints));
    }
    // Tested before the resize, so a count the file cannot hold allocates nothing. At 37 bytes a
    // point, ten points need 370 bytes to follow.
    if (size_t{lanes} * trackformat::kLanePointSize > reader.Left()) {
        return reader.Fail(at + ": " + std::to_string(lanes) + " lane points cannot fit the " +
                           std::to_string(reader.Left()) + " bytes that follow");
    }
    element.lanePoints.resize(lanes);
    for (uint8_t k = 0; k < lanes; ++k) {
        if (!ReadLanePoint(reader, element.lanePoints[k], at + ", lane point " + std::to_string(k))) {
            return false;
        }
    }
    // The piece stands on the cell its world position names; the track's
    // road model draws it, so it loads no model of its own.
    const tessel::core::vector3df cell = element.GetWorldPosition() / TycoonObject::kCellUnits;
    item = std::make_unique<TrackItem>(cell, std::move(templateName), nullptr, flags);
    item->SetReversed(reversed);
    item->SetWorldRotation(element.orientation);
    item->SetSuccessClips(std::move(clips[0]), std::move(clips[1]));
    item->SetFailureClips(std::move(clips[2]), std::move(clips[3]));
    element.item = item.get();
    return true;
}

// Reads the header, then each list with its elements, adding the items in file order across the
// lists. On failure both vectors may be partly filled and the caller must drop them. The shortest
// track these reads accept has 8 bytes of header, 2 of element count and one element of 79, 89 in
// all.
bool ReadTrack(TrackFileReader& reader, std::vector<DataManager::TrackList>& lists,
               std::vector<std::unique_ptr<TrackItem>>& items)
{
    const uint8_t* magic = reader.Take(4, "header");
    if (magic == nullptr) {
        return false;
    }
    if (std::memcmp(magic, trackformat::kMagic, 4) != 0) {
        return reader.Fail("header: not a track file (no \"ZTRK\" at its start)");
    }
    uint16_t version = 0;
    uint16_t listCount = 0;
    if (!reader.U16(version, "header") || !reader.U16(listCount, "header")) {
        return false;
    }
    if (version != trackformat::kVersion) {
        return reader.Fail("header: version " + std::to_string(version) + ", only " +
                           std::to_string(trackformat::kVersion) + " is read");
    }
    if (listCount == 0 || listCount > trackformat::kMaxLists) {
        return reader.Fail("header: " + std::to_string(listCount) + " lists, want 1 to " +
                           std::to_string(trackformat::kMaxLists));
    }
    // A lower bound: every list needs its own header and at least one element, as empty lists are
    // refused below. The product is taken in 64 bits so that it cannot wrap where size_t is
    // narrower.
    if (uint64_t{listCount} * (trackformat::kListHeaderSize + trackformat::kMinElementSize) > reader.Left()) {
        return reader.Fail("header: " + std::to_string(listCount) + " lists cannot fit the " +
                           std::to_string(reader.Left()) + " bytes that follow");
    }
    lists.resize(listCount);
    for (uint16_t l = 0; l < listCount; ++l) {
        const std::string listAt = "list " + std::to_string(l);
        uint16_t count = 0;
        if (!reader.U16(count, listAt + ", element count")) {
            return false;
        }
        if (count == 0) {
            return reader.Fail(listAt + ": empty");
        }
        if (count > trackformat::kMaxElementsPerList) {
            return reader.Fail(listAt + ": " + std::to_string(count) + " elements, at most " +
                               std::to_string(trackformat::kMaxElementsPerList));
        }
        // Weighs this list alone; the lists after it are checked when their turn comes.
        if (uint64_t{count} * trackformat::kMinElementSize > reader.Left()) {
            return reader.Fail(listAt + ": " + std::to_string(count) + " elements cannot fit the " +
                               std::to_string(reader.Left()) + " bytes that follow");
        }
        lists[l].resize(count);
        for (uint16_t e = 0; e < count; ++e) {
            std::unique_ptr<TrackItem> item;
            if (!ReadElement(reader, lists[l][e], item, listAt + ", element " + std::to_string(e))) {
                return false;
            }
            items.push_back(std::move(item));
        }
    }
    // Bytes left over mean that the counts do not describe the whole file, so it is refused
    // although every field could be read.
    if (reader.Left() != 0) {
        return reader.Fail(std::to_string(reader.Left()) + " bytes follow the last list at byte " +
                           std::to_string(reader.Offset()));
    }
    return true;
}

}  // namespace

// Null data counts as zero bytes and fails at the header. `error` holds the reason on failure and
// is cleared on success.
bool TrackFile::Load(const uint8_t* data, size_t size, TycoonObjectManager& objects, std::string& error)
{
    TrackFileReader reader(data, data == nullptr ? 0 : size);
    std::vector<DataManager::TrackList> lists;
    std::vector<std::unique_ptr<TrackItem>> items;
    if (!ReadTrack(reader, lists, items)) {
        error = "track file: " + reader.Error();
        ZKLegacy::Api::debug_out("TrackFile::Load: %s", error.c_str());
        return false;
    }
    // The items move to the manager whole, so the lists' pointers stay good.
    for (std::unique_ptr<TrackItem>& item : items) {
        // The manager is given the items before the lists, whose elements point at them.
        objects.AddObject(std::move(item));
    }
    objects.SetTrackChains(std::move(lists));
    error.clear();
    return true;
}

bool TrackFile::LoadFile(const std::string& path, TycoonObjectManager& objects, std::string& error)
{
    // Opened at its end, so that tellg gives the size; the seek to 0 below is needed before
    // reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = path + ": cannot open the track file";
        ZKLegacy::Api::debug_out("TrackFile::LoadFile: %s", error.c_str());
        return false;
    }
    const std::streamoff size = in.tellg();
    // The sign is tested first, because a failed tellg gives -1, which would turn into a huge
    // number in the cast.
    if (size < 0 || static_cast<uint64_t>(size) > kLargestTrackFile) {
        error = path + ": " + (size < 0 ? std::string("cannot tell its size") : "larger than any track file");
        ZKLegacy::Api::debug_out("TrackFile::LoadFile: %s", error.c_str());
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = path + ": cannot read the track file";
        ZKLegacy::Api::debug_out("TrackFile::LoadFile: %s", error.c_str());
        return false;
    }
    // Load has already logged the reason, so only the path is put before it here. An empty file
    // gets this far and is refused by Load.
    if (!Load(bytes.data(), bytes.size(), objects, error)) {
        error = path + ": " + error;
        return false;
    }
    // The count of placed models is ignored: a track without its road or ground model still counts
    // as loaded.
    PlaceScenery(path);
    return true;
}

std::string TrackFile::RoadFileOf(const std::string& trackPath)
{
    const size_t slash = trackPath.find_last_of('/');
    const size_t dot = trackPath.find_last_of('.');
    // A dot that starts the name begins no extension.
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    // "maps/a.track" gives "maps/a_road.bdae". In "maps.v2/a" the dot at 4 lies before the name at
    // 8, so nothing is cut and the result is "maps.v2/a_road.bdae".
    const bool hasExtension = dot != std::string::npos && dot > name;
    return (hasExtension ? trackPath.substr(0, dot) : trackPath) + "_road.bdae";
}

namespace {

// The first child of `parent` named `name`, or null.
tessel::scene::ISceneNode* ChildNamed(tessel::scene::ISceneNode* parent, const char* name)
{
    // Held only for the walk and released on return, before PlaceModel removes the child it got.
    // Only direct children are searched.
    tessel::scene::SSceneGraphReadLock lock;
    for (tessel::scene::ISceneNode& child : parent->getChildren()) {
        if (child.getName() == name) {
            return &child;
        }
    }
    return nullptr;
}

// Loads `file` as the map root's child `name`, dropping the one placed
// before; a file that cannot be loaded is reported the first time only.
bool PlaceModel(tessel::scene::ISceneNode* mapRoot, tessel::scene::CSceneManager* scenes, const std::string& file,
                const char* name)
{
    // Loops because several children may bear the name. They go before the load, so a file that
    // cannot be loaded leaves the map without this model rather than with the last track's.
    while (tessel::scene::ISceneNode* old = ChildNamed(mapRoot, name)) {
        old->remove();
    }
    GameUtils::SceneNodePtr model = GameUtils::LoadScene(file.c_str(), scenes);
    if (!model) {
        // Shared by all calls for the life of the program, hence the mutex.
        static std::mutex reportedLock;
        static std::set<std::string> reported;
        const std::lock_guard<std::mutex> guard(reportedLock);
        // Keyed by where the file was looked for, so that another data folder
        // is reported anew.
        zkf::Fs* fs = zkf::Fs::GetInstance();
        // With the data folder "/data", "a_road.bdae" is kept as "/data/a_road.bdae". Empty and
        // absolute paths, or any path when there is no folder, are kept as they are.
        const char* dataDir = fs != nullptr ? fs->GetDataDir() : nullptr;
        const std::string where =
            file.empty() || file[0] == '/' || dataDir == nullptr ? file : std::string(dataDir) + "/" + file;
        if (reported.insert(where).second) {
            ZKLegacy::Api::debug_out("TrackFile: cannot load %s (%s): the race goes on without it", file.c_str(), name);
        }
        return false;
    }
    // The name is how the next call finds this node to remove it; without it the models would pile
    // up under the root.
    model->setName(name);
    mapRoot->addChild(model.get());
    return true;
}

}  // namespace

// Returns how many models were placed, 0 to 2; it is 0 without a game, a scene manager or a map
// root.
int TrackFile::PlaceScenery(const std::string& trackPath)
{
    Game* game = Game::GetInstance();
    tessel::scene::CSceneManager* scenes = game != nullptr ? game->GetSceneManager() : nullptr;
    if (scenes == nullptr) {
        return 0;
    }
    tessel::scene::ISceneNode* mapRoot = TycoonMapManager::GetInstance()->GetMapRootNode();
    if (mapRoot == nullptr) {
        return 0;
    }
    int placed = 0;
    // The two are placed independently, so a missing road still leaves the ground, and the other
    // way round.
    placed += PlaceModel(mapRoot, scenes, RoadFileOf(trackPath), kRoadNodeName) ? 1 : 0;
    placed += PlaceModel(mapRoot, scenes, kGroundFile, kGroundNodeName) ? 1 : 0;
    return placed;
}
