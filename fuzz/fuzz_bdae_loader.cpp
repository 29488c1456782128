// Resource bytes from the fuzzer, loaded as a binary Collada resource image:
// header, dependency name, relocation table and every entry checked, then the
// root record and its version string resolved as the manager would.
#include <cstddef>
#include <cstdint>
#include <limits>

#include <boost/intrusive_ptr.hpp>

#include "FuzzSupport.h"
#include "tessel/collada/SResFileImage.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CMemoryReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<tessel::s32>::max())) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    namespace lay = tessel::collada::res::layout;
    boost::intrusive_ptr<tessel::io::IReadFile> file =
        tessel::io::createMemoryReadFile(data, static_cast<tessel::s32>(size), "fuzz.bdae", false);
    // The input serves as its own dependency the second time round, so that
    // bit-31 references are followed too.
    tessel::collada::SResFileImage dependency;
    dependency.load(file.get(), nullptr);
    tessel::collada::SResFileImage image;
    if (image.load(file.get(), [&](const char*) { return dependency.Valid ? &dependency : nullptr; })) {
        return 0;
    }
    const uint8_t* root = image.resolve(image.readU32(lay::HeaderRoot), lay::RootSize);
    if (root != nullptr) {
        const tessel::u32 version = static_cast<tessel::u32>(root[0] | (root[1] << 8) | (root[2] << 16)) |
                                    (static_cast<tessel::u32>(root[3]) << 24);
        image.resolveString(version);
    }
    for (tessel::u32 stored = 0; stored < 256; stored += 4) {
        image.resolveString(image.readU32(stored));
    }
    image.relocate(nullptr, 0);
    return 0;
}
