// The OpenGL entry points the GL back end uses, loaded from the current context through
// SDL. Only files of platform/gpu/gl include this header (and with it the GL headers).
#pragma once

#include <GL/glcorearb.h>

#include <string>

namespace gpu::gl {

// X(pointer type, name without the "gl" prefix)
#define GPU_GL_FUNCTIONS(X)                                                              \
  X(PFNGLGETSTRINGPROC, GetString)                                                       \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                                     \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                   \
  X(PFNGLGETERRORPROC, GetError)                                                         \
  X(PFNGLENABLEPROC, Enable)                                                             \
  X(PFNGLDISABLEPROC, Disable)                                                           \
  X(PFNGLVIEWPORTPROC, Viewport)                                                         \
  X(PFNGLSCISSORPROC, Scissor)                                                           \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                                                     \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                                     \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                     \
  X(PFNGLCLEARPROC, Clear)                                                               \
  X(PFNGLCOLORMASKPROC, ColorMask)                                                       \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                                       \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                       \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                                       \
  X(PFNGLCULLFACEPROC, CullFace)                                                         \
  X(PFNGLFRONTFACEPROC, FrontFace)                                                       \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                               \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                                   \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                                           \
  X(PFNGLFINISHPROC, Finish)                                                             \
  X(PFNGLFLUSHPROC, Flush)                                                               \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                                   \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                             \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                                   \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                               \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                     \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                               \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                                 \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)                           \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                               \
  X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)                                             \
  X(PFNGLGETTEXIMAGEPROC, GetTexImage)                                                   \
  X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, GetCompressedTexImage)                               \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                   \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                                     \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                                     \
  X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                                     \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                                     \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                               \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                                     \
  X(PFNGLBUFFERDATAPROC, BufferData)                                                     \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                               \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                           \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                     \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                           \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                   \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                           \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                         \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                             \
  X(PFNGLCREATESHADERPROC, CreateShader)                                                 \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                 \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                               \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                   \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                         \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                                 \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                               \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                                 \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                     \
  X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation)                                 \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                   \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                 \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                       \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                               \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                                     \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                     \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                                       \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                                       \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                                       \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                     \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                         \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                           \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                     \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                           \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                 \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                           \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                             \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                           \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                         \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                   \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                         \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)             \
  X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, GetRenderbufferParameteriv)                     \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                                   \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                             \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                                   \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                       \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                       \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                     \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)

// The table of entry points, one pointer per function, each null until loaded. Because every
// member has a default, a fresh Api is entirely empty, which HasExtension relies on when it tests
// its two pointers before calling them. The struct holds plain pointers and owns nothing, so
// LoadApi can build one locally and copy it whole. The pointers come from the context that was
// current at loading; on some platforms another context may need different ones, so LoadApi has to
// run again after the context is replaced.
struct Api {
// Turns one row of the list into one member: X(PFNGLENABLEPROC, Enable) becomes "PFNGLENABLEPROC
// Enable = nullptr;", called as fn.Enable(...). LoadApi gives the same row another meaning and
// asks SDL for "glEnable", so the name in a row must match the OpenGL function in spelling and
// case, without the prefix. A misspelt name compiles here but is looked up under the wrong name.
// The macro ends with its own semicolon, which is why the rows need no separator between them, and
// it is undefined right after use so that it does not reach the files including this header.
#define GPU_GL_MEMBER(type, name) type name = nullptr;
  // Members and loading both expand the one list, so neither can have a function that the other
  // lacks. A function is added by a single row, and that row also makes it required: LoadApi
  // returns false when its pointer comes back null. The order of the rows sets the order of the
  // members and of loading, and so decides which name is reported when several are absent. An
  // optional function does not belong in the list; it needs a member of its own and its own line
  // in LoadApi, as ClipControl has, and stays null without failing the load.
  GPU_GL_FUNCTIONS(GPU_GL_MEMBER)
#undef GPU_GL_MEMBER
  // From OpenGL 4.5 or ARB_clip_control; checked separately from the 3.3 set above.
  PFNGLCLIPCONTROLPROC ClipControl = nullptr;
};

// The one table (one context, main thread only).
extern Api fn;

// Fills `fn` from the current context. False, with the first missing name in `missing`,
// when an entry point of the 3.3 set is absent.
bool LoadApi(std::string* missing);

// True when the current context lists the extension.
bool HasExtension(const char* name);

}  // namespace gpu::gl
