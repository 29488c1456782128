#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CLimitReadFile.h"

namespace tessel::io {

class CZipReader;

// A window onto a stored zip entry that reads through a handle the zip reader
// lent it (the archive file or one of its pooled clones) instead of a clone
// of its own. The handle is given back when the window is dropped, from
// whichever thread drops it; the window keeps its reader alive until then.
class CPooledLimitReadFile : public CLimitReadFile {
public:
    // `handleFile` is handle `handle` of `reader`, at the start of the window.
    CPooledLimitReadFile(boost::intrusive_ptr<CZipReader> reader, s32 handle,
                         boost::intrusive_ptr<IReadFile> handleFile, s32 size, const char* name);
    ~CPooledLimitReadFile() override;

    s32 getHandle() const { return m_handle; }

private:
    boost::intrusive_ptr<CZipReader> m_reader;
    s32 m_handle;
};

}  // namespace tessel::io
