// The fragment stage of the Flash player's "swfcore-video-fx" effect: a
// video frame from its luma and two chroma planes (8-bit alpha textures),
// converted to RGB with the BT.601 full-range coefficients, times the vertex
// colour. The blend techniques premultiply as in "swfcore-fx".
varying vec4 vColor;
varying vec2 vTexCoord0;
uniform sampler2D Texture;
uniform sampler2D textureCb;
uniform sampler2D textureCr;

void main()
{
    float y = texture2D(Texture, vTexCoord0).a;
    float cb = texture2D(textureCb, vTexCoord0).a - 0.5;
    float cr = texture2D(textureCr, vTexCoord0).a - 0.5;
    vec3 rgb = vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb);
    vec4 colour = clamp(vec4(rgb, 1.0) * vColor, 0.0, 1.0);
#ifdef PREMULTIPLY
    colour.rgb *= colour.a;
#endif
    gl_FragColor = colour;
}
