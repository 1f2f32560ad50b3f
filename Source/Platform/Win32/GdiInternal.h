#pragma once

#include "Platform/Win32/Win32.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// GDI objects of the in-process window system (internal to Platform/Win32,
// plus the device-context constructor the window side calls for paint DCs).
namespace Velmo::Win32
{
// A device context over any cairo image surface (ARGB32 or RGB24): GDI point
// (0, 0) is surface pixel `origin`; `clip` (may be null, copied, in DC
// coordinates) bounds every drawing on it and is what GetClipRgn reports
// until the DC's own clip changes it. `window` is the window the DC draws
// for (null for none). The DC holds a reference to the surface. Release it
// with DeleteDC.
HDC CreateDCForSurface(cairo_surface_t* surface, POINT origin, HRGN clip, HWND window = nullptr);
// The window a DC was made for, null for memory DCs.
HWND GetDCWindow(HDC hdc);
} // namespace Velmo::Win32

namespace Velmo::Win32::Detail
{
enum class GdiKind
{
    Bitmap,
    Region,
    Brush,
    Pen,
    Font,
    DC,
};

struct GdiObject
{
    explicit GdiObject(GdiKind kind) : kind(kind) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    const GdiKind kind;
    bool stock = false;
};

struct GdiBitmap : GdiObject
{
    GdiBitmap() : GdiObject(GdiKind::Bitmap) {}
    ~GdiBitmap() override;

    int width = 0;
    int height = 0; // absolute
    bool topDown = true;
    int bitsPerPixel = 32;
    bool dibSection = false;
    int stride = 0; // bytes per row
    uint8_t* bits = nullptr; // owned
    std::vector<RGBQUAD> palette;
    HDC selectedIn = nullptr;

    uint8_t* Row(int y) const { return bits + static_cast<ptrdiff_t>(topDown ? y : height - 1 - y) * stride; }
};

struct GdiRegion : GdiObject
{
    GdiRegion() : GdiObject(GdiKind::Region), region(cairo_region_create()) {}
    explicit GdiRegion(cairo_region_t* adopted) : GdiObject(GdiKind::Region), region(adopted) {}
    ~GdiRegion() override { cairo_region_destroy(region); }

    cairo_region_t* region;
};

struct GdiBrush : GdiObject
{
    GdiBrush() : GdiObject(GdiKind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
    bool dcBrush = false; // paints with the DC's brush colour
};

struct GdiPen : GdiObject
{
    GdiPen() : GdiObject(GdiKind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool dcPen = false;
};

// An ARGB32 view of pixels; the stride (in pixels) is negative for bottom-up memory.
struct PixelView
{
    uint32_t* first = nullptr; // pixel (0, 0)
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    uint32_t* Row(int y) const { return first + y * stride; }
};

// Selected objects and settings that SaveDC keeps.
struct DCState
{
    DCState() = default;
    DCState(const DCState& other);
    DCState& operator=(const DCState& other);
    ~DCState();

    POINT viewport{0, 0};
    cairo_region_t* clip = nullptr; // device coordinates; null: no clip of the DC's own
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    HGDIOBJ font = nullptr;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF dcBrushColor = 0xFFFFFF;
    COLORREF dcPenColor = 0;
    int bkMode = OPAQUE;
};

// The ARGB32 stand-in cairo draws into for a DC whose bitmap has a depth
// cairo cannot draw (1-bit aside): owned by its cairo surface (user data),
// written back into the bitmap on flush, deselection and surface end.
// Only `loaded` is converted in and written back: the box of what the DC could
// draw into when the shadow was made, grown as later surfaces and pixel
// operations on the DC reach further. Pixels outside it are never read.
struct Shadow
{
    cairo_surface_t* surface = nullptr; // not a reference: the surface owns the shadow
    uint32_t* pixels = nullptr;         // owned; rows of `width` pixels
    int width = 0;
    int height = 0;
    RECT loaded{0, 0, 0, 0};
    HDC dc = nullptr; // null once parted from its DC
};

struct GdiDC : GdiObject
{
    GdiDC() : GdiObject(GdiKind::DC) {}
    ~GdiDC() override;

    bool memory = true;
    HDC handle = nullptr;
    HWND window = nullptr;
    cairo_surface_t* surface = nullptr; // window DCs: the target (one reference)
    POINT origin{0, 0};                  // window DCs: surface pixel of DC pixel (0, 0)
    cairo_region_t* systemClip = nullptr; // window DCs: the area they may draw into
    DCState state;
    std::vector<DCState> saved;
    // The ARGB32 stand-in that cairo draws into while the selected bitmap has
    // a depth cairo cannot draw (see GdiCairo.h); null when none.
    Shadow* shadow = nullptr;
};

// Handle table. Lookups give null for a handle that names no live object of the kind.
HGDIOBJ AddObject(std::unique_ptr<GdiObject> object);
GdiObject* FindObject(HGDIOBJ handle);
template <typename T>
T* Find(HGDIOBJ handle, GdiKind kind)
{
    GdiObject* object = FindObject(handle);
    return object && object->kind == kind ? static_cast<T*>(object) : nullptr;
}
inline GdiBitmap* FindBitmap(HGDIOBJ h) { return Find<GdiBitmap>(h, GdiKind::Bitmap); }
inline GdiRegion* FindRegion(HGDIOBJ h) { return Find<GdiRegion>(h, GdiKind::Region); }
inline GdiBrush* FindBrush(HGDIOBJ h) { return Find<GdiBrush>(h, GdiKind::Brush); }
inline GdiDC* FindDC(HGDIOBJ h) { return Find<GdiDC>(h, GdiKind::DC); }

// Removes and destroys an object.
void RemoveObject(HGDIOBJ handle);

// UTF-8 form of `length` UTF-16 units; lone surrogates become U+FFFD (GdiFonts.cpp).
std::string ToUtf8(LPCWSTR text, int length);

// GetTextExtentPoint32W of a text already in the UTF-8 form ToUtf8 gives (GdiFonts.cpp): word
// wrapping measures many texts made of the same words, each converted once.
BOOL TextExtentOfUtf8(HDC hdc, const std::string& utf8, SIZE* size);

// Fonts (GdiFonts.cpp): GetObjectW of a font, and the stock fonts.
int GetFontObject(HGDIOBJ font, int size, LPVOID buffer);
HGDIOBJ StockFont(int index);

// The 1 x 1 monochrome bitmap every memory DC starts with.
HBITMAP StockBitmap();

// Converts the pixels of an area of a bitmap (all of it for null) between its
// depth and ARGB32 rows of `width` pixels (the bitmap's width).
void LoadPixels(const GdiBitmap& bitmap, uint32_t* target, const RECT* area = nullptr);
void StorePixels(GdiBitmap& bitmap, const uint32_t* source, const RECT* area = nullptr);

// The pixels a DC draws into, for the time of one operation: the memory of
// 32-bit bitmaps and cairo surfaces itself, else an ARGB32 copy of `area`
// (DC device coordinates; null: all of it). `write` marks cairo surfaces
// dirty and converts copies back when it ends.
class DCPixels
{
public:
    DCPixels(GdiDC& dc, bool write, const RECT* area = nullptr);
    ~DCPixels();
    DCPixels(const DCPixels&) = delete;
    DCPixels& operator=(const DCPixels&) = delete;

    bool IsValid() const { return view.first != nullptr; }
    // DC device coordinates: pixel (x, y) of the DC is view pixel (x + offset.x, y + offset.y).
    PixelView view;
    POINT offset{0, 0};

private:
    GdiDC& m_dc;
    bool m_write;
    cairo_surface_t* m_surface = nullptr;
    GdiBitmap* m_convertedBitmap = nullptr;
    std::unique_ptr<uint32_t[]> m_converted;
    RECT m_area{};
};

// The region a DC may draw into, in device coordinates (a new region the
// caller destroys), or null when nothing limits it.
cairo_region_t* EffectiveClip(const GdiDC& dc);
// A cairo context over the DC's pixels, clipped to what the DC may draw into, with the origin
// at logical point (x, y) (GdiFonts.cpp); null when the DC has no pixels. The caller destroys it.
cairo_t* CreateClippedCairo(HDC hdc, const GdiDC& dc, int x, int y);

// Shadow surfaces (GdiCairo.cpp): writes a DC's shadow back into its bitmap.
void FlushShadow(GdiDC& dc);
// Makes the DC's shadow (if any) hold the bitmap's pixels of `area` (device
// coordinates, cut to the bitmap) before they are read or drawn through it.
void LoadShadowArea(GdiDC& dc, const RECT& area);
// Writes the shadow back and parts it from the DC (bitmap deselected, DC deleted).
void DetachShadow(GdiDC& dc);
} // namespace Velmo::Win32::Detail
