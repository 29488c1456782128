/*
 * Builds a playable animation package from a record in a resource file: a set of animation
 * libraries, maps from keys to clips, and parametric controllers. The order of construction
 * matters. Libraries are added and linked first, because maps turn file and clip names into
 * indices into that set, and controllers come last because they are handed a map. A map may derive
 * from an earlier one, copying its entries and replacing some. Most faults in the file are logged
 * and skipped, so a package can end up partly filled.
 */
#include "tessel/collada/animation/CAnimationPackage.h"

#include <algorithm>
#include <cstring>

#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/ResourcePaths.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/IParametricController.h"
#include "tessel/collada/animation/ParametricControllerLayout.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "zkf/io/Fs.h"

namespace tessel::collada {

namespace {

namespace pkg = res::package;
namespace lay = res::layout;

// The `count` elements of `size` bytes the self-relative offset at `field`
// points at, all inside the file; null when they are not (a count of 0
// answers the field, through which nothing is read).
const u8* packageArray(const CColladaDatabase& db, const u8* field, s32 count, u32 size)
{
    if (count < 0 || !db.contains(field, 4) || !db.getResFile()) {
        return nullptr;
    }
    if (count == 0) {
        return field;
    }
    // The product is made in 64 bits and compared with the file's size before it is narrowed. In
    // 32 bits, 0x20000000 elements of 8 bytes would come to 0 and pass.
    const u64 bytes = static_cast<u64>(count) * size;
    if (bytes > db.getResFile()->getImage().LoadedSize) {
        return nullptr;
    }
    return db.getSelfRelative(field, static_cast<u32>(bytes));
}

// A count that cannot be read becomes -1, which packageArray refuses like any negative count.
s32 packageCount(const CColladaDatabase& db, const u8* field)
{
    return db.contains(field, 4) ? core::loadBytes<s32>(field) : -1;
}

const char* textOr(const char* text, const char* fallback)
{
    return text != nullptr ? text : fallback;
}

}  // namespace

// ---- Clip maps ----

CAnimationClipMap::CAnimationClipMap(CAnimationPackage* package, const u8* record,
                                     const boost::intrusive_ptr<CAnimationClipMap>& parent)
    : m_Package(package), m_Record(record), m_Parent(parent)
{
    // The constructor resolves names through the package, so the package's library list and
    // animation set must be filled before a map is made.
    const CColladaDatabase& db = package->getDatabase();
    m_Name = textOr(db.getString(record + pkg::MapName), "");
    const s32 count = packageCount(db, record + pkg::MapItemCount);
    const u8* items = packageArray(db, record + pkg::MapItems, count, pkg::ItemSize);
    if (items == nullptr) {
        os::Printer::logf(ELL_ERROR, "[Tessel / Animation Package] - clip map \"%s\": its %d items leave the file",
                          m_Name.c_str(), count);
    }
    const s32 own = items != nullptr ? count : 0;
    // An item names a file and a clip in it. The library comes first, since the clip is searched
    // within it; a library of -1 gives a clip of -1 as well.
    const auto resolve = [&](const u8* item) {
        const s32 library = package->findLibrary(db.getString(item + pkg::ItemBdae));
        return SAnimationClipEntry{library, package->findClip(library, db.getString(item + pkg::ItemClip))};
    };
    // A map without a parent defines the keys: entry i belongs to item i of its own table. It
    // records no overrides, so merging from such a map changes nothing.
    if (!parent) {
        m_KeyTable = items;
        m_KeyCount = own;
        m_Entries.reserve(static_cast<size_t>(own));
        for (s32 i = 0; i < own; ++i) {
            m_Entries.push_back(resolve(items + pkg::ItemSize * static_cast<u32>(i)));
        }
    } else {
        // A derived map has no keys of its own. It shares the table of the topmost map and starts
        // from copies of the parent's entries and overrides, so what the parent replaced counts as
        // replaced here too.
        m_KeyTable = parent->m_KeyTable;
        m_KeyCount = parent->m_KeyCount;
        m_Entries = parent->m_Entries;
        m_Overrides = parent->m_Overrides;
        for (s32 i = 0; i < own; ++i) {
            const u8* item = items + pkg::ItemSize * static_cast<u32>(i);
            const char* key = db.getString(item + pkg::ItemKey);
            // If the table holds "idle", "run" and "walk", an item with the key "run" replaces
            // entry 1 and adds 1 to the overrides.
            const s32 index = findKey(key);
            if (index < 0) {
                os::Printer::logf(ELL_ERROR,
                                  "[Tessel / Animation Package] - clip map \"%s\": key \"%s\" is not a key of its "
                                  "parent \"%s\"; skipped",
                                  m_Name.c_str(), textOr(key, ""), parent->getName());
                continue;
            }
            m_Entries[static_cast<size_t>(index)] = resolve(item);
            // Keeps the overrides sorted and without duplicates, so a key replaced by both parent
            // and child is listed once.
            const auto at = std::lower_bound(m_Overrides.begin(), m_Overrides.end(), index);
            if (at == m_Overrides.end() || *at != index) {
                m_Overrides.insert(at, index);
            }
        }
    }
    // A copy of the finished entries, from which a merge can restore what earlier merges changed.
    m_Built = m_Entries;
}

CAnimationClipMap::~CAnimationClipMap() = default;

const u8* CAnimationClipMap::keyItem(s32 index) const
{
    // Null for an index outside the table. findKey adds field offsets to the result without a
    // test, so it passes only indices below m_KeyCount.
    return index >= 0 && index < m_KeyCount ? m_KeyTable + pkg::ItemSize * static_cast<u32>(index) : nullptr;
}

s32 CAnimationClipMap::findKey(const char* key) const
{
    if (key == nullptr) {
        return -1;
    }
    const CColladaDatabase& db = m_Package->getDatabase();
    // Looks for the first key not less than the wanted one, then tests it for equality. The key
    // table must therefore be sorted in strcmp order. A key whose text cannot be read compares as
    // an empty string.
    s32 first = 0;
    s32 count = m_KeyCount;
    while (count > 0) {
        const s32 half = count / 2;
        if (std::strcmp(textOr(db.getString(keyItem(first + half) + pkg::ItemKey), ""), key) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first < m_KeyCount && std::strcmp(textOr(db.getString(keyItem(first) + pkg::ItemKey), ""), key) == 0) {
        return first;
    }
    return -1;
}

SAnimationClipEntry CAnimationClipMap::getEntry(s32 index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_Entries.size() ? m_Entries[static_cast<size_t>(index)]
                                                                       : SAnimationClipEntry{};
}

// The pointer leads into this map's own entries, so a later merge shows through it, and it must
// not outlive the map.
const SAnimationClipEntry* CAnimationClipMap::getEntryByKey(const char* key) const
{
    const s32 index = findKey(key);
    return index >= 0 && static_cast<size_t>(index) < m_Entries.size() ? &m_Entries[static_cast<size_t>(index)]
                                                                       : nullptr;
}

boost::intrusive_ptr<CAnimationSet> CAnimationClipMap::getAnimationSet() const
{
    return m_Package->getAnimationSet();
}

void CAnimationClipMap::mergeFrom(const IAnimationClipMap& other, s32 mode)
{
    // Only maps of this class carry a list of overrides; merging from any other kind does nothing.
    const auto* map = dynamic_cast<const CAnimationClipMap*>(&other);
    if (map == nullptr) {
        return;
    }
    // Only the entries that the other map overrides are touched. With overrides {1}, EMM_TAKE
    // copies entry 1 and leaves the rest as they are. Entries are matched by index and not by key
    // text, so the two maps should share a key table.
    for (const s32 index : map->m_Overrides) {
        // The other map may have more keys than this one; indices beyond this map's entries are
        // passed over.
        if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) {
            continue;
        }
        switch (mode) {
        case EMM_TAKE:
            m_Entries[static_cast<size_t>(index)] = map->getEntry(index);
            break;
        case EMM_RESTORE:
            // This map's own entries, as built: the first map of this name is
            // this map itself whenever names are unique, so it could never
            // bring back what a clear took away.
            m_Entries[static_cast<size_t>(index)] = m_Built[static_cast<size_t>(index)];
            break;
        case EMM_CLEAR:
            m_Entries[static_cast<size_t>(index)] = SAnimationClipEntry{};
            break;
        default:
            return;
        }
    }
}

void CAnimationClipMap::mergeFrom(const char* mapName, s32 mode)
{
    // A null name means the package's first map, as findMap has it; an unknown name leaves this
    // map unchanged.
    if (const CAnimationClipMap* map = m_Package->findMap(mapName)) {
        mergeFrom(*map, mode);
    }
}

// ---- The package ----

const u8* CAnimationPackage::findRecord(const CColladaDatabase& database, const char* name)
{
    const u8* root = database.getRoot();
    // The table is a count followed by the offset of the records, hence 8 bytes. The second offset
    // is relative to its own place, so `table + 4` is passed on unread.
    const u8* table = root != nullptr ? database.getSelfRelative(root + pkg::RootPackages, 8) : nullptr;
    if (table == nullptr) {
        return nullptr;
    }
    const s32 count = core::loadBytes<s32>(table);
    const u8* records = packageArray(database, table + 4, count, pkg::RecordSize);
    for (s32 i = 0; records != nullptr && i < count; ++i) {
        const u8* record = records + pkg::RecordSize * static_cast<u32>(i);
        // A null name accepts the first record.
        if (name == nullptr || std::strcmp(textOr(database.getString(record + pkg::RecordName), ""), name) == 0) {
            return record;
        }
    }
    return nullptr;
}

CAnimationPackage::CAnimationPackage(const CColladaDatabase& database, const u8* record)
    : m_Database(database), m_Record(record), m_AnimationSet(new CAnimationSet)
{
    const CColladaDatabase& db = m_Database;
    if (record == nullptr || !db.contains(record, pkg::RecordSize)) {
        os::Printer::logf(ELL_ERROR, "[Tessel / Animation Package] - the package record lies outside %s",
                          db.getFileName());
        // Even without a usable record the set exists and is linked, and the package simply stays
        // without maps and controllers.
        m_AnimationSet->link();
        return;
    }
    m_Name = textOr(db.getString(record + pkg::RecordName), "");
    const auto complain = [&](const char* what, s32 count) {
        os::Printer::logf(ELL_ERROR, "[Tessel / Animation Package] - package \"%s\" of %s: its %d %s leave the file",
                          m_Name.c_str(), db.getFileName(), count, what);
    };

    // The package always builds its own set: the resource files here
    // provide no ready one under a package's name.
    m_AnimationSet->setKeepUnmatchedTracks(core::loadBytes<s32>(record + pkg::RecordKeepUnmatched) != 0);
    m_BdaeCount = core::loadBytes<s32>(record + pkg::RecordBdaeCount);
    m_Bdaes = packageArray(db, record + pkg::RecordBdaes, m_BdaeCount, pkg::BdaeSize);
    if (m_Bdaes == nullptr) {
        complain("BDAE entries", m_BdaeCount);
        // findLibrary and libraryName loop up to this count over m_Bdaes and m_Libraries, so it
        // must drop to 0 when the array cannot be used.
        m_BdaeCount = 0;
    }
    m_Libraries.reserve(static_cast<size_t>(m_BdaeCount));
    for (s32 i = 0; i < m_BdaeCount; ++i) {
        const std::string url =
            resolveFileName(db.getString(m_Bdaes + pkg::BdaeSize * static_cast<u32>(i) + pkg::BdaeFile));
        // A file that cannot be resolved still takes a place, as -1, so that m_Libraries keeps the
        // same indices as the BDAE entries. Clips looked up in it come out as -1.
        m_Libraries.push_back(url.empty() ? -1 : m_AnimationSet->addAnimationLibrary(url.c_str()));
    }
    m_AnimationSet->link();

    const s32 maps = core::loadBytes<s32>(record + pkg::RecordMapCount);
    const u8* mapRecords = packageArray(db, record + pkg::RecordMaps, maps, pkg::MapSize);
    if (mapRecords == nullptr) {
        complain("clip maps", maps);
    }
    const s32 mapCount = mapRecords != nullptr ? maps : 0;
    m_Maps.reserve(static_cast<size_t>(mapCount));
    for (s32 i = 0; i < mapCount; ++i) {
        const u8* map = mapRecords + pkg::MapSize * static_cast<u32>(i);
        // A null parent reference means the first map; a name that matches
        // no map before this one (an empty one) means none.
        CAnimationClipMap* parent = findMap(db.getString(map + pkg::MapParent));
        // A map is appended as soon as it is built, so findMap can offer it as parent to those
        // after it. The first map finds the list empty and so has no parent; a parent listed later
        // in the file is not found.
        m_Maps.push_back(new CAnimationClipMap(this, map, parent));
    }

    const s32 controllers = core::loadBytes<s32>(record + pkg::RecordControllerCount);
    const u8* entries = packageArray(db, record + pkg::RecordControllers, controllers, pkg::ControllerSize);
    if (entries == nullptr) {
        complain("controller entries", controllers);
    }
    const s32 controllerCount = entries != nullptr ? controllers : 0;
    const SResFileImage* image = db.getResFile() ? &db.getResFile()->getImage() : nullptr;
    for (s32 i = 0; i < controllerCount && image != nullptr; ++i) {
        const u8* entry = entries + pkg::ControllerSize * static_cast<u32>(i);
        const char* name = db.getString(entry + pkg::ControllerName);
        const s32 type = core::loadBytes<s32>(entry + pkg::ControllerType);
        // The data lies anywhere in the file; the controller checks it there.
        const s64 at = static_cast<s64>(db.getOffset(entry + pkg::ControllerData)) +
                       core::loadBytes<s32>(entry + pkg::ControllerData);
        // The offset counts from its own field: a field at 200 holding 56 places the data at 256.
        // A value of 0 means no data, and the controller then gets a null pointer, as it does for
        // a place outside the file.
        const bool placed = core::loadBytes<s32>(entry + pkg::ControllerData) != 0 && at >= 0 && at < image->LoadedSize;
        // The keys of a controller are those of the map of its name, else of
        // the package's first map.
        CAnimationClipMap* map = findMap(textOr(name, ""));
        if (map == nullptr) {
            map = findMap(nullptr);
        }
        const SParametricData data{image->Image.get(), image->LoadedSize, placed ? image->Image.get() + at : nullptr};
        // A controller that could not be created is left out, so positions in m_Controllers need
        // not match those in the file.
        if (boost::intrusive_ptr<IParametricController> controller =
                IParametricController::create(type, textOr(name, ""), map, data)) {
            m_Controllers.push_back(controller);
        }
    }
}

CAnimationPackage::~CAnimationPackage()
{
    // The maps point back at the package; they go first.
    m_Controllers.clear();
    m_Maps.clear();
}

std::string CAnimationPackage::resolveFileName(const char* fileName) const
{
    const char* package = m_Database.getFileName();
    // No name means the package's own file, whose clips then serve as the library.
    if (fileName == nullptr || fileName[0] == '\0') {
        return package;
    }
    // The name is checked before joining, because the joined path contains a ".." of its own and
    // could no longer tell the two apart.
    if (!staysInFolder(fileName)) {
        os::Printer::logf(ELL_ERROR,
                          "[Tessel / Animation Package] - package \"%s\" of %s names a file outside its "
                          "folder: %s",
                          m_Name.c_str(), package, fileName);
        return {};
    }
    char joined[1024];
    joined[0] = '\0';
    // The ".." cancels the package's own file name and leaves its folder: "anims/hero.pkg" with
    // "run.bdae" joins to "anims/hero.pkg/../run.bdae", which normalizes to "anims/run.bdae".
    zkf::Fs::JoinPaths(joined, sizeof joined, 3, package, "..", fileName);
    char normalized[1024];
    normalized[0] = '\0';
    if (joined[0] == '\0' || zkf::Fs::NormalizePath(normalized, sizeof normalized, joined) <= 0) {
        os::Printer::logf(ELL_ERROR, "[Tessel / Animation Package] - the path of \"%s\" beside %s is too long",
                          fileName, package);
        // The empty result tells the constructor to store -1 instead of adding a library.
        return {};
    }
    return normalized;
}

// The package keeps ownership of the map returned. Among maps of the same name the first wins, and
// an unknown name gives null instead of the first map.
CAnimationClipMap* CAnimationPackage::findMap(const char* name) const
{
    if (name == nullptr) {
        return m_Maps.empty() ? nullptr : m_Maps.front().get();
    }
    for (const boost::intrusive_ptr<CAnimationClipMap>& map : m_Maps) {
        if (std::strcmp(map->getName(), name) == 0) {
            return map.get();
        }
    }
    return nullptr;
}

IParametricController* CAnimationPackage::findController(const char* name) const
{
    for (const boost::intrusive_ptr<IParametricController>& controller : m_Controllers) {
        // Unlike in findMap, a null name matches nothing here.
        if (name != nullptr && std::strcmp(controller->getName(), name) == 0) {
            return controller.get();
        }
    }
    return nullptr;
}

// Goes from the name of a BDAE entry to its place in the animation set. The result can be -1 when
// the entry is known but its file could not be resolved; an unknown or null name is logged and
// gives library 0.
s32 CAnimationPackage::findLibrary(const char* bdaeName) const
{
    for (s32 i = 0; i < m_BdaeCount && bdaeName != nullptr; ++i) {
        const char* name = m_Database.getString(m_Bdaes + pkg::BdaeSize * static_cast<u32>(i) + pkg::BdaeName);
        if (name != nullptr && std::strcmp(name, bdaeName) == 0) {
            return m_Libraries[static_cast<size_t>(i)];
        }
    }
    os::Printer::logf(ELL_ERROR,
                      "[Tessel / Animation Package] - BDAE \"%s\" not found. First Animation in the whole set will be "
                      "used.",
                      textOr(bdaeName, ""));
    return 0;
}

const char* CAnimationPackage::libraryName(s32 library) const
{
    // The reverse of findLibrary, used for messages: the first entry that maps to the library
    // gives the name, and without one the database's file name serves.
    for (s32 i = 0; i < m_BdaeCount; ++i) {
        if (m_Libraries[static_cast<size_t>(i)] == library) {
            return textOr(m_Database.getString(m_Bdaes + pkg::BdaeSize * static_cast<u32>(i) + pkg::BdaeName), "");
        }
    }
    const CColladaDatabase* db = m_AnimationSet->getDatabase(static_cast<u32>(library));
    return db != nullptr ? db->getFileName() : "";
}

s32 CAnimationPackage::findClip(s32 library, const char* clipName) const
{
    // A missing library stays missing: -1 is passed on without a further message, whereas an
    // unknown clip in a valid library falls back to clip 0.
    if (library < 0) {
        return -1;
    }
    // An item without a clip name means the library's first clip and is no error.
    if (clipName == nullptr || clipName[0] == '\0') {
        return 0;
    }
    const CColladaDatabase* db = m_AnimationSet->getDatabase(static_cast<u32>(library));
    const u8* root = db != nullptr ? db->getRoot() : nullptr;
    if (root != nullptr) {
        const auto nameAt = [&](u32 index) {
            const u8* clip = db->getArrayElement(root + lay::RootClips, lay::ClipSize, index);
            return clip != nullptr ? textOr(db->getString(clip), "") : "";
        };
        // A binary search like that of findKey, so the library's clips must be sorted by name in
        // strcmp order.
        s32 first = 0;
        s32 count = core::loadBytes<s32>(root + lay::RootClips);
        // Only what lies in the file is searched.
        while (count > 0 &&
               db->getArrayElement(root + lay::RootClips, lay::ClipSize, static_cast<u32>(count - 1)) == nullptr) {
            // If the last clip lies outside the file the array is given up as a whole, and the
            // lookup ends in the fallback below.
            count = 0;
        }
        // The search uses up `count`, so the length is kept to recognise a name greater than all
        // clips, where `first` ends at `total`.
        const s32 total = count;
        while (count > 0) {
            const s32 half = count / 2;
            if (std::strcmp(nameAt(static_cast<u32>(first + half)), clipName) < 0) {
                first += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        if (first < total && std::strcmp(nameAt(static_cast<u32>(first)), clipName) == 0) {
            return first;
        }
    }
    os::Printer::logf(ELL_ERROR,
                      "[Tessel / Animation Package] - Clip \"%s\" not found in BDAE \"%s\". First clip will be used.",
                      clipName, libraryName(library));
    return 0;
}

}  // namespace tessel::collada
