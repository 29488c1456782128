#pragma once

#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"

namespace tessel::collada {

// The databases whose animations an animator plays. Each entry is a copy of
// a database, so the files stay loaded while the set lives; several
// animators may share one set.
class CAnimationSet : public IReferenceCounted {
public:
    void addDatabase(const CColladaDatabase& database) { m_Databases.push_back(database); }
    u32 getDatabaseCount() const { return static_cast<u32>(m_Databases.size()); }
    // Null for an index not below the count.
    const CColladaDatabase* getDatabase(u32 index) const
    {
        return index < m_Databases.size() ? &m_Databases[index] : nullptr;
    }

private:
    std::vector<CColladaDatabase> m_Databases;
};

}  // namespace tessel::collada
