#include "tessel/io/CPooledLimitReadFile.h"

#include <utility>

#include "tessel/io/CZipReader.h"

namespace tessel::io {

CPooledLimitReadFile::CPooledLimitReadFile(boost::intrusive_ptr<CZipReader> reader, s32 handle,
                                           boost::intrusive_ptr<IReadFile> handleFile, s32 size, const char* name)
    : CLimitReadFile(std::move(handleFile), size, name, nullptr, false), m_reader(std::move(reader)), m_handle(handle)
{
}

CPooledLimitReadFile::~CPooledLimitReadFile()
{
    // The handle is idle from here on; the reader goes after it.
    m_reader->releaseHandle(m_handle);
}

}  // namespace tessel::io
