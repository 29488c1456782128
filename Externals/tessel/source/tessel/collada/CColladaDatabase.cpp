/*
 * Gives access to the records of a loaded Collada resource file and builds engine objects from
 * them. Records are raw pointers into the file's image; lookups by index or id share one table of
 * library layouts and one bounds-checked array reader, and answer null when nothing fits. The
 * construct methods check such a record and leave the actual building to the factory, while skins,
 * morphs and shared controller data are also listed with the scene root. The file is shared with
 * the manager's cache, so record pointers hold only while it stays loaded.
 */
#include "tessel/collada/CColladaDatabase.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "ResourcePaths.h"
#include "tessel/CZkfDevice.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::collada {

// The libraries of the root record: root field of the counted array, element
// size, offset of the id inside an element, and the name used in messages.
#define TESSEL_COLLADA_LIBRARIES(X)                             \
    X(AnimationChannel, 40, 32, 0, "animation channel")         \
    X(AnimationClip, 60, 16, 0, "animation clip")               \
    X(ExtraObject, 76, 48, 0, "extra object")                   \
    X(Camera, 92, 52, 0, "camera")                              \
    X(IKRecord, 100, 16, 0, "inverse-kinematics record")        \
    X(Light, 108, 48, 0, "light")                               \
    X(Image, 116, 12, 0, "image")                               \
    X(Effect, 124, 312, 0, "effect")                            \
    X(Material, 132, 48, 0, "material")                         \
    X(Geometry, 140, 16, 0, "geometry")                         \
    X(Controller, 148, 12, 4, "controller")                     \
    X(ParticleSystem, 156, 404, 0, "particle system")           \
    X(BlendedNode, 164, 16, 0, "blended node")                  \
    X(ControllerSceneNode, 172, 36, 0, "controller scene node") \
    X(NodeLibrary, 180, 16, 0, "node library")                  \
    X(ExternalFile, 188, 4, 0, "external file")                 \
    X(NodeBinding, 196, 8, 0, "node binding")                   \
    X(NamedMeshNode, 204, 32, 0, "named mesh node")

// The enumerators and the rows of LibraryLayouts are generated from the same list, so an
// enumerator's value is the index of its row. A new library therefore needs one new row in the
// list; two lists kept by hand could drift apart and send lookups to the wrong array.
enum class CColladaDatabase::ELibrary : u8 {
#define TESSEL_COLLADA_LIBRARY_ENUM(name, field, size, idOffset, text) name,
    TESSEL_COLLADA_LIBRARIES(TESSEL_COLLADA_LIBRARY_ENUM)
#undef TESSEL_COLLADA_LIBRARY_ENUM
};

namespace {

// The three numbers are in bytes: field counts from the start of the root record to the {count,
// distance} pair, idOffset from the start of an element to its id. They must match the file format
// exactly, because elements are addressed by plain arithmetic on them.
struct SLibraryLayout {
    u32 field;
    u32 size;
    u32 idOffset;
    const char* text;
};

// Indexed by the value of ELibrary. Controller, for example, has the value 10 and the row {148,
// 12, 4}: its array is described at root + 148, and the id of its second element lies at first + 1
// * 12 + 4 = first + 16.
constexpr SLibraryLayout LibraryLayouts[] = {
#define TESSEL_COLLADA_LIBRARY_LAYOUT(name, field, size, idOffset, text) {field, size, idOffset, text},
    TESSEL_COLLADA_LIBRARIES(TESSEL_COLLADA_LIBRARY_LAYOUT)
#undef TESSEL_COLLADA_LIBRARY_LAYOUT
};

// The root field holding the self-relative offset of the animation block
// table ({count, self-relative first entry}); entries begin with their start key.
constexpr u32 RootBlockTableField = 52;
// Distance between entries. findAnimationBlock compares the first four bytes of an entry, its
// signed start key, and returns the entry as a whole.
constexpr u32 BlockTableEntrySize = 32;

// Geometry records: the kind (0: a mesh stored in this file) at 8.
constexpr u32 GeometryRecordSize = 16;
constexpr u32 GeometryKind = 8;
// Geometry instance records: the other file holding the geometry (a string,
// none for this file), the geometry's reference, the material bindings.
constexpr u32 InstanceRecordSize = 20;
constexpr u32 InstanceFile = 0;
constexpr u32 InstanceReference = 4;
// Start of a counted array: the count at 12 and the self-relative distance at 16, which together
// end the 20-byte record.
constexpr u32 InstanceBindings = 12;
// Material binding records: the other file holding the material, the
// material's reference, the index into this file's materials.
constexpr u32 BindingRecordSize = 60;
constexpr u32 BindingFile = 0;
constexpr u32 BindingMaterial = 4;
// Read when the binding names no other file; otherwise the reference at 4 picks the material,
// since an index would count in the wrong file.
constexpr u32 BindingMaterialIndex = 8;
// Controller records: the type (3: shared data) at 0, the id at 4.
constexpr u32 ControllerRecordSize = 12;
// The type selects the path in constructController: 0 and 1 produce a mesh, 3 leaves its data with
// the scene root and returns nothing.
constexpr u32 ControllerSkin = 0;
constexpr u32 ControllerMorph = 1;
// Root fields the animator asks: the channels' count and the self-relative
// offset of a further animation record.
constexpr u32 RootChannelCount = 40;
// The last root field constructAnimator reads, so its check of 48 + 4 = 52 bytes covers the
// channel count at 40 too.
constexpr u32 RootFurtherAnimation = 48;
constexpr u32 ControllerShared = 3;
constexpr u32 ControllerId = 4;

// `find`'s kinds in search order.
struct SKindLibrary {
    // A bit of the mask given to `find`, and the ELibrary value to search for it, stored as a
    // plain number that `find` casts back.
    u32 kind;
    u8 library;
};

}  // namespace

CColladaDatabase::CColladaDatabase(const char* name, CColladaFactory* factory) : CColladaDatabase(name, 0u, factory) {}

// Without a manager, or when it returns no file, m_File stays null. That is a valid empty
// database: lookups answer null, counts are 0 and the file name is "", so callers see a failed
// load only by checking for the file.
CColladaDatabase::CColladaDatabase(const char* name, u32 flags, CColladaFactory* factory)
    : m_Factory(factory != nullptr ? factory : &CColladaFactory::getDefault())
{
    if (CColladaResFileManager* manager = CColladaResFileManager::getInstance()) {
        m_File = manager->get(name, flags);
    }
}

// Opens a file named by another database's file. The manager receives that file as the base for
// the name and m_File as the pointer to fill in, so callers must test m_File afterwards to learn
// whether the load worked.
CColladaDatabase::CColladaDatabase(const CColladaDatabase& other, const char* name, CColladaFactory* factory)
    : m_Factory(factory != nullptr ? factory : &CColladaFactory::getDefault())
{
    if (CColladaResFileManager* manager = CColladaResFileManager::getInstance()) {
        manager->loadRelativeTo(m_File, other.m_File.get(), name, 0);
    }
}

// Wraps a file the caller already holds, without asking the manager. A null file gives an empty
// database.
CColladaDatabase::CColladaDatabase(boost::intrusive_ptr<CColladaResFile> file, CColladaFactory* factory)
    : m_File(std::move(file)), m_Factory(factory != nullptr ? factory : &CColladaFactory::getDefault())
{
}

// With two databases on one cached file the count is 3: the first to go returns early and just
// drops its reference, the second finds 2 and unloads the file. Any extra reference held elsewhere
// keeps the file in the cache at this point.
CColladaDatabase::~CColladaDatabase()
{
    // Two references: this database and the manager's cache. Nobody else
    // uses the file, so it leaves the cache with its last database.
    if (!m_File || m_File->getReferenceCount() != 2) {
        return;
    }
    // Copied, because unloading may destroy the file that owns the name. This database's reference
    // is dropped before the call, so that the cache's is the one left when the manager unloads.
    const std::string name = m_File->getName();
    m_File.reset();
    if (CColladaResFileManager* manager = CColladaResFileManager::getInstance()) {
        manager->unload(name.c_str(), false);
    }
}

// Gives an empty string and not null when there is no file, so the result can go straight into a
// %s message.
const char* CColladaDatabase::getFileName() const
{
    return m_File ? m_File->getName().c_str() : "";
}

u8* CColladaDatabase::getRoot() const
{
    return m_File ? m_File->getRoot() : nullptr;
}

// Falls back to 1 when there is no root or the field does not lie wholly inside the image.
u32 CColladaDatabase::getUpAxis() const
{
    const u8* root = getRoot();
    return root != nullptr && contains(root + res::layout::RootUpAxis, 4)
               ? core::loadBytes<u32>(root + res::layout::RootUpAxis)
               : 1;
}

// Follows a signed distance counted from the field itself: a field at offset 100 holding 40 leads
// to 140, and one holding -40 leads to 60. A distance of 0 means no target. The sum is made in 64
// bits so that a bad distance cannot wrap back into the image. Callers must have checked that
// there is a file.
u8* CColladaDatabase::selfRelativeTarget(u32 field, u32 size) const
{
    const SResFileImage& image = m_File->getImage();
    const s32 distance = static_cast<s32>(image.readU32(field));
    const s64 target = static_cast<s64>(field) + distance;
    if (distance == 0 || target < 0 || target >= image.LoadedSize) {
        return nullptr;
    }
    return image.at(static_cast<u32>(target), size);
}

namespace {

// A counted array of `size`-byte elements at `field`: the count and the first
// element, or a count of 0 when the elements do not all lie in the image.
struct SDatabaseArray {
    // The defaults stand for both an empty array and a rejected one, so users need to test just
    // the count.
    u32 count = 0;
    u8* first = nullptr;
};

// The distance is stored after the count and is relative to its own position. With a count of 3 at
// field 200 and a distance of 96 at 204, the first element lies at 204 + 96 = 300, and elements of
// 12 bytes need 36 bytes from there. The array is accepted or refused as a whole, so an index
// below the returned count needs no further bounds check.
SDatabaseArray databaseArray(const SResFileImage& image, u32 field, u32 size)
{
    const u32 count = image.readU32(field);
    const s32 distance = static_cast<s32>(image.readU32(field + 4));
    const s64 first = static_cast<s64>(field) + 4 + distance;
    if (count == 0 || distance == 0 || first < 0 || first >= image.LoadedSize) {
        return {};
    }
    // The product is taken in 64 bits, since a large count times the size could overflow 32 bits
    // and pass the test. The subtraction cannot go below zero because first was checked against
    // LoadedSize above.
    u8* elements = static_cast<u64>(count) * size <= image.LoadedSize - static_cast<u64>(first)
                       ? image.at(static_cast<u32>(first), size)
                       : nullptr;
    return elements != nullptr ? SDatabaseArray{count, elements} : SDatabaseArray{};
}

}  // namespace

// Lookup by position. A root offset of 0 means there is no root record, which is answered with a
// silent null, whereas a bad index is logged. A negative index is refused before the cast to
// unsigned.
u8* CColladaDatabase::element(ELibrary library, s32 index) const
{
    if (!m_File || m_File->getRootOffset() == 0) {
        return nullptr;
    }
    const SLibraryLayout& layout = LibraryLayouts[static_cast<u8>(library)];
    const SDatabaseArray array = databaseArray(m_File->getImage(), m_File->getRootOffset() + layout.field, layout.size);
    if (index < 0 || static_cast<u32>(index) >= array.count) {
        os::Printer::logf(ELL_ERROR, "database %s: %s index %d out of range (%u elements)", getFileName(), layout.text,
                          index, array.count);
        return nullptr;
    }
    return array.first + static_cast<u32>(index) * layout.size;
}

// A linear search that compares id strings, so its cost grows with the library. The first match
// wins when an id occurs twice, elements without an id are passed over, and a miss is silent;
// callers that want a message print their own.
u8* CColladaDatabase::elementById(ELibrary library, const char* id) const
{
    if (!m_File || m_File->getRootOffset() == 0 || id == nullptr) {
        return nullptr;
    }
    const SLibraryLayout& layout = LibraryLayouts[static_cast<u8>(library)];
    const SDatabaseArray array = databaseArray(m_File->getImage(), m_File->getRootOffset() + layout.field, layout.size);
    for (u32 i = 0; i < array.count; ++i) {
        u8* record = array.first + i * layout.size;
        const char* recordId = getString(record + layout.idOffset);
        if (recordId != nullptr && std::strcmp(recordId, id) == 0) {
            return record;
        }
    }
    return nullptr;
}

// Reads the string reference stored at `field`. A field outside the image and a stored 0 both give
// null, so a caller may pass the null result of a failed lookup directly.
const char* CColladaDatabase::getString(const u8* field) const
{
    if (!contains(field, 4)) {
        return nullptr;
    }
    const SResFileImage& image = m_File->getImage();
    const u32 stored = image.readU32(getOffset(field));
    return stored != 0 ? image.resolveString(stored) : nullptr;
}

// The test behind reads through record pointers. Addresses are compared as integers because the
// pointer may not belong to the image at all, and the end is computed in 64 bits so that a large
// size cannot wrap. A range ending exactly at LoadedSize is accepted.
bool CColladaDatabase::contains(const u8* bytes, u32 size) const
{
    if (!m_File || bytes == nullptr || m_File->getImage().Image == nullptr) {
        return false;
    }
    const SResFileImage& image = m_File->getImage();
    const auto begin = reinterpret_cast<uintptr_t>(image.Image.get());
    const auto at = reinterpret_cast<uintptr_t>(bytes);
    return at >= begin && static_cast<u64>(at - begin) + size <= image.LoadedSize;
}

// The pointer form of selfRelativeTarget. The field's own four bytes are checked first, which also
// covers a missing file.
u8* CColladaDatabase::getSelfRelative(const u8* field, u32 size) const
{
    return contains(field, 4) ? selfRelativeTarget(getOffset(field), size) : nullptr;
}

// The field must hold eight bytes, the count and the distance. An index past the end gives null
// without a message, so loops can run until null; an array that does not fit in the image looks
// the same as an empty one.
u8* CColladaDatabase::getArrayElement(const u8* field, u32 size, u32 index) const
{
    if (!contains(field, 8)) {
        return nullptr;
    }
    const SDatabaseArray array = databaseArray(m_File->getImage(), getOffset(field), size);
    return index < array.count ? array.first + index * size : nullptr;
}

// Turns a record pointer back into an offset in the image. Nothing is checked here except null, so
// the pointer must already be known to lie in the image, as `contains` establishes. The 0 for null
// is also the offset of the image's first byte.
u32 CColladaDatabase::getOffset(const u8* record) const
{
    return m_File && record != nullptr ? static_cast<u32>(record - m_File->getImage().Image.get()) : 0;
}

// Defines the lookups by position; an index out of range is logged by `element`.
#define TESSEL_COLLADA_BY_INDEX(function, library)  \
    u8* CColladaDatabase::function(s32 index) const \
    {                                               \
        return element(ELibrary::library, index);   \
    }
TESSEL_COLLADA_BY_INDEX(getAnimationChannel, AnimationChannel)
TESSEL_COLLADA_BY_INDEX(getAnimationClip, AnimationClip)
TESSEL_COLLADA_BY_INDEX(getIKRecord, IKRecord)
TESSEL_COLLADA_BY_INDEX(getGeometry, Geometry)
TESSEL_COLLADA_BY_INDEX(getParticleSystem, ParticleSystem)
TESSEL_COLLADA_BY_INDEX(getMaterial, Material)
TESSEL_COLLADA_BY_INDEX(getImage, Image)
TESSEL_COLLADA_BY_INDEX(getNamedMeshNode, NamedMeshNode)
TESSEL_COLLADA_BY_INDEX(getBinding, NodeBinding)
#undef TESSEL_COLLADA_BY_INDEX

u8* CColladaDatabase::getNodeLibrary(s32 index) const
{
    // A file without node libraries is common: no message for it.
    if (!m_File || m_File->getRootOffset() == 0 ||
        m_File->getImage().readU32(m_File->getRootOffset() +
                                   LibraryLayouts[static_cast<u8>(ELibrary::NodeLibrary)].field) == 0) {
        return nullptr;
    }
    // Reached with a nonzero count, so an index beyond the libraries that do exist is still
    // logged.
    return element(ELibrary::NodeLibrary, index);
}

// A bad index is logged by `element`, whose null result then passes through getString as null.
const char* CColladaDatabase::getExternalFileName(s32 index) const
{
    return getString(element(ELibrary::ExternalFile, index));
}

// Defines the overloads by id. Unlike those by index, they print nothing when the record is
// missing.
#define TESSEL_COLLADA_BY_ID(function, library)          \
    u8* CColladaDatabase::function(const char* id) const \
    {                                                    \
        return elementById(ELibrary::library, id);       \
    }
TESSEL_COLLADA_BY_ID(getAnimationChannel, AnimationChannel)
TESSEL_COLLADA_BY_ID(getExtraObject, ExtraObject)
TESSEL_COLLADA_BY_ID(getCamera, Camera)
TESSEL_COLLADA_BY_ID(getLight, Light)
TESSEL_COLLADA_BY_ID(getImage, Image)
TESSEL_COLLADA_BY_ID(getEffect, Effect)
TESSEL_COLLADA_BY_ID(getMaterial, Material)
TESSEL_COLLADA_BY_ID(getGeometry, Geometry)
TESSEL_COLLADA_BY_ID(getController, Controller)
TESSEL_COLLADA_BY_ID(getParticleSystem, ParticleSystem)
TESSEL_COLLADA_BY_ID(getBlendedNode, BlendedNode)
TESSEL_COLLADA_BY_ID(getControllerSceneNode, ControllerSceneNode)
TESSEL_COLLADA_BY_ID(getNodeLibrary, NodeLibrary)
#undef TESSEL_COLLADA_BY_ID

u8* CColladaDatabase::find(const char* id, u32& kinds) const
{
    // `kinds` is a mask on the way in and the kind found on the way out. If an id exists as both
    // an image and a material and both bits are set, the image is returned and `kinds` becomes
    // KIND_IMAGE, because images come first here. On a miss the mask is left as it was. Libraries
    // not in this table, such as cameras and lights, cannot be found this way.
    static constexpr SKindLibrary Order[] = {
        {KIND_ANIMATION_CHANNEL, static_cast<u8>(ELibrary::AnimationChannel)},
        {KIND_ANIMATION_CLIP, static_cast<u8>(ELibrary::AnimationClip)},
        {KIND_IMAGE, static_cast<u8>(ELibrary::Image)},
        {KIND_EFFECT, static_cast<u8>(ELibrary::Effect)},
        {KIND_MATERIAL, static_cast<u8>(ELibrary::Material)},
        {KIND_GEOMETRY, static_cast<u8>(ELibrary::Geometry)},
        {KIND_CONTROLLER, static_cast<u8>(ELibrary::Controller)},
        {KIND_NODE_LIBRARY, static_cast<u8>(ELibrary::NodeLibrary)},
    };
    for (const SKindLibrary& entry : Order) {
        if ((kinds & entry.kind) == 0) {
            continue;
        }
        if (u8* record = elementById(static_cast<ELibrary>(entry.library), id)) {
            kinds = entry.kind;
            return record;
        }
    }
    return nullptr;
}

namespace {

// Uses the same array check as `element`, so an index below this count is one that `element`
// accepts. An array that does not fit in the image counts as 0.
s32 libraryCount(const boost::intrusive_ptr<CColladaResFile>& file, u32 field, u32 size)
{
    if (!file || file->getRootOffset() == 0) {
        return 0;
    }
    return static_cast<s32>(databaseArray(file->getImage(), file->getRootOffset() + field, size).count);
}

}  // namespace

s32 CColladaDatabase::getImageCount() const
{
    const SLibraryLayout& layout = LibraryLayouts[static_cast<u8>(ELibrary::Image)];
    return libraryCount(m_File, layout.field, layout.size);
}

s32 CColladaDatabase::getMaterialCount() const
{
    const SLibraryLayout& layout = LibraryLayouts[static_cast<u8>(ELibrary::Material)];
    return libraryCount(m_File, layout.field, layout.size);
}

s32 CColladaDatabase::getGeometryCount() const
{
    const SLibraryLayout& layout = LibraryLayouts[static_cast<u8>(ELibrary::Geometry)];
    return libraryCount(m_File, layout.field, layout.size);
}

// Finds the block that covers `key` by binary search, which requires the entries to be sorted by
// start key. A key before the first start gives the first entry and a key after the last start
// gives the last, so null means there is no usable table.
u8* CColladaDatabase::findAnimationBlock(s32 key) const
{
    if (!m_File || m_File->getRootOffset() == 0) {
        return nullptr;
    }
    const u8* table = selfRelativeTarget(m_File->getRootOffset() + RootBlockTableField, 8);
    if (table == nullptr) {
        return nullptr;
    }
    const SResFileImage& image = m_File->getImage();
    const SDatabaseArray entries = databaseArray(image, getOffset(table), BlockTableEntrySize);
    if (entries.count == 0) {
        return nullptr;
    }
    auto startOf = [&](u32 i) {
        s32 start;
        std::memcpy(&start, entries.first + i * BlockTableEntrySize, 4);
        return start;
    };
    // The last entry from the second on whose start is not above `key`;
    // below the second entry's start the first entry answers.
    u32 low = 1;
    // With starts 0, 100 and 200 and key 150, low is 1 and high is 3. Entry 2 starts above the
    // key, so high becomes 2; entry 1 does not, so low becomes 2. The loop ends and entry low - 1
    // = 1 is returned. Starting low at 1 keeps low - 1 from going below zero.
    u32 high = entries.count;
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        if (startOf(middle) <= key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return entries.first + (low - 1) * BlockTableEntrySize;
}

// A null effect is allowed and still reaches the factory, with an empty id. The overload by id
// relies on this when it finds no record.
boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver,
                                                                                 const u8* effect,
                                                                                 CRootSceneNode* root) const
{
    if (!m_File) {
        return nullptr;
    }
    const char* id = effect != nullptr ? getId(effect) : nullptr;
    return m_Factory->createMaterialRenderer(*this, driver, effect, id != nullptr ? id : "", getFileName(), root);
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver,
                                                                                 const char* id,
                                                                                 CRootSceneNode* root) const
{
    if (!m_File) {
        return nullptr;
    }
    const u8* effect = getEffect(id);
    if (effect == nullptr) {
        // Logged, but not a reason to stop: the call below goes on with a null record.
        os::Printer::logf(ELL_ERROR, "Effect \"%s\" not found in databease \"%s\", using pink wireframe.",
                          id != nullptr ? id : "", getFileName());
    }
    return constructEffect(driver, effect, root);
}

boost::intrusive_ptr<video::ITexture> CColladaDatabase::constructImage(video::IVideoDriver* driver,
                                                                       const u8* image) const
{
    if (!m_File || image == nullptr) {
        return nullptr;
    }
    return m_Factory->createTexture(*this, driver, image);
}

boost::intrusive_ptr<video::ITexture> CColladaDatabase::constructImage(video::IVideoDriver* driver, s32 index) const
{
    return constructImage(driver, getImage(index));
}

// `textures`, when given, must have room for getImageCount() entries. A slot is overwritten even
// if its image could not be made, so slot numbers stay equal to image indices. With a null array
// the textures are still created and then released here.
void CColladaDatabase::constructImages(video::IVideoDriver* driver,
                                       boost::intrusive_ptr<video::ITexture>* textures) const
{
    const s32 count = getImageCount();
    for (s32 i = 0; i < count; ++i) {
        boost::intrusive_ptr<video::ITexture> texture = constructImage(driver, i);
        if (textures != nullptr) {
            textures[i] = std::move(texture);
        }
    }
}

boost::intrusive_ptr<IReferenceCounted> CColladaDatabase::constructExtraObject(const char* id) const
{
    const u8* record = getExtraObject(id);
    return record != nullptr ? m_Factory->createExtraObject(*this, record) : nullptr;
}

// The file's folder is added to the file system just for the factory call. Without a driver,
// device or file system the material is still built, but no folder is added.
boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver,
                                                                           const u8* material,
                                                                           CRootSceneNode* root) const
{
    if (!m_File || material == nullptr) {
        return nullptr;
    }
    // Relative texture paths of the material resolve beside this file.
    io::IFileSystem* fileSystem =
        driver != nullptr && driver->getDevice() != nullptr ? driver->getDevice()->getFileSystem() : nullptr;
    std::string folder = fileSystem != nullptr ? fileSystem->getFileDir(getFileName()) : std::string();
    // A separator is appended if the folder lacks one; an empty folder is left alone, or it would
    // turn into the root "/".
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') {
        folder += '/';
    }
    const bool added = !folder.empty() && fileSystem->addFolderFileArchive(folder.c_str(), true, true);
    boost::intrusive_ptr<video::CMaterial> result = m_Factory->createMaterial(*this, driver, material, root);
    // Undoes only what this call added. The material must be finished before this point, since its
    // relative paths are looked up through the folder.
    if (added) {
        fileSystem->removeFileArchive(folder.c_str());
    }
    return result;
}

boost::intrusive_ptr<scene::IMesh> CColladaDatabase::constructMesh(video::IVideoDriver* driver,
                                                                   const u8* geometry) const
{
    // The size check has to come before the read of the kind, as `geometry` may point anywhere.
    // Kinds other than 0 are not stored as a mesh here and give null.
    if (!m_File || geometry == nullptr || !contains(geometry, GeometryRecordSize) ||
        core::loadBytes<u32>(geometry + GeometryKind) != 0) {
        return nullptr;
    }
    return m_Factory->createMesh(*this, driver, geometry);
}

// Builds the mesh first, from this file or the one the instance names, and then gives it one
// material per binding. Without a mesh the result is null, whereas a problem in the bindings still
// returns the mesh.
boost::intrusive_ptr<scene::IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver, const u8* instance,
                                                                       CRootSceneNode* root) const
{
    if (!m_File || instance == nullptr || !contains(instance, InstanceRecordSize)) {
        return nullptr;
    }
    const char* fileId = getString(instance + InstanceFile);
    const char* reference = getString(instance + InstanceReference);
    // References may be written as "#box" or "box"; both become the id "box".
    const char* id = reference != nullptr && reference[0] == '#' ? reference + 1 : reference;
    boost::intrusive_ptr<scene::IMesh> mesh;
    if (fileId != nullptr && fileId[0] != '\0') {
        if (!staysInFolder(fileId)) {
            os::Printer::logf(ELL_ERROR, "database %s: geometry instance of %s names a file outside its folder: %s",
                              getFileName(), id != nullptr ? id : "", fileId);
            return nullptr;
        }
        // The named file is looked up relative to this one, and `other` keeps it loaded until the
        // end of this block, while the mesh is being built from its records.
        const CColladaDatabase other(*this, fileId, m_Factory);
        if (!other.m_File) {
            os::Printer::logf(ELL_ERROR, "database %s: geometry file not found: %s", getFileName(), fileId);
            return nullptr;
        }
        mesh = other.constructMesh(driver, id != nullptr ? other.getGeometry(id) : nullptr);
        if (!mesh) {
            os::Printer::logf(ELL_ERROR, "Geometry not found");
            os::Printer::logf(ELL_ERROR, "%s", fileId);
            os::Printer::logf(ELL_ERROR, "%s", id != nullptr ? id : "");
            return nullptr;
        }
    } else {
        mesh = constructMesh(driver, id != nullptr ? getGeometry(id) : nullptr);
    }
    if (!mesh) {
        return nullptr;
    }
    // The stored count is used unchecked, because getArrayElement checks the array before giving
    // out an element. If the array does not fit in the image, binding 0 is already null and the
    // loop stops there, however large the count is.
    const u32 count = core::loadBytes<u32>(instance + InstanceBindings);
    for (u32 i = 0; i < count; ++i) {
        const u8* binding = getArrayElement(instance + InstanceBindings, BindingRecordSize, i);
        if (binding == nullptr) {
            os::Printer::logf(ELL_ERROR, "database %s: material binding %u lies outside the file", getFileName(), i);
            break;
        }
        boost::intrusive_ptr<video::CMaterial> material = constructBindingMaterial(driver, binding, root);
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
            m_Factory->createVertexAttributeMap(*this, binding, mesh.get(), material.get(), i, false);
        // The binding's position is the mesh's material slot. The slot is set even when no
        // material could be made, so later bindings keep their numbers.
        mesh->setMaterial(i, material, map);
    }
    return mesh;
}

// The binding must lie wholly in the image, which getArrayElement ensures for constructGeometry.
// If the other file or the reference is missing, the record stays null and the request below is
// still made with it.
boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructBindingMaterial(video::IVideoDriver* driver,
                                                                                  const u8* binding,
                                                                                  CRootSceneNode* root) const
{
    // The material of another file (which stays loaded until the material
    // is made) by its reference, else this file's at the binding's index.
    const char* materialFile = getString(binding + BindingFile);
    const bool foreign = materialFile != nullptr && materialFile[0] != '\0';
    const CColladaDatabase source = foreign ? CColladaDatabase(*this, materialFile, m_Factory) : *this;
    const u8* record = nullptr;
    if (!foreign) {
        record = getMaterial(core::loadBytes<s32>(binding + BindingMaterialIndex));
    } else if (source.m_File) {
        const char* materialRef = getString(binding + BindingMaterial);
        record = materialRef != nullptr ? source.getMaterial(materialRef[0] == '#' ? materialRef + 1 : materialRef)
                                        : nullptr;
    } else {
        os::Printer::logf(ELL_ERROR, "database %s: material file not found: %s", getFileName(), materialFile);
    }
    // With a scene root the request goes through the root, otherwise the material is built
    // directly. In both cases `source` is passed on, because the record must be read through the
    // database of the file that holds it.
    boost::intrusive_ptr<video::CMaterial> material = root != nullptr
                                                          ? root->getMaterialForRecord(source, record, driver)
                                                          : source.constructMaterial(driver, record, nullptr);
    return material;
}

// Chooses by the type at the start of the record. A null result is not always a failure: shared
// data is handed to the root and not returned, and other types are ignored.
boost::intrusive_ptr<IReferenceCounted> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                                              const u8* controller,
                                                                              CRootSceneNode* root) const
{
    if (!m_File || controller == nullptr || !contains(controller, ControllerRecordSize)) {
        return nullptr;
    }
    const u32 type = core::loadBytes<u32>(controller);
    if (type == ControllerSkin) {
        return constructSkin(driver, controller, root);
    }
    if (type == ControllerMorph) {
        return constructMorph(driver, controller, root);
    }
    if (type == ControllerShared && root != nullptr) {
        const core::SSharedString key(getString(controller + ControllerId));
        // The id is the key under which the root lists the data, so a controller without an id is
        // skipped and a second request for the same id builds nothing new.
        if (!key.isNull() && root->findControllerData(key) == nullptr) {
            boost::intrusive_ptr<IReferenceCounted> data = m_Factory->createControllerData(*this, controller, root);
            if (data) {
                root->addControllerData(key, data.get());
            }
        }
    }
    return nullptr;
}

boost::intrusive_ptr<scene::IMesh> CColladaDatabase::constructSkin(video::IVideoDriver* driver, const u8* controller,
                                                                   CRootSceneNode* root) const
{
    if (!m_File || controller == nullptr || !contains(controller, ControllerRecordSize)) {
        return nullptr;
    }
    // A skin is listed with the root as pending, so without one it is refused before anything is
    // built.
    if (root == nullptr) {
        const char* id = getString(controller + ControllerId);
        os::Printer::logf(ELL_ERROR, "database %s: skin %s: no scene root to bind it to", getFileName(),
                          id != nullptr ? id : "");
        return nullptr;
    }
    boost::intrusive_ptr<scene::IMesh> mesh = m_Factory->createSkinnedMesh(*this, driver, controller, root);
    // The cast gives null if the factory made no mesh or one of another class, and that null is
    // what the root then receives.
    root->addPendingSkin(dynamic_cast<CColladaSkinnedMesh*>(mesh.get()));
    return mesh;
}

boost::intrusive_ptr<scene::IMesh> CColladaDatabase::constructMorph(video::IVideoDriver* driver, const u8* controller,
                                                                    CRootSceneNode* root) const
{
    if (!m_File || controller == nullptr || !contains(controller, ControllerRecordSize)) {
        return nullptr;
    }
    if (root == nullptr) {
        const char* id = getString(controller + ControllerId);
        os::Printer::logf(ELL_ERROR, "database %s: morph %s: no scene root to list it with", getFileName(),
                          id != nullptr ? id : "");
        return nullptr;
    }
    // Same order as for skins: the mesh is built first, then listed with the root, which gets null
    // if it is not a CMorphingMesh.
    boost::intrusive_ptr<scene::IMesh> mesh = m_Factory->createMorphingMesh(*this, driver, controller, root);
    root->addMorph(dynamic_cast<CMorphingMesh*>(mesh.get()));
    return mesh;
}

boost::intrusive_ptr<IColladaSceneNodeAnimator> CColladaDatabase::constructAnimator() const
{
    const u8* root = getRoot();
    if (root == nullptr || !contains(root, RootFurtherAnimation + 4)) {
        return nullptr;
    }
    // Either field is enough: a file without channels may still refer to a further animation
    // record. With both 0 there is nothing to animate and null is returned.
    if (core::loadBytes<u32>(root + RootChannelCount) == 0 && core::loadBytes<u32>(root + RootFurtherAnimation) == 0) {
        return nullptr;
    }
    return m_Factory->createDatabaseAnimator(*this);
}

boost::intrusive_ptr<IColladaSceneNodeAnimator> CColladaDatabase::constructAnimator(const char* name,
                                                                                    CColladaFactory* factory)
{
    const CColladaDatabase db(name, factory);
    return db.m_File ? db.constructAnimator() : nullptr;
}

// An unknown id gives a null record, which the overload by record answers with null and no
// message.
boost::intrusive_ptr<IReferenceCounted> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                                              const char* id,
                                                                              CRootSceneNode* root) const
{
    return m_File ? constructController(driver, getController(id), root) : nullptr;
}

}  // namespace tessel::collada
