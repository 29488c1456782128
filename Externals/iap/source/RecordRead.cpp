/*
 * Builds the text of a read statement from its parts, so that a failed member read is logged the
 * way the code would spell it; the templates in RecordRead.h call it on failure.
 */
#include "RecordRead.h"

namespace iap::records {

std::string MemberStatement(const char* readerName, const char* key, const char* memberName)
{
    std::string statement = readerName;
    statement += " >> zkwebtools::JsonReader::ByName(\"";
    statement += key;
    statement += "\", ";
    statement += memberName;
    statement += ')';
    return statement;
}

std::string ExcludeStatement(const char* readerName, const char* listName, const char* memberName)
{
    std::string statement = readerName;
    statement += " >> zkwebtools::ExcludeItems(";
    statement += listName;
    statement += ", ";
    statement += memberName;
    statement += ')';
    return statement;
}

}  // namespace iap::records
