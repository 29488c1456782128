#pragma once

#include "swfcore/core/FileStream.h"

namespace swfcore {

// A read-only stream that inflates the zlib data of `file` from its current
// position: positions count produced bytes. Once the compressed data is
// corrupt the stream flags its error and delivers nothing more; a backward
// seek restarts from the beginning. Closing it leaves `file` open, standing
// just after the compressed bytes used. Reading and closing are the
// caller's; `file` must outlive the adapter.
FileStream make_inflater(FileStream* file);

// True once the adapter made by make_inflater met corrupt data or zlib
// refused to start; false for any other stream.
bool inflater_failed(const FileStream& stream);

}  // namespace swfcore
