/*
 * Builds an offscreen ES 2.0 target once per suite and a new device for each test, and provides
 * helpers that draw simple shapes and read pixels back. The context, framebuffer and flat-colour
 * program live in statics shared by the suite's tests. SetUp binds the target and clears cached
 * caps before it creates the device; TearDown destroys the device while the context still exists,
 * then resets the GL state. ReplaceContext runs the suite's teardown and setup in mid-test while
 * the device lives on.
 */
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include <string>
#include <GLES2/gl2ext.h>
#include "Platform/PlatformGLContext.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// Static because gtest's suite-level functions are static; null means there is no context, which
// SetUp tests for.
PlatformGLContext* GLES20DeviceFixture::s_Context = nullptr;
GLuint GLES20DeviceFixture::s_Framebuffer = 0;
GLuint GLES20DeviceFixture::s_ColorBuffer = 0;
GLuint GLES20DeviceFixture::s_DepthBuffer = 0;
GLuint GLES20DeviceFixture::s_Program = 0;

namespace
{
const char* const kVertexShader =
    "attribute vec3 position;\n"
    "uniform mat4 mvp;\n"
    "void main() { gl_Position = mvp * vec4(position, 1.0); }\n";
const char* const kFragmentShader =
    "precision mediump float;\n"
    "uniform vec4 color;\n"
    "void main() { gl_FragColor = color; }\n";

// A failed compile is reported with the shader's text, but the name is still returned and the
// caller carries on.
GLuint CompileShader(GLenum kind, const char* text)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    EXPECT_TRUE(compiled) << text;
    return shader;
}
}

void GLES20DeviceFixture::SetUpTestSuite()
{
    std::string error;
    PlatformGLContext::SetHighestAPI(2);
    s_Context = PlatformGLContext::Create(2, error);
    // A fatal failure leaves only this function; the assertion in SetUp then stops the tests that
    // would need the context.
    ASSERT_NE(s_Context, nullptr) << error;
    ASSERT_TRUE(s_Context->MakeCurrent());
    glGenFramebuffers(1, &s_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
    glGenRenderbuffers(1, &s_ColorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s_ColorBuffer);
    // Core ES 2.0 offers only 16-bit colour renderbuffers; 8 bits per channel let tests compare
    // exact byte values.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_ColorBuffer);
    glGenRenderbuffers(1, &s_DepthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s_DepthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s_DepthBuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    s_Program = glCreateProgram();
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(s_Program, vertex);
    glAttachShader(s_Program, fragment);
    // Attribute locations take effect at link time, so this must precede glLinkProgram; the draw
    // helpers feed positions through attribute 0.
    glBindAttribLocation(s_Program, 0, "position");
    glLinkProgram(s_Program);
    // Attached shaders are only marked for deletion and go away with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

void GLES20DeviceFixture::TearDownTestSuite()
{
    // The GL names are deleted while their context is current; only then is it detached and
    // destroyed.
    glDeleteProgram(s_Program);
    glDeleteRenderbuffers(1, &s_ColorBuffer);
    glDeleteRenderbuffers(1, &s_DepthBuffer);
    glDeleteFramebuffers(1, &s_Framebuffer);
    PlatformGLContext::SetCurrent(nullptr);
    delete s_Context;
    s_Context = nullptr;
}

void GLES20DeviceFixture::ReplaceContext()
{
    // m_Device is left alone and keeps names from the destroyed context.
    TearDownTestSuite();
    SetUpTestSuite();
    glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
    // The viewport belongs to the context, so the new one needs it set again.
    glViewport(0, 0, kSize, kSize);
}

void GLES20DeviceFixture::SetUp()
{
    ASSERT_NE(s_Context, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
    glViewport(0, 0, kSize, kSize);
    // Cleared before the device is created, so caps overridden or edited by an earlier test do not
    // reach it.
    ResetGraphicsCaps();
    ResetGLExtensionCache();
    // The fixture owns the device; the cast gives tests access to the GLES 2.0 class.
    m_Device.reset(static_cast<GfxDeviceGLES20*>(CreateGLES20Device()));
}

void GLES20DeviceFixture::TearDown()
{
    // The device goes first, while the context and the caps it was created with are still in
    // place.
    m_Device.reset();
    ResetGraphicsCaps();
    ResetGLExtensionCache();
    // The next test starts from GL's defaults, not from what this one left.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFrontFace(GL_CCW);
    glUseProgram(0);
}

std::array<uint8_t, 4> GLES20DeviceFixture::ReadPixel(int x, int y)
{
    std::array<uint8_t, 4> pixel = {};
    // ASSERT needs a void function, so a failed read is only recorded and the zeroed pixel is
    // returned.
    EXPECT_TRUE(m_Device->ReadbackPixels(x, y, 1, 1, pixel.data()));
    return pixel;
}

std::vector<uint8_t> GLES20DeviceFixture::ReadTarget()
{
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    EXPECT_TRUE(m_Device->ReadbackPixels(0, 0, kSize, kSize, pixels.data()));
    return pixels;
}

int GLES20DeviceFixture::CountLitPixels(const std::vector<uint8_t>& rgba)
{
    int lit = 0;
    // Alpha is ignored: (0, 0, 0, 255) is not lit, (0, 1, 0, 0) is. The bound also skips an
    // incomplete last pixel.
    for (size_t p = 0; p + 3 < rgba.size(); p += 4)
        lit += (rgba[p] | rgba[p + 1] | rgba[p + 2]) != 0 ? 1 : 0;
    return lit;
}

void GLES20DeviceFixture::DrawTriangle(const float positions[9], const float color[4])
{
    // The matrices come from the device but the draw is raw GL, so the blend, depth and cull state
    // the device last sent decides what appears.
    Matrix4x4f worldView;
    m_Device->GetWorldViewMatrix(worldView);
    Matrix4x4f mvp;
    MultiplyMatrices4x4(m_Device->GetProjectionMatrix().m_Data, worldView.m_Data, mvp.m_Data);
    glUseProgram(s_Program);
    glUniformMatrix4fv(glGetUniformLocation(s_Program, "mvp"), 1, GL_FALSE, mvp.m_Data);
    glUniform4fv(glGetUniformLocation(s_Program, "color"), 1, color);
    // With a buffer bound, GL would take the positions pointer as an offset into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(0);
    glUseProgram(0);
}

void GLES20DeviceFixture::DrawClipSpaceTriangle()
{
    // Four components per corner. The long edge from (3, -1) to (-1, 3) passes through (1, 1), so
    // the whole target is covered. The winding is counter-clockwise, which matters when culling is
    // on.
    static const float kPositions[12] = {-1, -1, 0.5F, 1, 3, -1, 0.5F, 1, -1, 3, 0.5F, 1};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, kPositions);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(0);
}

void GLES20DeviceFixture::DrawImmediateQuad(float r, float g, float b, float a)
{
    m_Device->ImmediateBegin(kPrimitiveQuads);
    // Colour and texture coordinates are set before the corners because immediate mode gives a
    // vertex the values current when it is issued.
    m_Device->ImmediateColor(r, g, b, a);
    m_Device->ImmediateTexCoordAll(0, 0, 0);
    m_Device->ImmediateVertex(-1, -1, 0);
    m_Device->ImmediateVertex(-1, 1, 0);
    m_Device->ImmediateVertex(1, 1, 0);
    m_Device->ImmediateVertex(1, -1, 0);
    m_Device->ImmediateEnd();
}
