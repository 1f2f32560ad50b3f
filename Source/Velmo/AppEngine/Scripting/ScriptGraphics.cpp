// "Ve::Graphics": scripts draw through a drawing surface and on bitmaps.
//
// Lifetime rules the binding enforces (scripts come with skins and must not crash the host):
// - A context over the current drawing surface lets go of it when the drawing call ends (or
//   its last handle goes): later use is the script exception "Dead object access". Patterns
//   it made are deleted then too, since a pattern must not outlive its surface.
// - The companion views (settings, path, source, mask, transform, font, patterns) live inside
//   their context and count on it, so a handle to a view keeps the context alive.
// - A bitmap a context draws into, or takes as source or mask, is held by the context until
//   it lets go of its surface; a borrowed surface gets a plain source and mask back first.
// - SaveState and RestoreState pair up per context: a restore without its save is ignored and
//   saves left open are restored when the context lets go, so a script cannot unbalance the
//   canvas's own state.
// Objects stay on the thread that made them; counts are plain.

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"

#include <angelscript.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"
#include "Velmo/AppEngine/Scripting/ScriptGraphicsFileRoots.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/AppEngine/Scripting/CurrentDrawSurface.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Graphics/Bitmap.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawFont.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPattern.h"
#include "Velmo/Graphics/DrawPatternFactory.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/GradientDrawPattern.h"
#include "Velmo/Graphics/ImageFiles.h"
#include "Velmo/Graphics/SharedBitmap.h"

namespace Velmo::AngelScriptEngine
{

namespace GraphicsBinding
{

using namespace AngelScript;
using Graphics::IDrawSurface;

// The exception text is shared by contexts, their views and patterns, so a script sees the same
// message whichever dead object it touched.
constexpr char kDeadObjectText[] = "Dead object access";
// Largest bitmap a script may create: 16384 pixels a side, 32 Mi pixels in all.
constexpr int kMaxBitmapSide = 16384;
// The limit is 33,554,432 pixels: 16384 x 2048 just fits, while 16384 x 2049 is refused although
// both sides are within the side limit. At 32 bits a pixel, the largest bitmap takes 128 MiB.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t(1) << 25;

// Marks the running script as failed. SetException does not unwind C++: the script stops only
// after the bound function has returned, so callers must still return null and skip their drawing.
void ThrowDead()
{
    // No script context is active when the host itself calls in, and then there is nobody to raise
    // the exception to.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(kDeadObjectText);
}

// Shared with scripts by memory layout: RegisterTypes publishes the offsets of the fields and
// flags the type as plain floats. A member of another type, a constructor or a destructor here
// would make those flags wrong.
struct SXYCoordinates
{
    double x;
    double y;
};

// Position and extent, not two corners: `size.x` is the width and `size.y` the height. It falls
// under the same layout rule as SXYCoordinates, since it is registered with the same flags.
struct SRectangle
{
    SXYCoordinates origin;
    SXYCoordinates size;
};

// A bitmap counted for scripts. Script handles hold counts, and so does every context that draws
// into the bitmap or has taken it as source or mask, so the pixels can outlive the script's last
// handle.
class BitmapWrapper
{
public:
    // Takes ownership of `bitmap`, which must not be null: the getters and Get use it unchecked.
    // The first count belongs to whoever receives the new wrapper, normally the script handle it
    // is returned as.
    explicit BitmapWrapper(Graphics::IBitmap* bitmap) : bitmap(bitmap) {}
    BitmapWrapper(const BitmapWrapper&) = delete;
    BitmapWrapper& operator=(const BitmapWrapper&) = delete;

    void AddRef() { ++refs; }
    // May destroy the object, so a caller must not touch it after giving up its count.
    void Release()
    {
        if (--refs == 0)
            delete this;
    }
    int GetWidth() const { return bitmap->GetSize().width; }
    int GetHeight() const { return bitmap->GetSize().height; }
    // The reference is good only while the caller holds a count on the wrapper.
    Graphics::IBitmap& Get() const { return *bitmap; }

private:
    // Private, so that Release is the only way to destroy a wrapper and none can be placed on the
    // stack.
    ~BitmapWrapper() { delete bitmap; }

    Graphics::IBitmap* bitmap;
    int refs = 1;
};

class DrawSurfaceWrapper;

// One view of a context's companion objects; counts on its context.
struct CContextView
{
    // A plain pointer without a count. The view is a member of the context it points to, so it
    // cannot outlive it; a counted pointer here would keep the context alive forever.
    DrawSurfaceWrapper* owner;
    // Tells the mask view from the source view, which share one script type. Selector and
    // SetBitmap read it; the other views leave it false.
    bool mask = false;
    void AddRef();
    void Release();
    IDrawSurface* Surface() const;
};

// A pattern handed to scripts. It counts on its context, while the context lists it without a
// count, so the two do not keep each other alive. The wrapper can outlast the pattern: once the
// context drops that, the script's handle stays valid but its use raises the exception.
class CDrawPatternWrapper
{
public:
    CDrawPatternWrapper(DrawSurfaceWrapper* context, Graphics::IDrawPattern* pattern,
                        Graphics::IGradientDrawPattern* gradient);
    CDrawPatternWrapper(const CDrawPatternWrapper&) = delete;
    CDrawPatternWrapper& operator=(const CDrawPatternWrapper&) = delete;

    void AddRef() { ++refs; }
    void Release();
    // The pattern while its surface lives; otherwise a script exception and null.
    Graphics::IDrawPattern* Pattern() const;
    // The same check for the calls that only gradients have. Plain patterns carry a null here, but
    // their script type has no method that asks for it.
    Graphics::IGradientDrawPattern* Gradient() const;
    // Deletes the pattern before its surface goes.
    void DropPattern();

private:
    ~CDrawPatternWrapper() = default;

    // Holds one count, taken in the constructor and given back in Release.
    DrawSurfaceWrapper* context;
    // Owned. Null once dropped, which is how later use is recognised.
    Graphics::IDrawPattern* pattern;
    // The same object as `pattern` seen through its gradient interface, or null for a plain
    // pattern. It must not be deleted separately.
    Graphics::IGradientDrawPattern* gradient;
    int refs = 1;
};

// The script's Context. It either borrows the current drawing surface or owns one made over a
// bitmap, and `surface` turning null is the single sign that it is dead. Script handles, handles
// to its views and living pattern wrappers all share one count: a script holding a context, its
// path and one gradient gives 3, and dropping the context handle leaves 2, so the path still
// works.
class DrawSurfaceWrapper final : public Graphics::IDrawCallObserver
{
public:
    // A borrowed surface (the current one), let go when the drawing call ends.
    explicit DrawSurfaceWrapper(IDrawSurface* surface) : surface(surface), owned(false)
    {
        // Without the notice that the drawing call has ended, the pointer could be used after the
        // surface is gone. A context that cannot be registered therefore starts out dead, and its
        // first use raises the exception.
        if (!Graphics::WatchCurrentDrawCall(this))
            this->surface = nullptr;
    }
    // An owned surface over `target`'s pixels; the target is held until the surface is gone.
    DrawSurfaceWrapper(IDrawSurface* surface, BitmapWrapper* target) : surface(surface), owned(true)
    {
        // This count is matched by the release in LetGo. Listing the target with the other bitmaps
        // also means that using it as its own context's source adds no second count.
        target->AddRef();
        bitmaps.push_back(target);
    }
    DrawSurfaceWrapper(const DrawSurfaceWrapper&) = delete;
    DrawSurfaceWrapper& operator=(const DrawSurfaceWrapper&) = delete;

    void AddRef() { ++refs; }
    void Release()
    {
        if (--refs == 0)
            delete this;
    }

    // The surface while the context may use it; otherwise a script exception and null (a
    // script thread never draws: surfaces belong to the GUI thread).
    IDrawSurface* Surface() const
    {
        // The thread is checked before `surface` is read, because the GUI thread may clear that
        // pointer when the drawing call ends.
        if (RefuseOnScriptThread())
            return nullptr;
        // A dead context still returns null below, so each caller tests the result before drawing.
        if (surface == nullptr)
            ThrowDead();
        return surface;
    }

    // Scripts may still hold handles at this point. Only the surface and what depends on it go;
    // the context object remains until its last count is released.
    void OnDrawCallEnded() override { LetGo(); }

    // Keeps `bitmap` alive for as long as the surface may read its pixels. Replacing the source
    // later does not release it, since a saved state could still bring the old one back; all are
    // released together in LetGo. Call it only while the surface lives: LetGo does nothing on a
    // dead context, so a count taken then would not be given back.
    void HoldBitmap(BitmapWrapper& bitmap, bool asMask)
    {
        (asMask ? maskFromBitmap : sourceFromBitmap) = true;
        // The flag above is set even for a bitmap already held, because the same one may serve
        // first as source and then as mask. The count is taken once per context, so setting one
        // bitmap in a loop does not grow the list.
        if (std::find(bitmaps.begin(), bitmaps.end(), &bitmap) != bitmaps.end())
            return;
        bitmap.AddRef();
        bitmaps.push_back(&bitmap);
    }
    void AddPattern(CDrawPatternWrapper* pattern) { patterns.push_back(pattern); }
    // A wrapper calls this as it is destroyed, so that LetGo does not reach into freed memory.
    void ForgetPattern(CDrawPatternWrapper* pattern)
    {
        patterns.erase(std::remove(patterns.begin(), patterns.end(), pattern), patterns.end());
    }

    // Counts only the saves made through this context, so the owner's own saves on a borrowed
    // surface are out of a script's reach.
    void SaveState()
    {
        if (IDrawSurface* s = Surface())
        {
            s->SaveState();
            ++openSaves;
        }
    }
    void RestoreState()
    {
        // The surface is asked for first, so a dead context raises the exception even when no save
        // is open. With a live one and `openSaves` at 0, the call does nothing.
        if (IDrawSurface* s = Surface(); s != nullptr && openSaves > 0)
        {
            s->RestoreState();
            --openSaves;
        }
    }

    // The views only store the address of the context here and do not use it during construction.
    // That address is also why the context must not be copied or moved.
    CContextView settings{this};
    CContextView path{this};
    CContextView source{this};
    CContextView mask{this, true};
    CContextView transform{this};
    CContextView font{this};
    CContextView patternFactory{this};

private:
    // Private, as the last Release destroys the context. No pattern wrapper can be left by then,
    // since each holds a count. LetGo also takes a still living borrowed context off the watch
    // list, which would otherwise keep a dangling observer.
    ~DrawSurfaceWrapper() { LetGo(); }

    // Ends the use of the surface, once: a later call, such as the destructor's after the drawing
    // call has ended, finds `surface` null and returns. The order matters. Patterns go before
    // their surface, a borrowed surface is put back in order while it can still be reached, and
    // the bitmaps are released last because the surface reads or writes their pixels until then.
    void LetGo()
    {
        if (surface == nullptr)
            return;
        // Only the patterns are deleted. The wrappers belong to their script handles and live on
        // as dead objects. The loop runs over a copy, so it does not depend on the list staying
        // unchanged.
        for (CDrawPatternWrapper* pattern : std::vector<CDrawPatternWrapper*>(patterns))
            pattern->DropPattern();
        patterns.clear();
        if (owned)
            delete surface;
        else
        {
            // Reached only for a context that was registered, since a failed registration leaves
            // `surface` null and returns above.
            Graphics::UnwatchDrawCall(this);
            // Two saves and one restore by the script leave one to undo here. This comes before
            // the source and mask are replaced, because restoring a state can bring back an
            // earlier source or mask that uses a bitmap.
            for (; openSaves > 0; --openSaves)
                surface->RestoreState();
            // The surface is the caller's: it must not keep pixels of bitmaps let go below.
            if (sourceFromBitmap)
                surface->GetSource().SetRGBA(0, 0, 0, 0);
            // A separate flag from the source's, so a script that set no bitmap as mask leaves the
            // owner's mask alone.
            if (maskFromBitmap)
                surface->GetMask().SetRGBA(0, 0, 0, 1); // an opaque mask paints as no mask
        }
        // Cleared before the bitmaps are released, so the context already counts as dead while its
        // holdings go.
        surface = nullptr;
        for (BitmapWrapper* bitmap : bitmaps)
            bitmap->Release();
        bitmaps.clear();
    }

    IDrawSurface* surface;
    // Decides how LetGo parts with the surface: an owned one is deleted, which makes restoring
    // states and resetting the source needless; a borrowed one is handed back tidied.
    bool owned;
    int refs = 1;
    // Saves made through this context and not yet restored. It does not go below 0.
    int openSaves = 0;
    bool sourceFromBitmap = false;
    bool maskFromBitmap = false;
    // Each entry stands for one count on the bitmap and appears once.
    std::vector<BitmapWrapper*> bitmaps;
    // Uncounted pointers. Each wrapper enters itself when constructed and leaves in its Release.
    std::vector<CDrawPatternWrapper*> patterns;
};

void CContextView::AddRef()
{
    owner->AddRef();
}

void CContextView::Release()
{
    owner->Release();
}

IDrawSurface* CContextView::Surface() const
{
    return owner->Surface();
}

CDrawPatternWrapper::CDrawPatternWrapper(DrawSurfaceWrapper* context, Graphics::IDrawPattern* pattern,
                                         Graphics::IGradientDrawPattern* gradient)
    : context(context), pattern(pattern), gradient(gradient)
{
    // The count comes with the list entry: a listed wrapper can rely on its context, and the
    // context is not destroyed while any wrapper is listed.
    context->AddRef();
    context->AddPattern(this);
}

// The last handle is gone. The wrapper leaves the context's list first, then deletes its pattern,
// and only then gives up the context: that may be the context's last count and delete an owned
// surface, which the pattern must not outlive.
void CDrawPatternWrapper::Release()
{
    if (--refs != 0)
        return;
    context->ForgetPattern(this);
    DropPattern();
    context->Release();
    delete this;
}

Graphics::IDrawPattern* CDrawPatternWrapper::Pattern() const
{
    if (RefuseOnScriptThread())
        return nullptr;
    if (pattern == nullptr)
        ThrowDead();
    return pattern;
}

Graphics::IGradientDrawPattern* CDrawPatternWrapper::Gradient() const
{
    if (RefuseOnScriptThread())
        return nullptr;
    if (gradient == nullptr)
        ThrowDead();
    return gradient;
}

// Safe to repeat, as deleting null does nothing: LetGo may have dropped the pattern long before
// the last handle calls Release. Both pointers are cleared because they name the same object.
void CDrawPatternWrapper::DropPattern()
{
    delete pattern;
    pattern = nullptr;
    gradient = nullptr;
}

// --- functions -------------------------------------------------------------------------------

DrawSurfaceWrapper* GetCurrentContext()
{
    // Each call makes a new context with its own count of open saves, even for the same surface.
    // Without a current surface the script gets a null handle and no exception.
    IDrawSurface* surface = Graphics::GetCurrentDrawSurface();
    return surface != nullptr ? new DrawSurfaceWrapper(surface) : nullptr;
}

// The context takes its own count on `bitmap`, so a script may drop the bitmap handle and go on
// drawing. A bitmap that yields no surface gives a null handle.
DrawSurfaceWrapper* BuildContext(BitmapWrapper* bitmap)
{
    IDrawSurface* surface = bitmap->Get().CreateDrawSurface();
    return surface != nullptr ? new DrawSurfaceWrapper(surface, bitmap) : nullptr;
}

// Loads a picture as a new bitmap, or returns null when the path is empty or refused, the file
// fails the check or the picture cannot be decoded. The file is opened by the resolved path; the
// script's own spelling serves for the access check and the report.
BitmapWrapper* LoadImage(const std::string& path)
{
    std::string resolved;
    if (path.empty() || !CheckScriptFileAccess(path, false, resolved))
        return nullptr;
    // The image loader reads the file itself, so its kind and size are checked beforehand. The
    // limit is 64 MiB of file, whatever the picture's dimensions.
    if (!CScriptFileRoots::CheckFileForScript("LoadImageFile", path, resolved, MaxScriptImageFileBytes))
        return nullptr;
    Win32::HBITMAP image = Graphics::LoadImageFile(resolved.c_str(), nullptr);
    return image != nullptr ? new BitmapWrapper(new Graphics::CBitmap(image)) : nullptr;
}

// Writes the bitmap as PNG under the skin's quota in four steps: measure what is there, charge an
// advance, write, then settle the difference. The old size has to be taken before writing, because
// saving over an existing file should charge only its growth.
bool SaveImage(const BitmapWrapper& bitmap, const std::string& path)
{
    std::string resolved;
    if (!CheckScriptFileAccess(path, true, resolved))
        return false;
    // The quota learns the size once the picture is written.
    const std::uint64_t before = CScriptFileRoots::ChargeOf(resolved);
    // An advance of one entry's minimum charge, so that a folder already full refuses before
    // anything is written.
    if (!CScriptFileRoots::ChargeForScript(AppEngine::SkinDataEntryBytes, path))
        return false;
    const bool saved = Graphics::SaveBitmapAsPNG(bitmap.Get(), resolved.c_str());
    // Settling stands on the left of `&&` so that it also runs after a failed save, which may have
    // left part of a file behind. The result is true only if the picture was written and its size
    // fitted the quota.
    return CScriptFileRoots::SettleForScript(resolved, before, AppEngine::SkinDataEntryBytes) && saved;
}

BitmapWrapper* CreateBitmap(int width, int height, int format)
{
    // A script can convert any integer to EPixelFormat, so the value is checked here rather than
    // trusted to be one of the three names.
    if (format != 8 && format != 24 && format != 32)
        return nullptr;
    // The product is computed in 64 bits. For example, 5792 x 5792 gives 33,547,264 and passes,
    // while 5793 x 5793 gives 33,558,849 and is refused.
    if (width > kMaxBitmapSide || height > kMaxBitmapSide ||
        (width > 0 && height > 0 && std::int64_t(width) * height > kMaxBitmapPixels))
        return nullptr;
    return new BitmapWrapper(new Graphics::CDIBBitmap(Core::C2DSize(width, height), format));
}

// The new wrapper takes over `pattern` and a count on the view's context. Callers make the pattern
// from a live surface just before, so the context is not dead here. A factory that returns null
// gives the script a null handle.
CDrawPatternWrapper* WrapPattern(CContextView* view, Graphics::IDrawPattern* pattern)
{
    return pattern != nullptr ? new CDrawPatternWrapper(view->owner, pattern, nullptr) : nullptr;
}

// Passes the gradient twice: once as the owned pattern for the common calls, once for adding
// colour stops.
CDrawPatternWrapper* WrapGradient(CContextView* view, Graphics::IGradientDrawPattern* gradient)
{
    return gradient != nullptr ? new CDrawPatternWrapper(view->owner, gradient, gradient) : nullptr;
}

// The source or mask selector a view stands for, while its surface lives.
Graphics::IDrawPatternSelect* Selector(CContextView* v)
{
    // On a dead surface the exception has already been raised here, and callers only have to skip
    // their work.
    IDrawSurface* s = v->Surface();
    return s == nullptr ? nullptr : v->mask ? &s->GetMask() : &s->GetSource();
}

// For example, x 2, y 3, width 40, height 12 becomes origin (2, 3) and size (40, 12).
SRectangle ToRectangle(const Geometry::Rectangle<double>& r)
{
    return SRectangle{{r.x, r.y}, {r.width, r.height}};
}

// Registration helpers: every failed registration is counted, none stops the rest.
struct CRegistrar
{
    asIScriptEngine* engine;
    int failures = 0;

    // AngelScript reports a failed registration as a negative code; zero and above, such as type
    // ids, mean success.
    void Check(int result)
    {
        if (result < 0)
            ++failures;
    }
    void Enum(const char* name, std::initializer_list<std::pair<const char*, int>> values)
    {
        Check(engine->RegisterEnum(name));
        for (const auto& [valueName, value] : values)
            Check(engine->RegisterEnumValue(name, valueName, value));
    }
    // Counts of these objects change on the GUI thread only (a script thread's copies count nothing).
    template <class C>
    void RefType(const char* name)
    {
        Check(engine->RegisterObjectType(name, 0, asOBJ_REF));
        Check(engine->RegisterObjectBehaviour(name, asBEHAVE_ADDREF, "void f()",
                                              asFUNCTION((TOwnerThreadCount<&C::AddRef>::Call)),
                                              asCALL_CDECL_OBJFIRST));
        Check(engine->RegisterObjectBehaviour(name, asBEHAVE_RELEASE, "void f()",
                                              asFUNCTION((TOwnerThreadCount<&C::Release>::Call)),
                                              asCALL_CDECL_OBJFIRST));
    }
    // By default `function` is a free function or captureless lambda whose first parameter is the
    // object. Member functions need asCALL_THISCALL passed instead.
    void Method(const char* type, const char* declaration, const asSFuncPtr& function,
                asECallConvTypes convention = asCALL_CDECL_OBJFIRST)
    {
        Check(engine->RegisterObjectMethod(type, declaration, function, convention));
    }
    void Function(const char* declaration, const asSFuncPtr& function)
    {
        Check(engine->RegisterGlobalFunction(declaration, function, asCALL_CDECL));
    }
};

// Registers every type before any method or function, since declarations may name types that come
// later: Bitmap's BuildContext, for one, returns a Context.
void RegisterTypes(CRegistrar& r)
{
    // The extend and filter values are handed to the drawing interfaces as plain integers without
    // translation, so these numbers must match what those interfaces take.
    r.Enum("PatternExtend", {{"kExtendNone", 0}, {"kExtendRepeat", 1}, {"kExtendReflect", 2}, {"kExtendPad", 3}});
    r.Enum("PatternFilter", {{"kFilterFast", 0},
                             {"kFilterGood", 1},
                             {"kFilterBest", 2},
                             {"kFilterNearest", 3},
                             {"kFilterBilinear", 4},
                             {"kFilterGaussian", 5}});
    r.Enum("FontSlant", {{"kFontSlantNormal", 0}, {"kFontSlantItalic", 1}});
    r.Enum("FontWeight", {{"kFontWeightNormal", 0}, {"kFontWeightBold", 1}});
    r.Enum("TextExtentMode", {{"kTextBoundaries", 0}, {"kTextAsTypographicLine", 1}});
    // Each value is the number of bits per pixel itself, which CreateBitmap compares with 8, 24
    // and 32.
    r.Enum("EPixelFormat", {{"k8Bits", 8}, {"k24Bits", 24}, {"k32Bits", 32}});
    // Unlike the enums above, these values come from the graphics library's own constants, so
    // renumbering there carries over to scripts.
    r.Enum("BlendMode", {{"kDrawOpOver", Graphics::kDrawOpOver},
                         {"kDrawOpXor", Graphics::kDrawOpXor},
                         {"kDrawOpAdd", Graphics::kDrawOpAdd},
                         {"kDrawOpMultiply", Graphics::kDrawOpMultiply},
                         {"kDrawOpDifference", Graphics::kDrawOpDifference}});

    // Copied byte by byte, without constructor or destructor. The all-floats flag matters for
    // native calls: on some platforms a small struct of doubles is returned in floating-point
    // registers, and GetTextSize returns one by value.
    constexpr asDWORD kFloatsPod = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLFLOATS;
    r.Check(r.engine->RegisterObjectType("XYCoordinates", sizeof(SXYCoordinates), kFloatsPod));
    r.Check(r.engine->RegisterObjectProperty("XYCoordinates", "double x", asOFFSET(SXYCoordinates, x)));
    r.Check(r.engine->RegisterObjectProperty("XYCoordinates", "double y", asOFFSET(SXYCoordinates, y)));
    r.Check(r.engine->RegisterObjectType("Rectangle", sizeof(SRectangle), kFloatsPod));
    r.Check(r.engine->RegisterObjectProperty("Rectangle", "XYCoordinates origin", asOFFSET(SRectangle, origin)));
    r.Check(r.engine->RegisterObjectProperty("Rectangle", "XYCoordinates size", asOFFSET(SRectangle, size)));

    // Several script types share one C++ class: CContextView serves six names and
    // CDrawPatternWrapper two. The script type alone decides which methods can be called on them.
    r.RefType<BitmapWrapper>("Bitmap");
    for (const char* view : {"DrawSettings", "DrawPath", "DrawTransform"})
        r.RefType<CContextView>(view);
    for (const char* pattern : {"DrawPattern", "GradientDrawPattern"})
        r.RefType<CDrawPatternWrapper>(pattern);
    for (const char* view : {"DrawPatternSelect", "DrawPatternFactory", "DrawFont"})
        r.RefType<CContextView>(view);
    r.RefType<DrawSurfaceWrapper>("Context");
}

void RegisterBitmapAndGlobals(CRegistrar& r)
{
    // Pictures and contexts are the GUI thread's: script threads make and read none.
    r.Method("Bitmap", "int get_width()const", asFUNCTION((TOwnerThreadCall<&BitmapWrapper::GetWidth>::Call)));
    r.Method("Bitmap", "int get_height()const", asFUNCTION((TOwnerThreadCall<&BitmapWrapper::GetHeight>::Call)));
    // The functions registered here do not pass through a context's Surface(), which refuses
    // script threads for drawing calls, so the thread check is wrapped around each of them.
    r.Method("Bitmap", "Context@ BuildContext()", asFUNCTION((TOwnerThreadCall<&BuildContext>::Call)));
    r.Function("Bitmap@ LoadImageFile(const string& filePath)", asFUNCTION((TOwnerThreadCall<&LoadImage>::Call)));
    r.Function("bool SaveImageFile(const Bitmap& bmp,const string& filePath)",
               asFUNCTION((TOwnerThreadCall<&SaveImage>::Call)));
    r.Function("Bitmap@  CreateBitmap(int width,int height,EPixelFormat format=Ve::Graphics::k32Bits)",
               asFUNCTION((TOwnerThreadCall<&CreateBitmap>::Call)));
    r.Function("Context@ GetCurrentContext()", asFUNCTION((TOwnerThreadCall<&GetCurrentContext>::Call)));
}

// Calls `call` on the view's surface companion while the surface lives.
#define VIEW_CALL(Getter, call)                                                                                        \
    if (IDrawSurface* s = v->Surface())                                                                                \
        s->Getter().call;

void RegisterViews(CRegistrar& r)
{
    using V = CContextView;
    // The unary plus turns each lambda into a plain function pointer, which asFunctionPtr needs,
    // so these lambdas cannot capture anything. Enum arguments arrive as int.
    r.Method("DrawSettings", "void set_lineWidth(double x)",
             asFunctionPtr(+[](V* v, double x) { VIEW_CALL(GetSettings, SetLineWidth(x)) }));
    r.Method("DrawSettings", "void set_blendMode(BlendMode x)",
             asFunctionPtr(+[](V* v, int x) { VIEW_CALL(GetSettings, SetBlendMode(x)) }));

    r.Method("DrawPath", "void MoveTo(double x,double y)",
             asFunctionPtr(+[](V* v, double x, double y) { VIEW_CALL(GetPath, MoveTo(x, y)) }));
    r.Method("DrawPath", "void RelMoveTo(double dx,double dy)",
             asFunctionPtr(+[](V* v, double x, double y) { VIEW_CALL(GetPath, RelMoveTo(x, y)) }));
    r.Method("DrawPath", "void LineTo(double x,double y)",
             asFunctionPtr(+[](V* v, double x, double y) { VIEW_CALL(GetPath, LineTo(x, y)) }));
    r.Method("DrawPath", "void CurveTo(double x1,double y1,double x2, double y2,double x3, double y3)",
             asFunctionPtr(+[](V* v, double x1, double y1, double x2, double y2, double x3, double y3) {
                 VIEW_CALL(GetPath, CurveTo(x1, y1, x2, y2, x3, y3))
             }));
    r.Method("DrawPath", "void RelLineTo(double x,double y)",
             asFunctionPtr(+[](V* v, double x, double y) { VIEW_CALL(GetPath, RelLineTo(x, y)) }));
    r.Method("DrawPath", "void RelCurveTo(double x1,double y1,double x2, double y2,double x3, double y3)",
             asFunctionPtr(+[](V* v, double x1, double y1, double x2, double y2, double x3, double y3) {
                 VIEW_CALL(GetPath, RelCurveTo(x1, y1, x2, y2, x3, y3))
             }));
    r.Method("DrawPath", "void Arc(double xc,double yc,double radius, double angle1,double angle2)",
             asFunctionPtr(+[](V* v, double xc, double yc, double radius, double a1, double a2) {
                 VIEW_CALL(GetPath, Arc(xc, yc, radius, a1, a2))
             }));
    r.Method("DrawPath", "void ArcNegative(double xc,double yc,double radius, double angle1,double angle2)",
             asFunctionPtr(+[](V* v, double xc, double yc, double radius, double a1, double a2) {
                 VIEW_CALL(GetPath, ArcNegative(xc, yc, radius, a1, a2))
             }));
    r.Method(
        "DrawPath", "void Rectangle(double x1,double y1,double w, double h)",
        asFunctionPtr(+[](V* v, double x, double y, double w, double h) { VIEW_CALL(GetPath, Rectangle(x, y, w, h)) }));
    // The text is passed as a null-terminated string, so a null character inside it ends what is
    // drawn.
    r.Method("DrawPath", "void Text(const string&)",
             asFunctionPtr(+[](V* v, const std::string& text) { VIEW_CALL(GetPath, Text(text.c_str())) }));
    r.Method("DrawPath", "void NewSubPath()", asFunctionPtr(+[](V* v) { VIEW_CALL(GetPath, NewSubPath()) }));
    r.Method("DrawPath", "void Close()", asFunctionPtr(+[](V* v) { VIEW_CALL(GetPath, Close()) }));
    r.Method("DrawPath", "void Clear()", asFunctionPtr(+[](V* v) { VIEW_CALL(GetPath, Clear()) }));

    r.Method("DrawTransform", "void Translate(double x,double y)",
             asFunctionPtr(+[](V* v, double x, double y) { VIEW_CALL(GetTransform, Translate(x, y)) }));
    r.Method("DrawTransform", "void Scale(double sx,double sy)",
             asFunctionPtr(+[](V* v, double x, double y) { VIEW_CALL(GetTransform, Scale(x, y)) }));
    r.Method("DrawTransform", "void Rotate(double x)",
             asFunctionPtr(+[](V* v, double x) { VIEW_CALL(GetTransform, Rotate(x)) }));

    // The two script types are registered without any conversion between them, so the common
    // methods are registered once for each.
    for (const char* type : {"DrawPattern", "GradientDrawPattern"})
    {
        using P = CDrawPatternWrapper;
        r.Method(type, "void SelectAsSource()", asFunctionPtr(+[](P* p) {
                     if (auto* pattern = p->Pattern())
                         pattern->SelectAsSource();
                 }));
        r.Method(type, "void SelectAsMask()", asFunctionPtr(+[](P* p) {
                     if (auto* pattern = p->Pattern())
                         pattern->SelectAsMask();
                 }));
        r.Method(type, "void SetExtend(PatternExtend ext)", asFunctionPtr(+[](P* p, int mode) {
                     if (auto* pattern = p->Pattern())
                         pattern->SetExtend(mode);
                 }));
        r.Method(type, "void SetFilter(PatternFilter filter)", asFunctionPtr(+[](P* p, int filter) {
                     if (auto* pattern = p->Pattern())
                         pattern->SetFilter(filter);
                 }));
    }
    r.Method("GradientDrawPattern", "void AddColorStopRGB(double offset,double r,double g,double b)",
             asFunctionPtr(+[](CDrawPatternWrapper* p, double offset, double red, double green, double blue) {
                 if (auto* gradient = p->Gradient())
                     gradient->AddColorStopRGB(offset, red, green, blue);
             }));
    r.Method("GradientDrawPattern", "void AddColorStopRGBA(double offset,double r,double g,double b,double a)",
             asFunctionPtr(+[](CDrawPatternWrapper* p, double offset, double red, double green, double blue, double a) {
                 if (auto* gradient = p->Gradient())
                     gradient->AddColorStopRGBA(offset, red, green, blue, a);
             }));

    r.Method("DrawPatternSelect", "void SetRGB(double r,double g,double b)",
             asFunctionPtr(+[](V* v, double red, double green, double blue) {
                 if (auto* s = Selector(v))
                     s->SetRGB(red, green, blue);
             }));
    r.Method("DrawPatternSelect", "void SetRGBA(double r,double g,double b,double a)",
             asFunctionPtr(+[](V* v, double red, double green, double blue, double a) {
                 if (auto* s = Selector(v))
                     s->SetRGBA(red, green, blue, a);
             }));
    r.Method("DrawPatternSelect",
             "void SetBitmap(const Bitmap& bmp,double x=0, double y=0,PatternExtend ext=Ve::Graphics::kExtendNone,"
             "PatternFilter filter=Ve::Graphics::kFilterBilinear)",
             asFunctionPtr(+[](V* v, BitmapWrapper& bitmap, double x, double y, int extend, int filter) {
                 // A dead surface must be ruled out before the bitmap is held, since a dead
                 // context no longer releases what it holds.
                 if (auto* s = Selector(v))
                 {
                     // Held before it is selected, so that the surface does not refer to pixels
                     // nobody keeps alive. The view's `mask` flag records which of the two must be
                     // reset later.
                     v->owner->HoldBitmap(bitmap, v->mask);
                     s->SetBitmap(bitmap.Get(), x, y, extend, filter);
                 }
             }));

    r.Method("DrawPatternFactory", "DrawPattern@ NewRGB(double r,double g,double b)",
             asFunctionPtr(+[](V* v, double red, double green, double blue) -> CDrawPatternWrapper* {
                 // The surface is checked before the factory is used, so no pattern is made for a
                 // dead context.
                 IDrawSurface* s = v->Surface();
                 return s != nullptr ? WrapPattern(v, s->GetPatterns().NewRGB(red, green, blue)) : nullptr;
             }));
    r.Method("DrawPatternFactory", "DrawPattern@ NewRGBA(double r,double g,double b,double a)",
             asFunctionPtr(+[](V* v, double red, double green, double blue, double a) -> CDrawPatternWrapper* {
                 IDrawSurface* s = v->Surface();
                 return s != nullptr ? WrapPattern(v, s->GetPatterns().NewRGBA(red, green, blue, a)) : nullptr;
             }));
    r.Method("DrawPatternFactory", "GradientDrawPattern@ NewLinearGradient(double x0,double y0,double x1,double y1)",
             asFunctionPtr(+[](V* v, double x0, double y0, double x1, double y1) -> CDrawPatternWrapper* {
                 IDrawSurface* s = v->Surface();
                 return s != nullptr ? WrapGradient(v, s->GetPatterns().NewLinearGradient(x0, y0, x1, y1)) : nullptr;
             }));
    r.Method("DrawPatternFactory",
             "GradientDrawPattern@ NewRadialGradient(double cx0,double cy0,double radius1,double cx1,double cy1,"
             "double radius2)",
             asFunctionPtr(+[](V* v, double cx0, double cy0, double r0, double cx1, double cy1,
                            double r1) -> CDrawPatternWrapper* {
                 IDrawSurface* s = v->Surface();
                 return s != nullptr ? WrapGradient(v, s->GetPatterns().NewRadialGradient(cx0, cy0, r0, cx1, cy1, r1))
                                     : nullptr;
             }));

    r.Method("DrawFont",
             "void SelectFontFace(const string& family, FontSlant slant=Ve::Graphics::kFontSlantNormal, "
             "FontWeight weight=Ve::Graphics::kFontWeightNormal)",
             asFunctionPtr(+[](V* v, const std::string& family, int slant, int weight) {
                 VIEW_CALL(GetFont, SelectFontFace(family.c_str(), slant, weight))
             }));
    r.Method("DrawFont", "void SetFontSize(double size)",
             asFunctionPtr(+[](V* v, double size) { VIEW_CALL(GetFont, SetFontSize(size)) }));
    r.Method("DrawFont",
             "XYCoordinates GetTextSize(const string& text,TextExtentMode mode=Ve::Graphics::kTextAsTypographicLine)",
             asFunctionPtr(+[](V* v, const std::string& text, int mode) {
                 // Returned as zeros when the surface is dead; the exception raised then stops the
                 // script before it can use them.
                 SXYCoordinates size{0, 0};
                 if (IDrawSurface* s = v->Surface())
                     s->GetFont().GetTextSize(text.c_str(), mode, size.x, size.y);
                 return size;
             }));
    r.Method("DrawFont",
             "Rectangle GetTextExtents(const string& text,TextExtentMode mode=Ve::Graphics::kTextAsTypographicLine)",
             asFunctionPtr(+[](V* v, const std::string& text, int mode) {
                 IDrawSurface* s = v->Surface();
                 return s != nullptr ? ToRectangle(s->GetFont().GetTextExtents(text.c_str(), mode)) : SRectangle{};
             }));
}

#undef VIEW_CALL

void RegisterContext(CRegistrar& r)
{
    using C = DrawSurfaceWrapper;
    // The getters only hand out the address of a member and succeed even on a dead context; the
    // exception comes when the view is used. A handle kept to the result counts on the context
    // through CContextView::AddRef.
    r.Method("Context", "DrawSettings& get_settings()",
             asFunctionPtr(+[](C* c) -> CContextView& { return c->settings; }));
    r.Method("Context", "DrawPath& get_path()", asFunctionPtr(+[](C* c) -> CContextView& { return c->path; }));
    r.Method("Context", "DrawPatternSelect& get_source()",
             asFunctionPtr(+[](C* c) -> CContextView& { return c->source; }));
    r.Method("Context", "DrawPatternSelect& get_mask()", asFunctionPtr(+[](C* c) -> CContextView& { return c->mask; }));
    r.Method("Context", "DrawTransform& get_transform()",
             asFunctionPtr(+[](C* c) -> CContextView& { return c->transform; }));
    r.Method("Context", "DrawFont& get_font()", asFunctionPtr(+[](C* c) -> CContextView& { return c->font; }));
    r.Method("Context", "DrawPatternFactory& get_patterns()",
             asFunctionPtr(+[](C* c) -> CContextView& { return c->patternFactory; }));
    r.Method("Context", "void Paint()", asFunctionPtr(+[](C* c) {
                 if (IDrawSurface* s = c->Surface())
                     s->Paint();
             }));
    r.Method("Context", "void PaintWithAlpha(double alpha)", asFunctionPtr(+[](C* c, double alpha) {
                 if (IDrawSurface* s = c->Surface())
                     s->PaintWithAlpha(alpha);
             }));
    r.Method("Context", "void PaintWithMask()", asFunctionPtr(+[](C* c) {
                 if (IDrawSurface* s = c->Surface())
                     s->PaintWithMask();
             }));
    r.Method("Context", "void StrokePath()", asFunctionPtr(+[](C* c) {
                 if (IDrawSurface* s = c->Surface())
                     s->StrokePath();
             }));
    r.Method("Context", "void FillPath()", asFunctionPtr(+[](C* c) {
                 if (IDrawSurface* s = c->Surface())
                     s->FillPath();
             }));
    r.Method("Context", "void ClipWithPath()", asFunctionPtr(+[](C* c) {
                 if (IDrawSurface* s = c->Surface())
                     s->ClipWithPath();
             }));
    // These go to the members rather than straight to the surface, as the members keep count of
    // the open saves and check the surface themselves.
    r.Method("Context", "void SaveState()", asMETHOD(C, SaveState), asCALL_THISCALL);
    r.Method("Context", "void RestoreState()", asMETHOD(C, RestoreState), asCALL_THISCALL);
    r.Method("Context", "void WriteText(const string&)", asFunctionPtr(+[](C* c, const std::string& text) {
                 if (IDrawSurface* s = c->Surface())
                     s->WriteText(text.c_str());
             }));
}

} // namespace GraphicsBinding

// Adds the whole binding to `engine`; a null engine is refused. It should run before scripts that
// use these names are compiled.
bool RegisterGraphicsAPI(AngelScript::asIScriptEngine* engine)
{
    if (engine == nullptr)
        return false;
    GraphicsBinding::CRegistrar registrar{engine};
    // Set before the four steps, because their type and function names carry no namespace of their
    // own. The types step must come first, as the others attach methods to what it registers.
    engine->SetDefaultNamespace("Ve::Graphics");
    GraphicsBinding::RegisterTypes(registrar);
    GraphicsBinding::RegisterBitmapAndGlobals(registrar);
    GraphicsBinding::RegisterViews(registrar);
    GraphicsBinding::RegisterContext(registrar);
    engine->SetDefaultNamespace("");
    return true;
}

} // namespace Velmo::AngelScriptEngine
