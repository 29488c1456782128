/*
 * Wraps one GL query object, created with the instance and deleted with it.
 */
#include "tessel/video/opengl/CGLQuery.h"

#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/GLResourceValues.h"

namespace tessel::video {

CGLQuery::CGLQuery(CCommonGLDriver* driver, u32 type) : IQuery(type), m_driver(driver)
{
    gl::call(m_driver->gl().glGenQueries, 1, &m_name);
}

CGLQuery::~CGLQuery()
{
    if (m_name != 0) {
        gl::call(m_driver->gl().glDeleteQueries, 1, &m_name);
    }
}

u32 CGLQuery::getTarget() const
{
    // Types 0 to 5 index the table; a higher type falls back to SAMPLES_PASSED.
    return getType() < 6 ? gl::kQueryTargets[getType()] : gl::SAMPLES_PASSED;
}

u32 CGLQuery::getResult() const
{
    gl::GLuint result = 0;
    // Asking for QUERY_RESULT waits until the GPU has finished the query. Poll isResultAvailable()
    // first to avoid the stall.
    gl::call(m_driver->gl().glGetQueryObjectuiv, m_name, gl::QUERY_RESULT, &result);
    return result;
}

bool CGLQuery::isResultAvailable() const
{
    gl::GLuint available = 0;
    gl::call(m_driver->gl().glGetQueryObjectuiv, m_name, gl::QUERY_RESULT_AVAILABLE, &available);
    return available != 0;
}

}  // namespace tessel::video
