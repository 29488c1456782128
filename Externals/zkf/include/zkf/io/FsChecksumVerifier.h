#pragma once

#include <cstddef>

namespace zkf {

// What opening a stream with FsFlag::VerifyChecksum asks of the checksum
// table, installed with Fs::SetChecksumVerifier. Names are the paths exactly
// as given to the open; the content is the file's as read, masked header
// bytes already unmasked.
class FsChecksumVerifier {
public:
    virtual ~FsChecksumVerifier() = default;

    virtual bool Has(const char* name) = 0;
    // True when the name is unknown or the content matches its checksum.
    virtual bool Check(const char* name, const void* data, size_t size) = 0;
};

}  // namespace zkf
