/*
 * Provides the WGL calls on top of EGL, with contexts that draw into off-screen framebuffer
 * objects. A DC gets a pixel format first, then wglCreateContext makes a context of that format,
 * wglMakeCurrent sizes its framebuffers to the DC, and SwapBuffers reads the frame back, turns it
 * upright and hands it to the device-context binding. One shared layer holds the display, the
 * formats and the live contexts, while what is current is kept per thread. A context is claimed by
 * at most one thread at a time.
 */
#include "Platform/OpenGL/Wgl.h"

#include "Platform/OpenGL/GdiDeviceContexts.h"
#include "Platform/OpenGL/WglTesting.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Velmo::Win32
{

// Framebuffer names and `frame` are touched only by the thread that has the context current;
// `thread` is read by others too and changes under the layer's lock.
struct HGLRC__
{
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE; // 1x1 pbuffer: the frame itself lives in framebuffer objects
    int format = 0;
    int samples = 0;
    // Framebuffer the frame is read from, and the multisampled one drawn into (0 without).
    GLuint resolveFramebuffer = 0;
    GLuint resolveColor = 0;
    GLuint resolveDepth = 0;
    GLuint sampleFramebuffer = 0;
    GLuint sampleColor = 0;
    GLuint sampleDepth = 0;
    int width = 0;
    int height = 0;
    bool viewportSet = false;
    std::thread::id thread; // default id while current nowhere
    std::vector<uint32_t> frame;
};

namespace
{

struct SPixelFormat
{
    int samples;
};
// 1-based indexes; the first is the plain double-buffered format ChoosePixelFormat gives.
constexpr SPixelFormat kFormats[] = {{0}, {2}, {4}};
constexpr int kFormatCount = int(sizeof(kFormats) / sizeof(kFormats[0]));
constexpr int kColorBits = 32;
constexpr int kAlphaBits = 8;
constexpr int kDepthBits = 24;
constexpr int kStencilBits = 8;
// Beyond this a frame is refused rather than allocated.
constexpr int kMaxFrameSide = 16384;

const char* const kWglExtensions = "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample";

// `display`, `config` and `unavailable` are written once, inside call_once, and read without the
// lock afterwards; `binding`, `formats` and `contexts` can change later and need it.
struct SLayer
{
    std::mutex lock;
    IGLDeviceContexts* binding = &CGdiDeviceContexts::Get();
    // Keyed by the owner's address. An entry stays until ForgetPixelFormat, and until then a new
    // object at that address would inherit the format.
    std::map<const void*, int> formats;
    std::set<HGLRC> contexts;

    std::once_flag opened;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    std::string unavailable;
};

SLayer& Layer()
{
    static SLayer* layer = new SLayer; // contexts may be deleted by static destructors
    return *layer;
}

struct SCurrent
{
    HGLRC context = nullptr;
    HDC dc = nullptr;
};
thread_local SCurrent current;

std::atomic<bool> simulatedUnavailable{false};
const char* const kSimulatedReason = "OpenGL is unavailable: no EGL display (simulated)";

// Tries Mesa's surfaceless platform first, which needs no window system, then the default display.
// One that initialises but cannot bind desktop OpenGL is terminated again, and `why` is filled on
// each failure.
EGLDisplay OpenDisplay(std::string& why)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    if (getPlatformDisplay != nullptr)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY)
    {
        why = "no EGL display";
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor))
    {
        why = "the EGL display could not be initialised";
        return EGL_NO_DISPLAY;
    }
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        why = "the EGL display offers no desktop OpenGL";
        eglTerminate(display);
        return EGL_NO_DISPLAY;
    }
    return display;
}

// The first caller opens the display while others wait. Failure is remembered as well as success,
// so it is not tried again. `display` is stored only once a configuration is found, which lets
// OpenLayer test that field alone.
void OpenOnce(SLayer& layer)
{
    std::call_once(layer.opened, [&layer] {
        std::string why;
        EGLDisplay display = OpenDisplay(why);
        if (display != EGL_NO_DISPLAY)
        {
            // Depth, stencil and samples are not requested, since they come from renderbuffers;
            // the pbuffer bit is needed for the small surface each context is bound with.
            const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                         EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
            EGLint count = 0;
            if (eglChooseConfig(display, attributes, &layer.config, 1, &count) && count > 0)
            {
                layer.display = display;
                return;
            }
            why = "the EGL display has no OpenGL configuration";
            eglTerminate(display);
        }
        layer.unavailable = "OpenGL is unavailable: " + why;
    });
}

// The layer with its display open, or null when OpenGL is unavailable.
SLayer* OpenLayer()
{
    if (simulatedUnavailable.load())
        return nullptr;
    SLayer& layer = Layer();
    OpenOnce(layer);
    return layer.display != EGL_NO_DISPLAY ? &layer : nullptr;
}

// Looks the pointer up without dereferencing it, so a deleted handle is refused rather than read.
// The caller holds the lock.
bool IsLive(SLayer& layer, HGLRC context)
{
    return context != nullptr && layer.contexts.count(context) != 0;
}

// The context must be current, as the names belong to it. GL ignores names of 0, so one without
// multisampling passes through too; the zeroes left behind make PrepareFrame build anew.
void DeleteFramebuffers(HGLRC context)
{
    const GLuint framebuffers[] = {context->resolveFramebuffer, context->sampleFramebuffer};
    const GLuint renderbuffers[] = {context->resolveColor, context->resolveDepth, context->sampleColor,
                                    context->sampleDepth};
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(4, renderbuffers);
    context->resolveFramebuffer = context->resolveColor = context->resolveDepth = 0;
    context->sampleFramebuffer = context->sampleColor = context->sampleDepth = 0;
}

// Leaves the new framebuffer bound. With 0 samples the multisample call gives plain storage, so
// one routine serves both framebuffers. On failure the names stay in the caller's variables for it
// to delete.
bool MakeFramebuffer(int samples, int width, int height, GLuint& framebuffer, GLuint& color, GLuint& depth)
{
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &color);
    glGenRenderbuffers(1, &depth);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Sizes the context's frame to the DC (context current); the drawing framebuffer stays bound.
bool PrepareFrame(HGLRC context, int width, int height)
{
    // Rebuilds for a new size or when no framebuffer exists; binding again at the same size keeps
    // what was drawn.
    if (context->resolveFramebuffer == 0 || context->width != width || context->height != height)
    {
        DeleteFramebuffers(context);
        bool made = MakeFramebuffer(0, width, height, context->resolveFramebuffer, context->resolveColor,
                                    context->resolveDepth);
        if (made && context->samples > 0 &&
            !MakeFramebuffer(context->samples, width, height, context->sampleFramebuffer, context->sampleColor,
                             context->sampleDepth))
        {
            // The driver refused that many samples: draw without.
            const GLuint framebuffer = context->sampleFramebuffer;
            const GLuint renderbuffers[] = {context->sampleColor, context->sampleDepth};
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteRenderbuffers(2, renderbuffers);
            context->sampleFramebuffer = context->sampleColor = context->sampleDepth = 0;
            // Storing 0 also keeps later resizes from asking again; `format` is unchanged, so the
            // context still matches its DC.
            context->samples = 0;
        }
        if (!made)
        {
            DeleteFramebuffers(context);
            return false;
        }
        context->width = width;
        context->height = height;
    }
    glBindFramebuffer(GL_FRAMEBUFFER,
                      context->sampleFramebuffer != 0 ? context->sampleFramebuffer : context->resolveFramebuffer);
    return true;
}

// Takes the lock itself, so callers must not hold it: std::mutex is not recursive.
void MarkFree(SLayer& layer, HGLRC context)
{
    std::lock_guard<std::mutex> guard(layer.lock);
    context->thread = std::thread::id();
}

// Gives up the thread's context: EGL lets go of it first, then the claim is dropped, so a thread
// that finds it free can bind it.
void ReleaseCurrent(SLayer& layer)
{
    HGLRC released = current.context;
    if (released != nullptr)
        glFlush();
    eglMakeCurrent(layer.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current = SCurrent{};
    if (released != nullptr)
        MarkFree(layer, released);
}

// Callers hold the lock. The result 0 means no format, which is why real indexes start at 1.
int FormatOf(SLayer& layer, HDC dc)
{
    if (layer.binding == nullptr || dc == nullptr)
        return 0;
    const auto found = layer.formats.find(layer.binding->GetOwner(dc));
    return found != layer.formats.end() ? found->second : 0;
}

// Walks the attribute list, pairs of name and value ended by 0. Asking for more bits than the
// layer has empties the result, yet the call still returns TRUE with `count` 0.
BOOL ChoosePixelFormatARB(HDC dc, const int* intAttributes, const float*, UINT maxFormats, int* formats, UINT* count)
{
    if (formats == nullptr || count == nullptr || OpenLayer() == nullptr)
        return FALSE;
    int minSamples = 0;
    bool wantsSamples = false;
    bool fits = true;
    for (const int* a = intAttributes; a != nullptr && a[0] != 0; a += 2)
    {
        const int value = a[1];
        switch (a[0])
        {
        case WGL_DRAW_TO_WINDOW_ARB:
        case WGL_SUPPORT_OPENGL_ARB:
        case WGL_DOUBLE_BUFFER_ARB:
        case WGL_ACCELERATION_ARB:
            break;
        case WGL_PIXEL_TYPE_ARB:
            fits = fits && value == WGL_TYPE_RGBA_ARB;
            break;
        case WGL_COLOR_BITS_ARB:
            fits = fits && value <= kColorBits;
            break;
        case WGL_ALPHA_BITS_ARB:
            fits = fits && value <= kAlphaBits;
            break;
        case WGL_DEPTH_BITS_ARB:
            fits = fits && value <= kDepthBits;
            break;
        case WGL_STENCIL_BITS_ARB:
            fits = fits && value <= kStencilBits;
            break;
        case WGL_SAMPLE_BUFFERS_ARB:
            wantsSamples = value != 0;
            break;
        case WGL_SAMPLES_ARB:
            minSamples = value;
            break;
        default:
            return FALSE; // an attribute this layer does not know
        }
    }
    UINT found = 0;
    // Having sample buffers must match exactly, while the sample count is a minimum: buffers 1
    // with samples 2 gives indexes 2 and 3, samples 4 gives only 3, and no sample attributes give
    // only 1. `maxFormats` cuts the list short.
    for (int i = 0; fits && i < kFormatCount && found < maxFormats; ++i)
        if ((kFormats[i].samples > 0) == wantsSamples && kFormats[i].samples >= minSamples)
            formats[found++] = i + 1;
    *count = found;
    return TRUE;
}

const char* GetExtensionsStringARB(HDC)
{
    return kWglExtensions;
}

} // namespace

// Null goes back to the GDI binding. The layer keeps the pointer without owning it, so an
// installed binding must stay alive until replaced.
void SetGLDeviceContexts(IGLDeviceContexts* binding)
{
    SLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.lock);
    layer.binding = binding != nullptr ? binding : &CGdiDeviceContexts::Get();
}

void ForgetPixelFormat(const void* owner)
{
    SLayer& layer = Layer();
    std::lock_guard<std::mutex> guard(layer.lock);
    layer.formats.erase(owner);
}

bool IsOpenGLAvailable()
{
    return OpenLayer() != nullptr;
}

const char* GetOpenGLUnavailableReason()
{
    if (simulatedUnavailable.load())
        return kSimulatedReason;
    SLayer& layer = Layer();
    OpenOnce(layer);
    return layer.unavailable.c_str();
}

// Only the pixel type and the OpenGL flag are examined; multisampled formats are reported by
// ChoosePixelFormatARB alone.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor)
{
    if (dc == nullptr || descriptor == nullptr || OpenLayer() == nullptr)
        return 0;
    if (descriptor->iPixelType != PFD_TYPE_RGBA || (descriptor->dwFlags & PFD_SUPPORT_OPENGL) == 0)
        return 0;
    return 1;
}

// The size is fetched only to reject a DC the binding does not know. A repeated call replaces the
// owner's format.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*)
{
    SLayer* layer = OpenLayer();
    if (layer == nullptr || dc == nullptr || format < 1 || format > kFormatCount)
        return FALSE;
    std::lock_guard<std::mutex> guard(layer->lock);
    if (layer->binding == nullptr)
        return FALSE;
    int width = 0;
    int height = 0;
    if (!layer->binding->GetSize(dc, width, height))
        return FALSE;
    layer->formats[layer->binding->GetOwner(dc)] = format;
    return TRUE;
}

int GetPixelFormat(HDC dc)
{
    SLayer* layer = OpenLayer();
    if (layer == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(layer->lock);
    return FormatOf(*layer, dc);
}

// EGL objects are made outside the lock, and the handle becomes usable once it is in `contexts`.
// Framebuffers have to wait for wglMakeCurrent, because creating them needs a current context.
HGLRC wglCreateContext(HDC dc)
{
    SLayer* layer = OpenLayer();
    if (layer == nullptr)
        return nullptr;
    int format = 0;
    {
        std::lock_guard<std::mutex> guard(layer->lock);
        format = FormatOf(*layer, dc);
    }
    if (format == 0)
        return nullptr;
    // The compatibility profile keeps fixed-function GL available beside the newer calls.
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(layer->display, layer->config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(layer->display, layer->config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE)
    {
        eglDestroyContext(layer->display, context);
        return nullptr;
    }
    auto* result = new HGLRC__;
    result->context = context;
    result->surface = surface;
    result->format = format;
    result->samples = kFormats[format - 1].samples;
    std::lock_guard<std::mutex> guard(layer->lock);
    layer->contexts.insert(result);
    return result;
}

BOOL wglDeleteContext(HGLRC context)
{
    SLayer* layer = OpenLayer();
    if (layer == nullptr)
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(layer->lock);
        if (!IsLive(*layer, context))
            return FALSE;
        if (context->thread != std::thread::id() && context->thread != std::this_thread::get_id())
            return FALSE; // current on another thread
        // Leaves the set first, so no other thread can claim it while it is torn down. The lock
        // ends with this block because ReleaseCurrent takes it again.
        layer->contexts.erase(context);
    }
    if (current.context == context)
        ReleaseCurrent(*layer);
    // Destroying the EGL context frees its framebuffers.
    eglDestroySurface(layer->display, context->surface);
    eglDestroyContext(layer->display, context->context);
    delete context;
    return TRUE;
}

// Claims the context for this thread under the lock, then binds and sizes it without the lock. The
// DC's format must equal the context's own. After a resize, calling this again is what fits the
// frame to the new size.
BOOL wglMakeCurrent(HDC dc, HGLRC context)
{
    SLayer* layer = OpenLayer();
    if (layer == nullptr)
        return FALSE;
    if (context == nullptr)
    {
        ReleaseCurrent(*layer);
        return TRUE;
    }
    int width = 0;
    int height = 0;
    bool claimed = false;
    {
        std::lock_guard<std::mutex> guard(layer->lock);
        const bool usable = IsLive(*layer, context) && layer->binding != nullptr && dc != nullptr &&
                            layer->binding->GetSize(dc, width, height) && FormatOf(*layer, dc) == context->format &&
                            (context->thread == std::thread::id() || context->thread == std::this_thread::get_id());
        if (usable && width <= kMaxFrameSide && height <= kMaxFrameSide)
        {
            context->thread = std::this_thread::get_id();
            claimed = true;
        }
    }
    // As in WGL, a failed binding leaves the thread without a current context.
    if (!claimed)
    {
        ReleaseCurrent(*layer);
        return FALSE;
    }
    HGLRC previous = current.context;
    // An empty window still gets a frame of one pixel.
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
    if (!eglMakeCurrent(layer->display, context->surface, context->surface, context->context) ||
        !PrepareFrame(context, width, height))
    {
        ReleaseCurrent(*layer);
        // If it was already current, ReleaseCurrent has dropped its claim; a second MarkFree could
        // wipe one that another thread has taken since.
        if (context != previous)
            MarkFree(*layer, context);
        return FALSE;
    }
    if (previous != nullptr && previous != context)
        MarkFree(*layer, previous);
    // GL takes its initial viewport from the surface, here the 1x1 pbuffer, so it has to be set by
    // hand. Later bindings leave the program's own viewport alone.
    if (!context->viewportSet)
    {
        // As on a window, the first binding sets the viewport to the whole frame.
        glViewport(0, 0, width, height);
        context->viewportSet = true;
    }
    current.context = context;
    current.dc = dc;
    return TRUE;
}

HGLRC wglGetCurrentContext()
{
    return current.context;
}

HDC wglGetCurrentDC()
{
    return current.dc;
}

// The two WGL extension functions are answered here and other names go to EGL; without a current
// context the result is null.
PROC wglGetProcAddress(const char* name)
{
    if (name == nullptr || current.context == nullptr)
        return nullptr;
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0)
        return reinterpret_cast<PROC>(&ChoosePixelFormatARB);
    if (std::strcmp(name, "wglGetExtensionsStringARB") == 0)
        return reinterpret_cast<PROC>(&GetExtensionsStringARB);
    return reinterpret_cast<PROC>(eglGetProcAddress(name));
}

// The frame has the size of the last wglMakeCurrent, not the DC's present size. Drawing can go on
// afterwards, as the drawing framebuffer is bound again.
BOOL SwapBuffers(HDC dc)
{
    SLayer* layer = OpenLayer();
    HGLRC context = current.context;
    if (layer == nullptr || context == nullptr || dc == nullptr || context->resolveFramebuffer == 0)
        return FALSE;
    const int width = context->width;
    const int height = context->height;
    if (context->sampleFramebuffer != 0)
    {
        // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved
        // into the plain one.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, context->sampleFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context->resolveFramebuffer);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, context->resolveFramebuffer);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // An alignment of 8 would pad odd rows: at width 3, 12 bytes become 16 and the read would run
    // past `frame`. The program's own value is put back after the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    context->frame.resize(size_t(width) * size_t(height));
    // This format and type pack a pixel as 0xAARRGGBB, so opaque red reads 0xFFFF0000.
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, context->frame.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER,
                      context->sampleFramebuffer != 0 ? context->sampleFramebuffer : context->resolveFramebuffer);

    // GL rows go bottom-up; a window shows its frame opaque, whatever alpha was drawn.
    std::vector<uint32_t>& frame = context->frame;
    // Swaps rows in place from both ends. With `<=` the middle row of an odd height meets itself
    // and also gets its alpha: at height 3, rows 0 and 2 swap, then row 1 is made opaque.
    for (int top = 0, bottom = height - 1; top <= bottom; ++top, --bottom)
    {
        uint32_t* a = &frame[size_t(top) * size_t(width)];
        uint32_t* b = &frame[size_t(bottom) * size_t(width)];
        for (int x = 0; x < width; ++x)
        {
            const uint32_t upper = a[x] | 0xFF000000u;
            a[x] = b[x] | 0xFF000000u;
            b[x] = upper;
        }
    }
    // Held while presenting, so SetGLDeviceContexts cannot replace the binding meanwhile; Present
    // must therefore not call back into functions that take this lock.
    std::lock_guard<std::mutex> guard(layer->lock);
    return layer->binding != nullptr && layer->binding->Present(dc, frame.data(), width, height) ? TRUE : FALSE;
}

namespace Testing
{
void SimulateOpenGLUnavailable(bool unavailable)
{
    simulatedUnavailable.store(unavailable);
}
} // namespace Testing

} // namespace Velmo::Win32
