#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"

namespace tessel::collada {

// A record of a resource file handed out as an object: it keeps its own copy
// of the database, so the file, and with it the record, stays loaded while
// the object lives.
class CRecordInstance : public IReferenceCounted {
public:
    CRecordInstance(const CColladaDatabase& database, const u8* record) : m_Database(database), m_Record(record) {}

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getRecord() const { return m_Record; }

private:
    CColladaDatabase m_Database;
    const u8* m_Record;
};

}  // namespace tessel::collada
