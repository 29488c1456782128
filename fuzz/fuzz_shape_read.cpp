// Shape and morph tag bodies from the fuzzer through the shape readers, then
// through everything that walks what they read: tessellation (with the
// fringe and outline flags the first byte chooses), the morph blend and the
// point test. The first byte's low bits choose the tag: DefineShape 1 to 4,
// DefineMorphShape 1 or 2. Reads stay inside the tag; nothing read may make
// the walkers crash or overread.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/MeshSet.h"
#include "swfcore/swf/MorphCharacterDef.h"
#include "swfcore/swf/ShapeCharacterDef.h"

namespace {

constexpr int32_t kShapeTags[6] = {2, 22, 32, 83, 46, 84};

template <class T>
swfcore::StrongRef<T> make_fuzz_shape()
{
    void* memory = swfcore::swf_new(sizeof(T));
    return swfcore::StrongRef<T>(new (memory) T(nullptr, 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16)) {
        return 0;
    }
    const int32_t code = kShapeTags[(data[0] & 0x07) % 6];
    std::vector<uint8_t> bytes = {uint8_t((code << 6) | 0x3F), uint8_t(code >> 2)};
    const uint32_t length = uint32_t(size - 1);
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(uint8_t(length >> (8 * i)));
    }
    bytes.insert(bytes.end(), data + 1, data + size);
    swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
    {
        swfcore::Stream in(&file, 0);
        in.openTag();
        swfcore::set_fringe_flag((data[0] & 0x08) != 0);
        swfcore::set_outline_flag((data[0] & 0x10) != 0);
        if (code == 46 || code == 84) {
            swfcore::StrongRef<swfcore::MorphCharacterDef> morph = make_fuzz_shape<swfcore::MorphCharacterDef>();
            morph->read(in, code, nullptr);
            morph->interpolate(0.5f);
            delete morph->tessellate(0.75f);
            morph->pointTest(1.0f, 1.0f);
        } else {
            swfcore::StrongRef<swfcore::ShapeCharacterDef> shape = make_fuzz_shape<swfcore::ShapeCharacterDef>();
            shape->read(in, code, true, nullptr);
            delete shape->tessellate(0.75f);
            shape->pointTest(1.0f, 1.0f);
        }
        in.closeTag();
    }
    file.close();
    return 0;
}
