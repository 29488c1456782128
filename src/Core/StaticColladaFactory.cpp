/*
 * Gives a Collada database one fixed buffer description for vertices and indices alike, whatever
 * the geometry.
 */
#include "Core/StaticColladaFactory.h"

#include "tessel/video/BufferTypes.h"

namespace {

// Both methods return this value, so changing it affects both kinds of buffer.
constexpr tessel::collada::SBufferDescriptor StaticBuffers{tessel::video::EBU_STATIC, true, 6};

}  // namespace

tessel::collada::SBufferDescriptor StaticColladaFactory::getVertexBufferDescriptor(
    const tessel::collada::CColladaDatabase& /*db*/, const tessel::u8* /*geometry*/)
{
    return StaticBuffers;
}

tessel::collada::SBufferDescriptor StaticColladaFactory::getIndexBufferDescriptor(
    const tessel::collada::CColladaDatabase& /*db*/, const tessel::u8* /*geometry*/)
{
    return StaticBuffers;
}
