#include "geometry/LensGPURenderer.h"

#include "geometry/LensModelParams.h"
#include "gpu/GPUContext.h"
#include "gpu/GPURenderer.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/ApplicationLog.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSurfaceFormat>

#include <string>

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif
#ifndef GL_CLAMP_TO_BORDER
#define GL_CLAMP_TO_BORDER 0x812D
#endif
#ifndef GL_TEXTURE_BORDER_COLOR
#define GL_TEXTURE_BORDER_COLOR 0x1004
#endif
#ifndef GL_RGBA32F
#define GL_RGBA32F 0x8814
#endif

namespace {

// The same mapping as LensMapping, in offsets d from the distortion centre.
// The Newton steps take the lengths of the Jacobian's columns from the
// derivative of the closed form rather than from differences 0.001 apart,
// which single precision cannot resolve at image-sized coordinates; they
// converge on the same point as the CPU's.
const char* const vertexSource = R"(#version 120
attribute vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";

const char* const fragmentSource = R"(#version 120
#extension GL_ARB_texture_rectangle : require
uniform sampler2DRect source;
uniform vec2 destOrigin;
uniform vec2 preOffset;
uniform vec2 postOffset;
uniform vec4 sourceRect;
uniform vec4 frameParams;
uniform vec4 coefficients;
uniform int kind;
uniform int newton;
uniform float tau;

float squaredRadius(vec2 d)
{
    vec2 uv = frameParams.z * vec2(d.x, d.y * frameParams.w);
    return dot(uv, uv);
}

float factor(float r2)
{
    if (kind == 1)
        return r2 * (r2 * coefficients.y + coefficients.x);
    float rho2 = r2 * coefficients.z;
    return (coefficients.x * rho2 + coefficients.y * rho2 * rho2) / 100.0;
}

float factorDerivative(float r2)
{
    if (kind == 1)
        return 2.0 * r2 * coefficients.y + coefficients.x;
    float rho2 = r2 * coefficients.z;
    return (coefficients.x + 2.0 * coefficients.y * rho2) * coefficients.z / 100.0;
}

vec2 closedForm(vec2 d)
{
    return d + factor(squaredRadius(d)) * d;
}

vec2 inverse(vec2 target)
{
    vec2 x = target;
    float s2 = frameParams.z * frameParams.z;
    float q2 = frameParams.w * frameParams.w;
    for (int i = 0; i < 10; ++i) {
        float r2 = squaredRadius(x);
        float k = factor(r2);
        float dk = factorDerivative(r2);
        vec2 f0 = x + k * x;
        float drx = 2.0 * s2 * x.x;
        float dry = 2.0 * s2 * q2 * x.y;
        float gx = length(vec2(1.0 + k + x.x * dk * drx, x.y * dk * drx));
        float gy = length(vec2(x.x * dk * dry, 1.0 + k + x.y * dk * dry));
        if (gx == 0.0 || gy == 0.0)
            break;
        vec2 step = (f0 - target) / vec2(gx, gy);
        x -= step;
        if (dot(step, step) < 1e-6)
            break;
    }
    return x;
}

void main()
{
    vec2 t = destOrigin + gl_FragCoord.xy + preOffset;
    vec2 m = t;
    if (kind != 0) {
        vec2 c = frameParams.xy;
        m = c + (newton != 0 ? inverse(t - c) : closedForm(t - c));
    }
    vec2 q = m + postOffset;
    vec2 nearest = floor(q);
    if (nearest.x < sourceRect.x || nearest.x > sourceRect.y || nearest.y < sourceRect.z || nearest.y > sourceRect.w) {
        gl_FragColor = vec4(0.0);
        return;
    }
    gl_FragColor = texture2DRect(source, q - vec2(tau) - sourceRect.xz);
}
)";

int alignmentFor(int64_t rowBytes)
{
    if (rowBytes % 2)
        return 1;
    if (rowBytes % 4)
        return 2;
    if (rowBytes % 8)
        return 4;
    return 8;
}

// The lens program, built once in the shared GPU context; only touched while
// that context is held, so the GPU lock guards it.
struct LensProgram
{
    bool tried = false;
    bool usable = false;
    GLuint program = 0;
};

LensProgram& lensProgram()
{
    static LensProgram p;
    return p;
}

GLuint compile(QOpenGLExtraFunctions& f, GLenum type, const char* text)
{
    const GLuint shader = f.glCreateShader(type);
    f.glShaderSource(shader, 1, &text, nullptr);
    f.glCompileShader(shader);
    GLint ok = 0;
    f.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        f.glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        ApplicationLog::log(std::string("Lens GPU program does not compile: ") + log);
        f.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Checks what the lens program needs beyond the shared context and builds
// it. Called once, with the context held.
bool setUp(QOpenGLContext& c, LensProgram& p)
{
    QOpenGLExtraFunctions* f = c.extraFunctions();
    const QSurfaceFormat actual = c.format();
    const bool gl3 = actual.majorVersion() >= 3;
    const bool ok = (gl3 || c.hasExtension("GL_ARB_texture_float")) &&
                    (actual.majorVersion() > 3 || (gl3 && actual.minorVersion() >= 1) ||
                     c.hasExtension("GL_ARB_texture_rectangle"));
    if (!ok)
        return false;
    const GLuint vs = compile(*f, GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = compile(*f, GL_FRAGMENT_SHADER, fragmentSource);
    if (vs && fs) {
        p.program = f->glCreateProgram();
        f->glAttachShader(p.program, vs);
        f->glAttachShader(p.program, fs);
        f->glBindAttribLocation(p.program, 0, "position");
        f->glLinkProgram(p.program);
        GLint linked = 0;
        f->glGetProgramiv(p.program, GL_LINK_STATUS, &linked);
        if (!linked) {
            ApplicationLog::log("Lens GPU program does not link");
            f->glDeleteProgram(p.program);
            p.program = 0;
        }
    }
    if (vs)
        f->glDeleteShader(vs);
    if (fs)
        f->glDeleteShader(fs);
    return p.program != 0;
}

bool drawable(const Raster& raster, GLint maxSize)
{
    return raster.hasPixels() && Pix::numChannels(raster.pixelType()) >= 3 && raster.width() <= maxSize &&
           raster.height() <= maxSize;
}

// Draws the quad into a float texture of the destination's size and reads
// it back into the destination's pixels; false on a GL failure.
bool draw(QOpenGLContext& context, GLuint program, const LensModelParams& job)
{
    QOpenGLExtraFunctions& f = *context.extraFunctions();
    const Raster& source = *job.source;
    Raster& destination = *job.destination;
    const int sw = source.width(), sh = source.height();
    const int dw = destination.width(), dh = destination.height();

    GLuint textures[2] = {0, 0};
    f.glGenTextures(2, textures);
    f.glActiveTexture(GL_TEXTURE0);
    f.glBindTexture(GL_TEXTURE_RECTANGLE, textures[0]);
    f.glPixelStorei(GL_UNPACK_ROW_LENGTH, sw);
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, alignmentFor(int64_t(sw) * source.pixelSize()));
    f.glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, sw, sh, 0, GLenum(source.glFormat()),
                   GLenum(source.glType()), source.data());
    f.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    f.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const GLfloat border[4] = {0, 0, 0, 0};
    f.glTexParameterfv(GL_TEXTURE_RECTANGLE, GL_TEXTURE_BORDER_COLOR, border);

    f.glBindTexture(GL_TEXTURE_RECTANGLE, textures[1]);
    f.glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, dw, dh, 0, GL_RGBA, GL_FLOAT, nullptr);
    f.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    f.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLuint fbo = 0;
    f.glGenFramebuffers(1, &fbo);
    f.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, textures[1], 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    f.glDrawBuffers(1, &drawBuffer);
    bool ok = f.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    if (ok) {
        f.glViewport(0, 0, dw, dh);
        f.glDisable(GL_BLEND);
        f.glDisable(GL_DEPTH_TEST);
        f.glActiveTexture(GL_TEXTURE0);
        f.glBindTexture(GL_TEXTURE_RECTANGLE, textures[0]);
        f.glUseProgram(program);
        const GLuint p = program;
        const LensMapping& m = job.mapping;
        const Extents& se = source.extents();
        const Extents& de = destination.extents();
        f.glUniform1i(f.glGetUniformLocation(p, "source"), 0);
        f.glUniform2f(f.glGetUniformLocation(p, "destOrigin"), GLfloat(de.x0), GLfloat(de.y0));
        f.glUniform2f(f.glGetUniformLocation(p, "preOffset"), GLfloat(job.preOffset.x), GLfloat(job.preOffset.y));
        f.glUniform2f(f.glGetUniformLocation(p, "postOffset"), GLfloat(job.postOffset.x),
                      GLfloat(job.postOffset.y));
        f.glUniform4f(f.glGetUniformLocation(p, "sourceRect"), GLfloat(se.x0), GLfloat(se.x1), GLfloat(se.y0),
                      GLfloat(se.y1));
        f.glUniform4f(f.glGetUniformLocation(p, "frameParams"), GLfloat(m.cx_), GLfloat(m.cy_), GLfloat(m.scale_),
                      GLfloat(m.invSqueeze_));
        if (m.kind() == LensMapping::POLYNOMIAL)
            f.glUniform4f(f.glGetUniformLocation(p, "coefficients"), GLfloat(m.low_), GLfloat(m.high_), 0, 0);
        else
            f.glUniform4f(f.glGetUniformLocation(p, "coefficients"), GLfloat(m.cookeA_), GLfloat(m.cookeB_),
                          GLfloat(m.invRc2_), 0);
        f.glUniform1i(f.glGetUniformLocation(p, "kind"), int(m.kind()));
        // Undistorting an image distorts positions, and the reverse.
        const bool newton = job.inverse ? m.closedFormDistorts() : !m.closedFormDistorts();
        f.glUniform1i(f.glGetUniformLocation(p, "newton"), newton ? 1 : 0);
        f.glUniform1f(f.glGetUniformLocation(p, "tau"), job.shift);

        const GLfloat quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        f.glBindBuffer(GL_ARRAY_BUFFER, 0);
        f.glEnableVertexAttribArray(0);
        f.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        f.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        f.glDisableVertexAttribArray(0);
        f.glUseProgram(0);

        f.glPixelStorei(GL_PACK_ROW_LENGTH, dw);
        f.glPixelStorei(GL_PACK_ALIGNMENT, alignmentFor(int64_t(dw) * destination.pixelSize()));
        f.glReadBuffer(GL_COLOR_ATTACHMENT0);
        f.glReadPixels(0, 0, dw, dh, GLenum(destination.glFormat()), GLenum(destination.glType()),
                       destination.data());
        ok = f.glGetError() == GL_NO_ERROR;
    }

    f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    f.glDeleteFramebuffers(1, &fbo);
    f.glDeleteTextures(2, textures);
    f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    f.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    f.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return ok;
}

} // namespace

void LensGPURenderer::setEnabled(bool enabled)
{
    setGPUEnabled(enabled);
}

bool LensGPURenderer::isEnabled()
{
    return isGPUEnabled();
}

bool LensGPURenderer::render(const LensModelParams& job)
{
    if (!job.source || !job.destination)
        return false;
    GPURenderer renderer;
    if (!acquireGPUContext(renderer))
        return false;
    LensProgram& p = lensProgram();
    if (!p.tried) {
        p.tried = true;
        p.usable = setUp(*renderer.context(), p);
        if (!p.usable)
            ApplicationLog::log("Lens rendering runs on the CPU: the OpenGL context lacks what it needs");
    }
    bool rendered = false;
    if (p.usable && drawable(*job.source, renderer.maxTextureSize()) &&
        drawable(*job.destination, renderer.maxTextureSize()))
        rendered = draw(*renderer.context(), p.program, job);
    releaseGPUContext(renderer);
    return rendered;
}
