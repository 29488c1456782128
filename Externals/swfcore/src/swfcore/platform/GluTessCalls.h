#pragma once

#include <cstdint>

namespace swfcore::platform {

// The callbacks of a GLU polygon tessellator, in GLU's own C signatures
// (GLenum is a 32-bit unsigned, GLdouble a double, GLfloat a float), each
// receiving the polygon data given to glu_tess_begin_polygon.
struct GluTessCallbacks {
    void (*begin)(uint32_t type, void* polygon) = nullptr;
    void (*vertex)(void* vertex, void* polygon) = nullptr;
    void (*end)(void* polygon) = nullptr;
    void (*combine)(double coordinates[3], void* neighbours[4], float weights[4], void** out, void* polygon) = nullptr;
    void (*error)(uint32_t code, void* polygon) = nullptr;
};

// A GLU tessellator with the winding rule (nonzero or odd), the boundary-only
// switch and the callbacks set; null when GLU cannot make one.
void* glu_tess_create(bool boundaryOnly, bool nonzeroWinding, const GluTessCallbacks& callbacks);
void glu_tess_destroy(void* tess);
void glu_tess_begin_polygon(void* tess, void* polygon);
void glu_tess_begin_contour(void* tess);
// GLU keeps `coordinates` and `data` until the polygon ends.
void glu_tess_vertex(void* tess, double* coordinates, void* data);
void glu_tess_end_contour(void* tess);
// Delivers the polygon's primitives through the callbacks.
void glu_tess_end_polygon(void* tess);

}  // namespace swfcore::platform
