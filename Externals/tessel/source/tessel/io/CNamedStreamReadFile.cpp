/*
 * Opens a stream by path and keeps a separate display name, empty for null.
 */
#include "tessel/io/CNamedStreamReadFile.h"

namespace tessel::io {

CNamedStreamReadFile::CNamedStreamReadFile(const char* path, const char* name)
    : CStreamReadFile(path), m_displayName(name ? name : "")
{
}

CNamedStreamReadFile::~CNamedStreamReadFile() = default;

}  // namespace tessel::io
