#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IReadFile;
}

namespace tessel::scene {
class CMeshBuffer;
}

namespace tessel::video {
class IBuffer;
class CMaterialVertexAttributeMap;
}  // namespace tessel::video

namespace tessel::collada {

class CColladaResFileManager;

// One loaded binary Collada resource: its relocated image and the window of
// the package file it came from (on-demand blocks are read there later). Made
// by the manager, which caches it under its absolute path.
class CColladaResFile : public IReferenceCounted {
public:
    // Reads the resource of `file` (a package or a bare resource) through
    // `manager`, which also loads the dependency the resource names.
    CColladaResFile(const char* name, io::IReadFile* file, CColladaResFileManager& manager);
    ~CColladaResFile() override;

    CColladaResFile(const CColladaResFile&) = delete;
    CColladaResFile& operator=(const CColladaResFile&) = delete;

    const std::string& getName() const { return m_Name; }
    // The data position of the resource inside its package (0 for a bare file).
    s32 getWindowPosition() const { return m_WindowPosition; }
    s32 getWindowSize() const { return m_WindowSize; }
    // Whether reading and relocation succeeded.
    bool isRead() const { return m_Image.Valid; }
    const SResFileImage& getImage() const { return m_Image; }
    SResFileImage& getImage() { return m_Image; }
    // The 220-byte root record, or null.
    u8* getRoot() const;
    // Why reading failed, for the manager's message.
    const std::string& getError() const { return m_Image.Error; }

    // Keeps `other` alive while this file lives; each file is held once.
    void addDependency(const boost::intrusive_ptr<CColladaResFile>& other);
    const std::vector<boost::intrusive_ptr<CColladaResFile>>& getDependencies() const { return m_Dependencies; }

    // The image offset of the root record, or 0 when there is none.
    u32 getRootOffset() const;

    // The side table behind the 32-bit data fields of on-demand blocks. The
    // first publisher of a block wins (compare-and-swap on the field); a
    // later one's copy is freed and the winner's data returned.
    // Loaded data is held as bytes (new u8[]), so that a buffer can take it
    // over (see takeBlockBytesAt).
    const u32* publishBlock(u32 record, std::unique_ptr<u8[]> data, bool kept);
    const u32* publishBlock(u32 record, const u32* inlineData, bool kept);
    const u32* getBlockData(u32 record) const;
    u32 getPublishedBlockCount() const;
    // The same for a block record anywhere: in the image, or nested inside
    // the data of a block this file holds (mesh and skin data carry further
    // blocks). `fields` points at the record's 24 bytes.
    const u32* publishBlockAt(u8* fields, std::unique_ptr<u8[]> data, bool kept);
    const u32* getBlockDataAt(const u8* fields) const;
    // The block record at image offset `record`, or null.
    u8* blockFields(u32 record) const;

    // Reference counts of blocks read for their users: `grabBlock` counts
    // one more user; `dropBlock` one fewer, and the last user of a block the
    // preload did not keep frees its data (a later read reads it again).
    void grabBlock(u8* fields);
    void dropBlock(u8* fields);
    // The data of the block at `fields`, taken out of the block when the
    // caller's reference is the only one and the file owns the data: the
    // block becomes unloaded and the caller owns the bytes. Null otherwise
    // (other users still read the data, or it lies inside the image), and
    // the caller copies.
    std::unique_ptr<u8[]> takeBlockBytesAt(u8* fields);

    // A reference from this file into another one (a material's effect, a
    // controller): the other file and the image offset of the record.
    void setLink(u32 field, CColladaResFile* other, u32 offset) { m_Links[field] = {other, offset}; }
    std::pair<CColladaResFile*, u32> getLink(u32 field) const;

    // The vertex-attribute map made for the material binding record at image
    // offset `record`, kept until the file goes; null when none was made.
    // The caller serialises access (the factory's process-wide lock).
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getBindingMap(u32 record) const;
    void setBindingMap(u32 record, const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map);

    // The manager went first: the file no longer unloads its dependencies.
    void detachManager() { m_Manager = nullptr; }

    // The side table behind the buffer fields of mesh data (the vertex
    // buffer of a geometry, the index buffer of each primitive group): a
    // field holds the handle `addBuffer` answered, 0 for none. The file
    // holds one reference to each buffer until `releaseBuffer` or its end.
    u32 addBuffer(const boost::intrusive_ptr<video::IBuffer>& buffer);
    // Null for 0, an unknown or a released handle.
    video::IBuffer* getBuffer(u32 handle) const;
    void releaseBuffer(u32 handle);

    // The same for the mesh buffers a geometry keeps for the meshes that
    // share them (primitive-group field 68).
    u32 addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer);
    scene::CMeshBuffer* getMeshBuffer(u32 handle) const;

private:
    std::string m_Name;
    s32 m_WindowPosition = 0;
    s32 m_WindowSize = 0;
    SResFileImage m_Image;
    std::vector<boost::intrusive_ptr<CColladaResFile>> m_Dependencies;
    CColladaResFileManager* m_Manager;

    struct SBlockSlot {
        std::unique_ptr<u8[]> owned;
        const u32* data = nullptr;
        // The record that published the slot: a handle read from any other
        // record (one the file's own bytes hold) names nothing.
        const u8* fields = nullptr;
    };
    const u32* publish(u8* fields, SBlockSlot slot, bool kept);
    // Whether `handle` names a live slot that `fields` published (side lock
    // held).
    bool ownsSlot(const u8* fields, u32 handle) const;
    mutable std::mutex m_SideLock;
    std::deque<SBlockSlot> m_Blocks;
    std::map<u32, std::pair<CColladaResFile*, u32>> m_Links;

    mutable std::mutex m_BufferLock;
    std::vector<boost::intrusive_ptr<video::IBuffer>> m_Buffers;
    std::map<u32, boost::intrusive_ptr<video::CMaterialVertexAttributeMap>> m_BindingMaps;
    std::vector<boost::intrusive_ptr<scene::CMeshBuffer>> m_MeshBuffers;
};

}  // namespace tessel::collada
