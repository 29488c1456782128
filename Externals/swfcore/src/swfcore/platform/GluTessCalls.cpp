/*
 * Wraps the GLU tessellator behind void pointers, so that callers need no GLU header. A polygon
 * goes through begin polygon, then begin contour, vertices and end contour for each outline, then
 * end polygon. Results come back through the callbacks given at creation.
 */
#include "swfcore/platform/GluTessCalls.h"

#include <GL/glu.h>

namespace swfcore::platform {

void* glu_tess_create(bool boundaryOnly, bool nonzeroWinding, const GluTessCallbacks& callbacks)
{
    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr) {
        return nullptr;
    }
    // Where two outlines of the same direction overlap, the winding number is 2: the nonzero rule
    // fills that area, while the odd rule leaves it as a hole.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, nonzeroWinding ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    // With the switch on, GLU reports outlines as line loops instead of filled triangles.
    gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, boundaryOnly ? GL_TRUE : GL_FALSE);
    // Mesa's GLU takes every callback as one plain function pointer type.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(callbacks.begin));
    // The _DATA forms of the callbacks pass on the polygon pointer, which the plain forms would
    // leave out.
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(callbacks.vertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(callbacks.end));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(callbacks.combine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(callbacks.error));
    return tess;
}

void glu_tess_destroy(void* tess)
{
    if (tess != nullptr) {
        gluDeleteTess(static_cast<GLUtesselator*>(tess));
    }
}

void glu_tess_begin_polygon(void* tess, void* polygon)
{
    gluTessBeginPolygon(static_cast<GLUtesselator*>(tess), polygon);
}

void glu_tess_begin_contour(void* tess)
{
    gluTessBeginContour(static_cast<GLUtesselator*>(tess));
}

void glu_tess_vertex(void* tess, double* coordinates, void* data)
{
    gluTessVertex(static_cast<GLUtesselator*>(tess), coordinates, data);
}

void glu_tess_end_contour(void* tess)
{
    gluTessEndContour(static_cast<GLUtesselator*>(tess));
}

void glu_tess_end_polygon(void* tess)
{
    gluTessEndPolygon(static_cast<GLUtesselator*>(tess));
}

}  // namespace swfcore::platform
