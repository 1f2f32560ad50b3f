// Font objects: logical fonts matched through fontconfig and drawn through
// cairo's FreeType back end; text metrics, extents and TextOutW.
#include "Platform/Win32/GdiCairo.h"
#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/GdiTesting.h"
#include "Platform/Win32/WindowSystemState.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_set>

namespace Velmo::Win32
{
namespace Detail
{
namespace
{
// The em height of a logical font of height 0.
constexpr double kDefaultEmHeight = 12.0;

// A logical font with the cairo face matched for it. The object holds one reference to the face
// and the kept set another, so the release in the destructor does not free the face itself; a
// later sweep under the text lock does.
struct GdiFont : GdiObject
{
    GdiFont() : GdiObject(GdiKind::Font) {}
    ~GdiFont() override
    {
        if (face)
            cairo_font_face_destroy(face);
    }

    LOGFONTW logFont{};
    // Made on first use; one font handle may be used on several threads.
    std::once_flag faceMade;
    // Owned reference, null until FaceOf runs and also when no usable face was found. A completed
    // attempt is not repeated, so a failed match stays null.
    cairo_font_face_t* face = nullptr;
};

// Fonts are looked up by kind, so a handle of another kind is not mistaken for a font.
GdiFont* FindFont(HGDIOBJ handle)
{
    return Find<GdiFont>(handle, GdiKind::Font);
}

std::string FaceName(const LOGFONTW& logFont)
{
    std::u16string name;
    // Stops at the terminator or the end of the array, whichever comes first, so a name that fills
    // the array is still read within bounds.
    for (int i = 0; i < LF_FACESIZE && logFont.lfFaceName[i]; ++i)
        name.push_back(logFont.lfFaceName[i]);
    std::string utf8;
    try
    {
        utf8::utf16to8(name.begin(), name.end(), std::back_inserter(utf8));
    }
    catch (const utf8::exception&)
    {
        utf8.clear(); // a broken face name falls back to the default face
    }
    return utf8;
}

} // namespace

// Lone surrogates become U+FFFD. Room for the longest result is reserved first: text is
// measured often (every word of a wrapped text measures its whole line again).
std::string ToUtf8(LPCWSTR text, int length)
{
    std::string utf8;
    if (!text || length <= 0)
        return utf8;
    // One UTF-16 unit needs at most 3 bytes; a surrogate pair takes 4 bytes for its two units,
    // less than the 6 reserved.
    utf8.reserve(static_cast<size_t>(length) * 3);
    for (int i = 0; i < length; ++i)
    {
        uint32_t c = text[i];
        // Joins a surrogate pair and steps over its second half: 0xD83D 0xDE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. A high surrogate at the end of the text fails the length test
        // and falls through to the replacement below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        utf8::append(c, std::back_inserter(utf8));
    }
    return utf8;
}

namespace
{
// The font faces and scaled fonts kept referenced; guarded by the text lock.
// Past `sweepAt` objects, those that nothing else holds any more are dropped.
struct KeptFonts
{
    // An entry stands for one reference that the set owns, so removing a pointer has to go with
    // releasing it.
    std::unordered_set<cairo_scaled_font_t*> scaledFonts;
    std::unordered_set<cairo_font_face_t*> faces;
    // The lowest count at which sweeping starts. `sweepAt` is the threshold in force, which
    // SweepKeptFonts recomputes from it.
    size_t limit = 256;
    size_t sweepAt = 256;
};

// Neither is ever destroyed: contexts and fonts may still be used while static
// objects are torn down at exit.
std::mutex& TextMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

KeptFonts& Kept()
{
    static KeptFonts* kept = new KeptFonts;
    return *kept;
}

// Drops the objects of `set` whose only reference is ours.
template <typename T>
void SweepUnshared(std::unordered_set<T*>& set, unsigned int (*count)(T*), void (*destroy)(T*))
{
    for (auto it = set.begin(); it != set.end();)
    {
        // Something besides the set still uses the object, so it stays. A count of 1 means the
        // set's own reference is the last.
        if (count(*it) > 1)
        {
            ++it;
            continue;
        }
        destroy(*it);
        it = set.erase(it);
    }
}

// Drops the kept objects whose only reference is ours (text lock held): with no
// other holder none can be taken meanwhile but out of cairo's caches, which
// happens under the lock only. Scaled fonts go first, as they hold faces.
void SweepKeptFonts(KeptFonts& kept)
{
    SweepUnshared(kept.scaledFonts, &cairo_scaled_font_get_reference_count, &cairo_scaled_font_destroy);
    SweepUnshared(kept.faces, &cairo_font_face_get_reference_count, &cairo_font_face_destroy);
    // Objects in use stay: sweep again only once as many have been added.
    kept.sweepAt = std::max(kept.limit, 2 * (kept.scaledFonts.size() + kept.faces.size()));
}

// Adds an object once, taking one reference for the set. The caller must hold the text lock and a
// reference of its own: the sweep below may run at once, and the caller's reference is what keeps
// the new object from being dropped by it.
template <typename T>
void Keep(std::unordered_set<T*>& set, T* object, T* (*reference)(T*))
{
    // Already kept, so no second reference is taken; an extra one would never be released and
    // would hide the object from the sweep.
    if (!set.insert(object).second)
        return;
    reference(object);
    KeptFonts& kept = Kept();
    if (kept.scaledFonts.size() + kept.faces.size() > kept.sweepAt)
        SweepKeptFonts(kept);
}

void KeepScaledFont(cairo_scaled_font_t* scaled)
{
    // Objects in error are left out, so the set holds usable fonts alone.
    if (scaled && cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS)
        Keep(Kept().scaledFonts, scaled, cairo_scaled_font_reference);
}
} // namespace
} // namespace Detail

// The mutex is not recursive. A thread that holds it must not call functions that take it
// themselves, such as TextExtentOfUtf8, TextOutW or the first CreateCairoFontFaceForHFONT for a
// font, or it would wait for itself.
std::unique_lock<std::mutex> LockCairoText()
{
    return std::unique_lock<std::mutex>(Detail::TextMutex());
}

void KeepCairoFontFace(cairo_font_face_t* face)
{
    if (face && cairo_font_face_status(face) == CAIRO_STATUS_SUCCESS)
        Detail::Keep(Detail::Kept().faces, face, cairo_font_face_reference);
}

cairo_scaled_font_t* KeepCairoContextFonts(cairo_t* context)
{
    // Asking for the scaled font makes cairo build it from the context's present face, size,
    // options and transformation, so those have to be set first. The pointer belongs to the
    // context; the caller does not release it.
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(context);
    KeepCairoFontFace(cairo_get_font_face(context));
    Detail::KeepScaledFont(scaled);
    return scaled;
}

// Returns the old limit, so it can be put back afterwards.
size_t Testing::SetKeptCairoFontLimit(size_t limit)
{
    const std::unique_lock<std::mutex> lock = LockCairoText();
    Detail::KeptFonts& kept = Detail::Kept();
    const size_t old = kept.limit;
    kept.limit = limit;
    // Sweeps right away, which also recomputes the threshold; a new limit would otherwise wait for
    // the next sweep at the old one. Objects still in use stay even when they exceed the limit.
    Detail::SweepKeptFonts(kept);
    return old;
}

size_t Testing::KeptCairoFontCount()
{
    const std::unique_lock<std::mutex> lock = LockCairoText();
    return Detail::Kept().scaledFonts.size() + Detail::Kept().faces.size();
}

namespace Detail
{
namespace
{
// Fontconfig's match runs outside the text lock (it may load the configuration).
cairo_font_face_t* MatchFace(const LOGFONTW& logFont)
{
    FcPattern* pattern = FcPatternCreate();
    const std::string family = FaceName(logFont);
    // Fontconfig copies the string, so `family` need not outlive the pattern. An empty name asks
    // for the generic sans-serif family.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
    // Weight 0 means "not specified" and becomes normal; others are held to 1 to 1000, so 5000 is
    // matched as 1000.
    const int weight = logFont.lfWeight == 0 ? FW_NORMAL : std::clamp<int>(logFont.lfWeight, 1, 1000);
    // Fontconfig counts weights on its own scale, where 400 corresponds to 80 and 700 to 200, so
    // the value has to be converted.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, logFont.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects both substitutions to have been made: the configuration's rules and
    // aliases first, then defaults for what the pattern still lacks.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    const std::unique_lock<std::mutex> lock = LockCairoText();
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    // The face holds what it needs of the pattern, so ours is released whether or not the face
    // turns out usable.
    FcPatternDestroy(match);
    // Cairo reports failure through a face in an error state, not through null, hence the status
    // test.
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    KeepCairoFontFace(face);
    return face;
}

// Matches the face on first use; other threads asking for the same font wait until it is done. The
// match takes the text lock, so this must be called before locking, as the measuring and drawing
// functions do. The face returned is borrowed from the font.
cairo_font_face_t* FaceOf(GdiFont& font)
{
    std::call_once(font.faceMade, [&font] { font.face = MatchFace(font.logFont); });
    return font.face;
}

// A new scaled font, kept as well (text lock held).
cairo_scaled_font_t* ScaledFont(cairo_font_face_t* face, double size, cairo_antialias_t antialias)
{
    cairo_matrix_t matrix, identity;
    // The size is put in the font matrix and the transformation is the identity, so extents come
    // out in pixels.
    cairo_matrix_init_scale(&matrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias);
    // Keeps widths and heights unrounded. TextOutW sets the same option, so text is drawn with the
    // advances that were measured; the two places have to agree.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &identity, options);
    cairo_font_options_destroy(options);
    KeepScaledFont(scaled);
    return scaled;
}

// The em height in pixels of a font of `face` (text lock held): a negative
// lfHeight is the em height, a positive one the cell height (ascent plus descent).
double EmHeight(const GdiFont& font, cairo_font_face_t* face)
{
    const LONG height = font.logFont.lfHeight;
    if (height < 0)
        return -double(height);
    if (height == 0)
        return kDefaultEmHeight;
    // Extents scale with the size, so a font of size 1 gives the cell height per unit of em. With
    // ascent 0.9 and descent 0.35 the cell is 1.25, and lfHeight 20 gives an em of 16.
    cairo_scaled_font_t* unit = ScaledFont(face, 1.0, CAIRO_ANTIALIAS_DEFAULT);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(unit, &extents);
    cairo_scaled_font_destroy(unit);
    const double cell = extents.ascent + extents.descent;
    // A face that reports no height would cause a division by zero, so the requested height is
    // used as the em instead.
    return cell > 0 ? height / cell : double(height);
}

cairo_antialias_t Antialias(BYTE quality)
{
    switch (quality)
    {
    case NONANTIALIASED_QUALITY:
        return CAIRO_ANTIALIAS_NONE;
    case ANTIALIASED_QUALITY:
        return CAIRO_ANTIALIAS_GRAY;
    default:
        return CAIRO_ANTIALIAS_DEFAULT;
    }
}

// Falls back to the system font when the selected handle no longer names a font, so text calls
// still work after the font was deleted.
GdiFont* SelectedFont(const GdiDC& dc)
{
    GdiFont* font = FindFont(dc.state.font);
    return font ? font : FindFont(StockFont(SYSTEM_FONT));
}

// Unrounded pixel values; the callers round them, and all of them in the same way.
struct Metrics
{
    double em = 0;
    double ascent = 0;
    double descent = 0;
};

// The metrics of a font of `face` (text lock held), and its scaled font (the
// caller releases it) when asked for.
void MeasureFont(const GdiFont& font, cairo_font_face_t* face, Metrics& metrics,
                 cairo_scaled_font_t** scaledOut = nullptr)
{
    // The em has to be known first: for a positive lfHeight it takes a separate scaled font to
    // find it.
    metrics.em = EmHeight(font, face);
    cairo_scaled_font_t* scaled = ScaledFont(face, metrics.em, Antialias(font.logFont.lfQuality));
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(scaled, &extents);
    metrics.ascent = extents.ascent;
    metrics.descent = extents.descent;
    if (scaledOut)
        *scaledOut = scaled;
    else
        cairo_scaled_font_destroy(scaled);
}

HFONT MakeFont(const LOGFONTW& logFont, bool stock)
{
    auto font = std::make_unique<GdiFont>();
    font->logFont = logFont;
    // Forces a terminator, so a caller's unterminated name loses its last character instead of
    // running on.
    font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    font->stock = stock;
    return static_cast<HFONT>(AddObject(std::move(font)));
}

// Two separate handles with the same description: an em height of 12 pixels, normal weight.
struct StockFonts
{
    HFONT system;
    HFONT gui;
    StockFonts()
    {
        LOGFONTW logFont{};
        logFont.lfHeight = -12;
        logFont.lfWeight = FW_NORMAL;
        const char16_t name[] = u"DejaVu Sans";
        // The size includes the terminator: 12 units for this name, well within the face name
        // array.
        std::memcpy(logFont.lfFaceName, name, sizeof name);
        system = MakeFont(logFont, true);
        gui = MakeFont(logFont, true);
    }
};
} // namespace

// A null buffer asks for the size needed. Otherwise the copy is cut to the caller's size, so a
// buffer of 10 bytes gets the first 10 bytes and the result is 10.
int GetFontObject(HGDIOBJ handle, int size, LPVOID buffer)
{
    GdiFont* font = FindFont(handle);
    if (!font)
        return 0;
    if (!buffer)
        return sizeof(LOGFONTW);
    if (size <= 0)
        return 0;
    const int copied = std::min<int>(size, sizeof(LOGFONTW));
    std::memcpy(buffer, &font->logFont, copied);
    return copied;
}

// Made on the first call and not destroyed afterwards. Indexes other than SYSTEM_FONT share the
// second font.
HGDIOBJ StockFont(int index)
{
    static StockFonts* fonts = new StockFonts;
    return index == SYSTEM_FONT ? fonts->system : fonts->gui;
}
} // namespace Detail

using namespace Detail;

// Stores the description without matching a face, so an unknown face name does not fail here;
// FaceOf looks for the nearest match on first use.
HFONT CreateFontIndirectW(const LOGFONTW* logFont)
{
    if (!logFont)
        return Fail(ERROR_INVALID_PARAMETER, HFONT(nullptr));
    return MakeFont(*logFont, false);
}

cairo_font_face_t* CreateCairoFontFaceForHFONT(HFONT handle)
{
    GdiFont* font = FindFont(handle);
    cairo_font_face_t* face = font ? FaceOf(*font) : nullptr;
    return face ? cairo_font_face_reference(face) : nullptr;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics)
{
    GdiDC* dc = FindDC(hdc);
    GdiFont* font = dc ? SelectedFont(*dc) : nullptr;
    cairo_font_face_t* face = font && metrics ? FaceOf(*font) : nullptr;
    if (!face)
        return FALSE;
    Metrics measured;
    {
        // Held for the measuring alone: the call to GetTextExtentPoint32W further down takes the
        // same lock.
        const std::unique_lock<std::mutex> lock = LockCairoText();
        MeasureFont(*font, face, measured);
    }
    TEXTMETRICW tm{};
    // Rounds up to whole pixels, but the small allowance keeps floating point noise from adding
    // one: 12.3 becomes 13, while 12.0000001 stays 12.
    tm.tmAscent = static_cast<LONG>(std::ceil(measured.ascent - 1e-6));
    tm.tmDescent = static_cast<LONG>(std::ceil(measured.descent - 1e-6));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // What the cell has beyond the em: a height of 19 with an em of 16 gives 3. It is held at 0
    // for faces whose cell is smaller than their em.
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(std::lround(measured.em)));
    SIZE average{};
    const char16_t sample[] = u"x";
    // The width of a lowercase x stands in for the average character width.
    GetTextExtentPoint32W(hdc, sample, 1, &average);
    tm.tmAveCharWidth = average.cx;
    tm.tmMaxCharWidth = static_cast<LONG>(std::ceil(measured.em));
    tm.tmWeight = font->logFont.lfWeight == 0 ? FW_NORMAL : font->logFont.lfWeight;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFD;
    tm.tmDefaultChar = 0xFFFD;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font->logFont.lfItalic;
    tm.tmUnderlined = font->logFont.lfUnderline;
    tm.tmStruckOut = font->logFont.lfStrikeOut;
    *metrics = tm;
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, SIZE* size)
{
    // Zero length is valid even with null text and measures as width 0 with the full line height.
    if (length < 0 || (length > 0 && !text))
        return FALSE;
    return TextExtentOfUtf8(hdc, ToUtf8(text, length), size);
}

// The shared measuring step for text already in UTF-8. The width is the advance, not the inked
// area, so trailing spaces count. The height depends on the font alone and is rounded like the
// ascent and descent in GetTextMetricsW, so it equals tmHeight.
BOOL Detail::TextExtentOfUtf8(HDC hdc, const std::string& utf8, SIZE* size)
{
    GdiDC* dc = FindDC(hdc);
    GdiFont* font = dc ? SelectedFont(*dc) : nullptr;
    if (!font || !size)
        return FALSE;
    cairo_font_face_t* face = FaceOf(*font);
    if (!face)
        return FALSE;
    Metrics measured;
    cairo_text_extents_t extents{};
    {
        const std::unique_lock<std::mutex> lock = LockCairoText();
        cairo_scaled_font_t* scaled = nullptr;
        MeasureFont(*font, face, measured, &scaled);
        cairo_scaled_font_text_extents(scaled, utf8.c_str(), &extents);
        cairo_scaled_font_destroy(scaled);
    }
    size->cx = static_cast<LONG>(std::lround(extents.x_advance));
    size->cy = static_cast<LONG>(std::ceil(measured.ascent - 1e-6) + std::ceil(measured.descent - 1e-6));
    return TRUE;
}

namespace Detail
{
cairo_t* CreateClippedCairo(HDC hdc, const GdiDC& dc, int x, int y)
{
    cairo_surface_t* surface = CreateCairoSurfaceForDC(hdc);
    if (!surface)
        return nullptr;
    cairo_t* cr = cairo_create(surface);
    // The context keeps its own reference, so the surface now lives until the context is
    // destroyed.
    cairo_surface_destroy(surface);
    if (cairo_region_t* clip = EffectiveClip(dc))
    {
        // The rectangles are gathered in one path and clipped once, which gives their union;
        // clipping to them one by one would leave their intersection. An empty region leaves an
        // empty path, and clipping to that hides everything.
        for (int i = 0, n = cairo_region_num_rectangles(clip); i < n; ++i)
        {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(clip, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
        cairo_region_destroy(clip);
        cairo_clip(cr);
    }
    // Comes after the clip, because the clip is in device coordinates and must not be shifted by
    // the viewport origin.
    cairo_translate(cr, dc.state.viewport.x + x, dc.state.viewport.y + y);
    return cr;
}
} // namespace Detail

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int length)
{
    GdiDC* dc = FindDC(hdc);
    GdiFont* font = dc ? SelectedFont(*dc) : nullptr;
    if (!font || length < 0 || (length > 0 && !text))
        return FALSE;
    cairo_font_face_t* face = FaceOf(*font);
    if (!face)
        return FALSE;
    cairo_t* cr = CreateClippedCairo(hdc, *dc, 0, 0);
    if (!cr)
        return FALSE;
    const std::string utf8 = ToUtf8(text, length);
    // Taken after the face and the surface have been made: both may need locks of their own,
    // FaceOf even this one.
    std::unique_lock<std::mutex> lock = LockCairoText();
    Metrics measured;
    MeasureFont(*font, face, measured);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, measured.em);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, Antialias(font->logFont.lfQuality));
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    // Has to follow the font settings above and precede the first text call, so that the scaled
    // font kept is the one cairo will use for drawing.
    KeepCairoContextFonts(cr);
    const double ascent = std::ceil(measured.ascent - 1e-6);
    // The background goes first, as the glyphs are painted over it. Its box has the rounded
    // advance width and the line height that TextExtentOfUtf8 would report.
    if (dc->state.bkMode == OPAQUE)
    {
        cairo_text_extents_t extents{};
        cairo_text_extents(cr, utf8.c_str(), &extents);
        const COLORREF bk = dc->state.bkColor;
        cairo_set_source_rgb(cr, GetRValue(bk) / 255.0, GetGValue(bk) / 255.0, GetBValue(bk) / 255.0);
        cairo_rectangle(cr, x, y, std::round(extents.x_advance), ascent + std::ceil(measured.descent - 1e-6));
        cairo_fill(cr);
    }
    const COLORREF color = dc->state.textColor;
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    // The given y is the top of the line, while cairo places text by its baseline: y 10 with an
    // ascent of 11.3 gives a baseline at 22.
    cairo_move_to(cr, x, y + ascent);
    cairo_show_text(cr, utf8.c_str());
    // Released before the context goes, since ending its surface may write a shadow back and
    // nothing else should be done under this lock. The context's font references can be dropped
    // unlocked because the kept set still holds them.
    lock.unlock();
    cairo_destroy(cr);
    return TRUE;
}
} // namespace Velmo::Win32
