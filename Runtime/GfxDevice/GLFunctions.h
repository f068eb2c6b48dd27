/*
 * Declares two tables of GL function pointers, each generated from a macro list. A list calls its
 * argument X once per function, so one list can produce struct fields here and, for the
 * extensions, the loading code in LoadGLExtensionFunctions as well. Core entries are bound to the
 * linked functions when a table is constructed, while extension entries start null and are looked
 * up at run time. Device code calls through gGL and gGLExt, so replacing a field redirects all
 * callers that go through that table. The extension table has to be loaded with a context current
 * before its entries are of use.
 */
#pragma once
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

// Every GL entry point the devices and their set-ups call, by name; the fixed-function
// ones come from the ES 1.1 library and are called on ES 1.1 contexts only. The device code
// calls through the one table so that tests can count calls per entry point and
// answer driver queries with given values.
#define CORVID_GL_FUNCTIONS(X) \
    X(ActiveTexture, glActiveTexture) \
    X(AttachShader, glAttachShader) \
    X(BindAttribLocation, glBindAttribLocation) \
    X(BindBuffer, glBindBuffer) \
    X(BindFramebuffer, glBindFramebuffer) \
    X(BindRenderbuffer, glBindRenderbuffer) \
    X(BindTexture, glBindTexture) \
    X(BlendEquationSeparate, glBlendEquationSeparate) \
    X(BlendFunc, glBlendFunc) \
    X(BlendFuncSeparate, glBlendFuncSeparate) \
    X(BufferData, glBufferData) \
    X(BufferSubData, glBufferSubData) \
    X(CheckFramebufferStatus, glCheckFramebufferStatus) \
    X(Clear, glClear) \
    X(ClearColor, glClearColor) \
    X(ClearDepthf, glClearDepthf) \
    X(ClearStencil, glClearStencil) \
    X(ColorMask, glColorMask) \
    X(CompileShader, glCompileShader) \
    X(CompressedTexImage2D, glCompressedTexImage2D) \
    X(CopyTexSubImage2D, glCopyTexSubImage2D) \
    X(CreateProgram, glCreateProgram) \
    X(CreateShader, glCreateShader) \
    X(CullFace, glCullFace) \
    X(DeleteBuffers, glDeleteBuffers) \
    X(DeleteFramebuffers, glDeleteFramebuffers) \
    X(DeleteProgram, glDeleteProgram) \
    X(DeleteRenderbuffers, glDeleteRenderbuffers) \
    X(DeleteShader, glDeleteShader) \
    X(DeleteTextures, glDeleteTextures) \
    X(DepthFunc, glDepthFunc) \
    X(DepthMask, glDepthMask) \
    X(Disable, glDisable) \
    X(DisableVertexAttribArray, glDisableVertexAttribArray) \
    X(DrawArrays, glDrawArrays) \
    X(DrawElements, glDrawElements) \
    X(Enable, glEnable) \
    X(EnableVertexAttribArray, glEnableVertexAttribArray) \
    X(Finish, glFinish) \
    X(Flush, glFlush) \
    X(FramebufferRenderbuffer, glFramebufferRenderbuffer) \
    X(FramebufferTexture2D, glFramebufferTexture2D) \
    X(FrontFace, glFrontFace) \
    X(GenBuffers, glGenBuffers) \
    X(GenFramebuffers, glGenFramebuffers) \
    X(GenRenderbuffers, glGenRenderbuffers) \
    X(GenTextures, glGenTextures) \
    X(GenerateMipmap, glGenerateMipmap) \
    X(GetAttribLocation, glGetAttribLocation) \
    X(GetError, glGetError) \
    X(GetFloatv, glGetFloatv) \
    X(GetFramebufferAttachmentParameteriv, glGetFramebufferAttachmentParameteriv) \
    X(GetIntegerv, glGetIntegerv) \
    X(GetProgramInfoLog, glGetProgramInfoLog) \
    X(GetProgramiv, glGetProgramiv) \
    X(GetRenderbufferParameteriv, glGetRenderbufferParameteriv) \
    X(GetShaderInfoLog, glGetShaderInfoLog) \
    X(GetShaderiv, glGetShaderiv) \
    X(GetShaderSource, glGetShaderSource) \
    X(GetString, glGetString) \
    X(GetUniformLocation, glGetUniformLocation) \
    X(GetActiveAttrib, glGetActiveAttrib) \
    X(GetActiveUniform, glGetActiveUniform) \
    X(IsEnabled, glIsEnabled) \
    X(LinkProgram, glLinkProgram) \
    X(PixelStorei, glPixelStorei) \
    X(PolygonOffset, glPolygonOffset) \
    X(ReadPixels, glReadPixels) \
    X(RenderbufferStorage, glRenderbufferStorage) \
    X(Scissor, glScissor) \
    X(ShaderSource, glShaderSource) \
    X(StencilFunc, glStencilFunc) \
    X(StencilFuncSeparate, glStencilFuncSeparate) \
    X(StencilMask, glStencilMask) \
    X(StencilOp, glStencilOp) \
    X(StencilOpSeparate, glStencilOpSeparate) \
    X(TexImage2D, glTexImage2D) \
    X(TexParameterf, glTexParameterf) \
    X(TexParameteri, glTexParameteri) \
    X(TexSubImage2D, glTexSubImage2D) \
    X(Uniform1fv, glUniform1fv) \
    X(Uniform1i, glUniform1i) \
    X(Uniform2fv, glUniform2fv) \
    X(Uniform3fv, glUniform3fv) \
    X(Uniform4fv, glUniform4fv) \
    X(UniformMatrix3fv, glUniformMatrix3fv) \
    X(UniformMatrix4fv, glUniformMatrix4fv) \
    X(UseProgram, glUseProgram) \
    X(VertexAttribPointer, glVertexAttribPointer) \
    X(Viewport, glViewport) \
    X(AlphaFunc, glAlphaFunc) \
    X(ClientActiveTexture, glClientActiveTexture) \
    X(Color4f, glColor4f) \
    X(ColorPointer, glColorPointer) \
    X(DisableClientState, glDisableClientState) \
    X(EnableClientState, glEnableClientState) \
    X(Fogf, glFogf) \
    X(Fogfv, glFogfv) \
    X(Fogx, glFogx) \
    X(GetTexEnviv, glGetTexEnviv) \
    X(Hint, glHint) \
    X(LightModelf, glLightModelf) \
    X(LightModelfv, glLightModelfv) \
    X(Lightf, glLightf) \
    X(Lightfv, glLightfv) \
    X(LoadIdentity, glLoadIdentity) \
    X(LoadMatrixf, glLoadMatrixf) \
    X(Materialf, glMaterialf) \
    X(Materialfv, glMaterialfv) \
    X(MatrixMode, glMatrixMode) \
    X(NormalPointer, glNormalPointer) \
    X(TexCoordPointer, glTexCoordPointer) \
    X(TexEnvf, glTexEnvf) \
    X(TexEnvfv, glTexEnvfv) \
    X(TexEnvi, glTexEnvi) \
    X(VertexPointer, glVertexPointer)

// One pointer per line of CORVID_GL_FUNCTIONS. Since the defaults are the linked functions, gGL
// needs no load step, and a newly constructed table holds the originals, which is a simple way to
// undo replacements. The fixed-function entries are non-null on an ES 2.0 context too, so a null
// test does not tell whether a call is allowed there; the caller has to know the context's API.
struct GLFunctionTable
{
// X(Clear, glClear) becomes a field named Clear, of the type of &::glClear and initialised with
// that address. Taking the type from the GL header's declaration keeps signature and calling
// convention in step with it, and the leading :: selects the global function rather than a member.
#define CORVID_GL_TABLE_ENTRY(name, glName) decltype(&::glName) name = &::glName;
    // To add an entry point, extend the list; the field follows from it. The helper macro is
    // undefined right afterwards so that it does not leak into files that include this header.
    CORVID_GL_FUNCTIONS(CORVID_GL_TABLE_ENTRY)
#undef CORVID_GL_TABLE_ENTRY
};

// The table the devices call; tests may replace entries and put the originals back.
extern GLFunctionTable gGL;

// Extension entry points, asked of the context by name; null until loaded or when the
// context lacks them.
#define CORVID_GL_EXTENSION_FUNCTIONS(X) \
    X(BindVertexArrayOES, PFNGLBINDVERTEXARRAYOESPROC) \
    X(DeleteVertexArraysOES, PFNGLDELETEVERTEXARRAYSOESPROC) \
    X(GenVertexArraysOES, PFNGLGENVERTEXARRAYSOESPROC) \
    X(MapBufferOES, PFNGLMAPBUFFEROESPROC) \
    X(UnmapBufferOES, PFNGLUNMAPBUFFEROESPROC) \
    X(BindFramebufferOES, PFNGLBINDFRAMEBUFFEROESPROC) \
    X(BindRenderbufferOES, PFNGLBINDRENDERBUFFEROESPROC) \
    X(CheckFramebufferStatusOES, PFNGLCHECKFRAMEBUFFERSTATUSOESPROC) \
    X(DeleteFramebuffersOES, PFNGLDELETEFRAMEBUFFERSOESPROC) \
    X(DeleteRenderbuffersOES, PFNGLDELETERENDERBUFFERSOESPROC) \
    X(FramebufferRenderbufferOES, PFNGLFRAMEBUFFERRENDERBUFFEROESPROC) \
    X(FramebufferTexture2DOES, PFNGLFRAMEBUFFERTEXTURE2DOESPROC) \
    X(GenFramebuffersOES, PFNGLGENFRAMEBUFFERSOESPROC) \
    X(GenRenderbuffersOES, PFNGLGENRENDERBUFFERSOESPROC) \
    X(GenerateMipmapOES, PFNGLGENERATEMIPMAPOESPROC) \
    X(GetFramebufferAttachmentParameterivOES, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVOESPROC) \
    X(GetRenderbufferParameterivOES, PFNGLGETRENDERBUFFERPARAMETERIVOESPROC) \
    X(RenderbufferStorageOES, PFNGLRENDERBUFFERSTORAGEOESPROC)

// One pointer per line of CORVID_GL_EXTENSION_FUNCTIONS. Test an entry for null before calling it,
// as a context may lack the extension. An entry that was not found stays null and is asked for
// again at the next load, while a non-null one, such as a test's replacement, is kept.
struct GLExtensionFunctionTable
{
// X(MapBufferOES, PFNGLMAPBUFFEROESPROC) becomes a null pointer field named MapBufferOES. The
// loader builds the string "glMapBufferOES" from the same name, so a list name must be the exact
// entry point without its "gl" prefix; a misspelt one still compiles, as the type is given
// separately.
#define CORVID_GL_EXTENSION_ENTRY(name, type) type name = nullptr;
    CORVID_GL_EXTENSION_FUNCTIONS(CORVID_GL_EXTENSION_ENTRY)
#undef CORVID_GL_EXTENSION_ENTRY
};

extern GLExtensionFunctionTable gGLExt;
// Fills the entries of gGLExt still null from the current context (the driver's
// entry points do not change between its contexts).
void LoadGLExtensionFunctions();
