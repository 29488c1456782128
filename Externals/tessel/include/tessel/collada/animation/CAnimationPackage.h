#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/animation/IAnimationClipMap.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationPackage;
class CAnimationSet;
class IParametricController;

// A named clip map of a package: each key (a logical clip name) plays a
// clip of a library of the package's animation set. A map with a parent
// shares the parent's keys and overrides some of them.
class CAnimationClipMap : public IAnimationClipMap {
public:
    // Keys of an overriding map missing from the parent's keys are logged
    // and skipped.
    CAnimationClipMap(CAnimationPackage* package, const u8* record,
                      const boost::intrusive_ptr<CAnimationClipMap>& parent);
    ~CAnimationClipMap() override;

    s32 findKey(const char* key) const override;
    SAnimationClipEntry getEntry(s32 index) const override;
    const SAnimationClipEntry* getEntryByKey(const char* key) const override;
    boost::intrusive_ptr<CAnimationSet> getAnimationSet() const override;
    void mergeFrom(const IAnimationClipMap& other, s32 mode) override;
    void mergeFrom(const char* mapName, s32 mode) override;

    const char* getName() const { return m_Name.c_str(); }
    const boost::intrusive_ptr<CAnimationClipMap>& getParent() const { return m_Parent; }
    s32 getKeyCount() const { return static_cast<s32>(m_Entries.size()); }
    // The key indices this map or its ancestors override, increasing.
    const std::vector<s32>& getOverrides() const { return m_Overrides; }

private:
    // Item `index` of the key table (null past it).
    const u8* keyItem(s32 index) const;

    std::string m_Name;
    CAnimationPackage* m_Package;
    const u8* m_Record;
    // The record whose sorted items are the keys: this map's, or its root
    // ancestor's.
    const u8* m_KeyTable;
    s32 m_KeyCount = 0;
    boost::intrusive_ptr<CAnimationClipMap> m_Parent;
    std::vector<SAnimationClipEntry> m_Entries;
    // The entries as the map was built (its parent's overlaid by its own
    // items), which a restoring merge puts back.
    std::vector<SAnimationClipEntry> m_Built;
    std::vector<s32> m_Overrides;
};

// An animation package record of a resource file: the BDAE files whose
// animations form one animation set (one library each), the clip maps over
// it and the parametric controllers that drive blenders from them. BDAE
// file names are taken relative to the folder of the package's file; an
// empty name is the package's file itself. Every count and offset of the
// record is checked against the file; what leaves it is logged and left out.
class CAnimationPackage : public IReferenceCounted {
public:
    // `record` lies in `database`'s file.
    CAnimationPackage(const CColladaDatabase& database, const u8* record);
    ~CAnimationPackage() override;

    // The package record called `name` in the file (the first one for null),
    // or null.
    static const u8* findRecord(const CColladaDatabase& database, const char* name);

    const char* getName() const { return m_Name.c_str(); }
    const CColladaDatabase& getDatabase() const { return m_Database; }
    const boost::intrusive_ptr<CAnimationSet>& getAnimationSet() const { return m_AnimationSet; }
    // The library of each BDAE entry, -1 for a file that could not be had.
    const std::vector<s32>& getLibraryIndices() const { return m_Libraries; }
    const std::vector<boost::intrusive_ptr<CAnimationClipMap>>& getClipMaps() const { return m_Maps; }
    const std::vector<boost::intrusive_ptr<IParametricController>>& getControllers() const { return m_Controllers; }

    // The first map of that name (byte comparison); the first map for null;
    // null when there is none.
    CAnimationClipMap* findMap(const char* name) const;
    // The first controller of that name, or null.
    IParametricController* findController(const char* name) const;
    // The library of the BDAE entry of that lookup name; 0 (logged) for none.
    s32 findLibrary(const char* bdaeName) const;
    // The clip's index in the library's clip table; 0 for no name, 0 (logged)
    // for a name it does not hold, -1 for a library that is not there.
    s32 findClip(s32 library, const char* clipName) const;
    // The URL of a BDAE file name, relative to the package's folder.
    std::string resolveFileName(const char* fileName) const;

private:
    const char* libraryName(s32 library) const;

    std::string m_Name;
    CColladaDatabase m_Database;
    const u8* m_Record;
    boost::intrusive_ptr<CAnimationSet> m_AnimationSet;
    std::vector<s32> m_Libraries;
    // The BDAE entries, checked.
    const u8* m_Bdaes = nullptr;
    s32 m_BdaeCount = 0;
    std::vector<boost::intrusive_ptr<CAnimationClipMap>> m_Maps;
    std::vector<boost::intrusive_ptr<IParametricController>> m_Controllers;
};

}  // namespace tessel::collada
