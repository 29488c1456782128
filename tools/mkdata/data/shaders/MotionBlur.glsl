// The race's camera motion blur, drawn over the screen from the scene's
// colour and depth. One file compiled twice, with "#define _VERTEX" and with
// "#define _FRAGMENT"; other defines the game adds (the platform's) change
// nothing here.
varying mediump vec2 vTexCoord;

#ifdef _VERTEX
attribute highp vec4 Vertex;
attribute mediump vec2 TexCoord0;
uniform mediump mat4 WorldViewProjectionMatrix;

void main(void)
{
    vTexCoord = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Vertex;
}
#endif

#ifdef _FRAGMENT
// The scene, its depth, and the depth of the player car drawn alone (1.0
// where the car is not).
uniform sampler2D DiffuseSampler;
uniform sampler2D DepthSampler;
uniform sampler2D CarDepthSampler;
// Screen to world for this frame's camera, world to screen for the lagged
// one.
uniform highp mat4 ViewProjectionInverseMatrix;
uniform highp mat4 PrevViewProjectionMatrix;

const int kTaps = 10;
// The longest smear, in texture units: a camera cut should not fill the
// screen with streaks.
const highp float kMaxMotion = 0.08;
// The car's pixels were drawn twice with the same transforms, so their
// depths agree almost exactly.
const highp float kCarDepthTolerance = 0.00002;

bool isCar(highp vec2 coord)
{
    return texture2D(CarDepthSampler, coord).r < 1.0;
}

// The render targets hold the picture top row first: v grows downwards,
// normalised device y upwards.
highp vec2 toDevice(highp vec2 coord)
{
    return vec2(coord.x * 2.0 - 1.0, 1.0 - coord.y * 2.0);
}

highp vec2 toCoord(highp vec2 device)
{
    return vec2(device.x * 0.5 + 0.5, 0.5 - device.y * 0.5);
}

void main(void)
{
    mediump vec4 sharp = texture2D(DiffuseSampler, vTexCoord);
    highp float depth = texture2D(DepthSampler, vTexCoord).r;
    highp float carDepth = texture2D(CarDepthSampler, vTexCoord).r;
    // Where the scene shows the car, the car stays sharp.
    if (carDepth < 1.0 && depth >= carDepth - kCarDepthTolerance) {
        gl_FragColor = vec4(sharp.rgb, 1.0);
        return;
    }

    highp vec4 world = ViewProjectionInverseMatrix * vec4(toDevice(vTexCoord), depth * 2.0 - 1.0, 1.0);
    highp vec4 previous = PrevViewProjectionMatrix * vec4(world.xyz / world.w, 1.0);
    highp vec2 motion = vec2(0.0);
    if (world.w != 0.0 && previous.w > 0.0) {
        motion = vTexCoord - toCoord(previous.xy / previous.w);
    }
    highp float motionLength = sqrt(dot(motion, motion));
    if (motionLength > kMaxMotion) {
        motion *= kMaxMotion / motionLength;
    }

    // Taps from here back along the motion; the car's own pixels are left
    // out, so it does not smear over the track behind it.
    mediump vec3 sum = sharp.rgb;
    mediump float count = 1.0;
    for (int i = 1; i < kTaps; ++i) {
        highp vec2 coord = vTexCoord - motion * (float(i) / float(kTaps - 1));
        if (!isCar(coord)) {
            sum += texture2D(DiffuseSampler, coord).rgb;
            count += 1.0;
        }
    }
    gl_FragColor = vec4(sum / count, 1.0);
}
#endif
