/*
 * Implements drawing surfaces, their path and their source and mask selectors on one cairo
 * context. The surface, the path and the source selector each hold a reference to that context, so
 * changes made through one are seen by the others. Stroke, fill and clip keep the path, so callers
 * clear it before starting another shape. The mask is kept by the surface itself, outside cairo's
 * state, and used by PaintWithMask alone. Text calls take a shared lock and have the context's
 * fonts kept before cairo touches them. Device contexts and target bitmaps are reached through
 * GetInterface.
 */
#include "Velmo/Graphics/CairoDrawSurface.h"

#include "Platform/Win32/GdiCairo.h"
#include "Velmo/Graphics/BitmapInterface.h"
#include "Velmo/Graphics/CairoPattern.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Velmo::Graphics
{
namespace
{
// Constant-initialised, so it is already null before any static initialiser runs and a maker
// registered by another unit during start-up is not overwritten. Null means no target bitmaps are
// offered.
std::atomic<ContextTargetBitmapMaker> contextTargetBitmapMaker{nullptr};

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Halves away from zero.
double RoundHalfAway(double value)
{
    return std::round(value);
}

// The clip rectangles of a context; owns cairo's list.
class CairoRectanglesIterator : public Containers::IConstIterator<Geometry::Rectangle<double>>
{
public:
    explicit CairoRectanglesIterator(cairo_rectangle_list_t* list) : m_list(list) {}
    ~CairoRectanglesIterator() override { cairo_rectangle_list_destroy(m_list); }
    CairoRectanglesIterator(const CairoRectanglesIterator&) = delete;
    CairoRectanglesIterator& operator=(const CairoRectanglesIterator&) = delete;

    bool IsAtEnd() const override { return !m_list || m_index < 0 || m_index >= m_list->num_rectangles; }
    // At -1 the iterator is at its end, and Next leaves it there; only Begin starts it again.
    void Stop() override { m_index = -1; }
    void Begin() override { m_index = 0; }
    void Next() override
    {
        if (m_index >= 0)
            ++m_index;
    }
    const Geometry::Rectangle<double>* Get() const override
    {
        if (IsAtEnd())
            return nullptr;
        const cairo_rectangle_t& r = m_list->rectangles[m_index];
        // The result is converted into one member, so a returned pointer shows the next rectangle
        // after the next Get and dies with the iterator.
        m_current = Geometry::Rectangle<double>{r.x, r.y, r.width, r.height};
        return &m_current;
    }

private:
    cairo_rectangle_list_t* m_list;
    int m_index = -1; // a new iterator is at the end
    mutable Geometry::Rectangle<double> m_current;
};

// The numbers are cast straight to cairo's enumerations, so callers must pass values that match
// them.
void SetBitmapPattern(cairo_pattern_t* pattern, int extension, int filter)
{
    cairo_pattern_set_filter(pattern, static_cast<cairo_filter_t>(filter));
    cairo_pattern_set_extend(pattern, static_cast<cairo_extend_t>(extension));
}
} // namespace

// --- CairoPath ---

CairoPath::CairoPath(cairo_t* context) : m_context(cairo_reference(context)) {}

CairoPath::~CairoPath()
{
    // The path's own reference; the context therefore outlives ReleaseContext on the surface until
    // the path is destroyed as well.
    cairo_destroy(m_context);
}

void CairoPath::MoveTo(double x, double y)
{
    cairo_move_to(m_context, x, y);
}

void CairoPath::LineTo(double x, double y)
{
    cairo_line_to(m_context, x, y);
}

void CairoPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    cairo_curve_to(m_context, x1, y1, x2, y2, x3, y3);
}

void CairoPath::Arc(double xc, double yc, double radius, double angle1, double angle2)
{
    // Angles come in degrees and cairo wants radians, 90 becoming about 1.5708. The arc runs
    // towards increasing angles: from 270 to 0 cairo raises the end to 360 and draws a quarter
    // circle.
    cairo_arc(m_context, xc, yc, radius, angle1 * kRadiansPerDegree, angle2 * kRadiansPerDegree);
}

void CairoPath::ArcNegative(double xc, double yc, double radius, double angle1, double angle2)
{
    // Runs towards decreasing angles: from 0 to 270 the end is lowered to -90, again a quarter
    // circle, on the other side from what Arc would draw.
    cairo_arc_negative(m_context, xc, yc, radius, angle1 * kRadiansPerDegree, angle2 * kRadiansPerDegree);
}

void CairoPath::Rectangle(double x, double y, double w, double h)
{
    cairo_rectangle(m_context, x, y, w, h);
}

void CairoPath::RelMoveTo(double dx, double dy)
{
    // The relative calls need a current point; without one cairo puts the context into an error
    // state, in which later drawing has no effect.
    cairo_rel_move_to(m_context, dx, dy);
}

void CairoPath::RelLineTo(double dx, double dy)
{
    cairo_rel_line_to(m_context, dx, dy);
}

void CairoPath::RelCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    cairo_rel_curve_to(m_context, dx1, dy1, dx2, dy2, dx3, dy3);
}

void CairoPath::Text(const char* utf8)
{
    if (!utf8)
        return;
    // The lock covers both keeping the fonts and using them, as in the other text methods.
    const std::unique_lock<std::mutex> lock = Win32::LockCairoText();
    Win32::KeepCairoContextFonts(m_context);
    cairo_text_path(m_context, utf8);
}

void CairoPath::NewSubPath()
{
    // The next arc then starts on its own instead of being joined by a line to the previous point.
    cairo_new_sub_path(m_context);
}

void CairoPath::Close()
{
    cairo_close_path(m_context);
}

void CairoPath::Clear()
{
    cairo_new_path(m_context);
}

Geometry::Rectangle<double> CairoPath::GetExtents()
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_path_extents(m_context, &x1, &y1, &x2, &y2);
    // cairo reports two corners, turned here into origin and size. An empty path gives all zeros,
    // and line width is not counted.
    return Geometry::Rectangle<double>{x1, y1, x2 - x1, y2 - y1};
}

// --- selectors ---

CairoDrawSurface::CairoSourcePatternSelector::CairoSourcePatternSelector(cairo_t* context)
    : m_context(cairo_reference(context))
{
}

CairoDrawSurface::CairoSourcePatternSelector::~CairoSourcePatternSelector()
{
    cairo_destroy(m_context);
}

void CairoDrawSurface::CairoSourcePatternSelector::SetRGB(double r, double g, double b)
{
    cairo_set_source_rgb(m_context, r, g, b);
}

void CairoDrawSurface::CairoSourcePatternSelector::SetRGBA(double r, double g, double b, double a)
{
    cairo_set_source_rgba(m_context, r, g, b, a);
}

void CairoDrawSurface::CairoSourcePatternSelector::SetBitmap(const IBitmap& bitmap, double x, double y,
                                                              int extension, int filter)
{
    cairo_surface_t* surface = CreateCairoSurfaceForBitmap(bitmap);
    if (!surface)
    {
        // A fully transparent source replaces the previous one, so a failed bitmap does not leave
        // the old colour to be painted.
        cairo_set_source_rgba(m_context, 0, 0, 0, 0);
        return;
    }
    // (x, y) is the bitmap point that lands on the user origin: with x = 10, column 10 is drawn at
    // 0, hence the minus signs.
    cairo_set_source_surface(m_context, surface, -x, -y);
    cairo_surface_destroy(surface);
    // cairo has just made a new pattern for the surface, so filter and extension can only be set
    // after it; the pattern is borrowed and not destroyed here.
    SetBitmapPattern(cairo_get_source(m_context), extension, filter);
}

void CairoDrawSurface::CairoMaskPatternSelector::SetRGB(double r, double g, double b)
{
    cairo_pattern_t* pattern = cairo_pattern_create_rgb(r, g, b);
    // SetMaskPattern takes its own reference, so the local one is dropped right after.
    m_surface->SetMaskPattern(pattern);
    cairo_pattern_destroy(pattern);
}

void CairoDrawSurface::CairoMaskPatternSelector::SetRGBA(double r, double g, double b, double a)
{
    cairo_pattern_t* pattern = cairo_pattern_create_rgba(r, g, b, a);
    m_surface->SetMaskPattern(pattern);
    cairo_pattern_destroy(pattern);
}

void CairoDrawSurface::CairoMaskPatternSelector::SetBitmap(const IBitmap& bitmap, double x, double y, int extension,
                                                            int filter)
{
    cairo_surface_t* surface = CreateCairoSurfaceForBitmap(bitmap);
    if (!surface)
    {
        // Without a mask PaintWithMask paints everything, the opposite of the transparent source
        // used when a source bitmap fails.
        m_surface->SetMaskPattern(nullptr);
        return;
    }
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t matrix;
    // A pattern matrix maps user space to the bitmap, so plus x here gives the same placement as
    // minus x in the source selector: user 0 reads column x.
    cairo_matrix_init_translate(&matrix, x, y);
    cairo_pattern_set_matrix(pattern, &matrix);
    SetBitmapPattern(pattern, extension, filter);
    m_surface->SetMaskPattern(pattern);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

// --- surface ---

CairoDrawSurface::CairoDrawSurface(cairo_t* context)
    : m_context(cairo_reference(context)), m_path(context), m_maskSelector(this), m_sourceSelector(context)
{
    EnsureCairoInitialised();
}

CairoDrawSurface::~CairoDrawSurface()
{
    // Harmless if a derived class has released the context already, since the pointer is null by
    // then. The path and source selector drop their references after this body.
    ReleaseContext();
    SetMaskPattern(nullptr);
    delete m_targetBitmap;
}

void CairoDrawSurface::ReleaseContext()
{
    if (m_context)
        cairo_destroy(m_context);
    m_context = nullptr;
}

void CairoDrawSurface::SetMaskPattern(cairo_pattern_t* pattern)
{
    // A pattern in an error state would pass its error on to the context when used, so it counts
    // as no mask.
    if (pattern && cairo_pattern_status(pattern) != CAIRO_STATUS_SUCCESS)
        pattern = nullptr;
    // The new pattern is referenced before the old one is dropped, so setting the same pattern
    // again cannot destroy it in between.
    if (pattern)
        cairo_pattern_reference(pattern);
    if (m_mask)
        cairo_pattern_destroy(m_mask);
    m_mask = pattern;
}

const void* CairoDrawSurface::GetInterface(const char* interfaceId) const
{
    return const_cast<CairoDrawSurface*>(this)->GetInterface(interfaceId);
}

void* CairoDrawSurface::GetInterface(const char* interfaceId)
{
    // Once the context is released every interface is refused, including a target bitmap made
    // earlier.
    if (!interfaceId || !m_context)
        return nullptr;
    if (std::strcmp(interfaceId, CairoContextInterfaceId) == 0)
        return m_context;
    if (std::strcmp(interfaceId, DeviceContextInterfaceId) == 0)
        return GetContextDC(m_context);
    if (std::strcmp(interfaceId, TargetBitmapInterfaceId) == 0)
    {
        // Made on first request and then reused. The separate flag also remembers a null answer,
        // so the maker is asked once only. The surface owns the bitmap and deletes it in its
        // destructor, so callers must not.
        if (!m_targetBitmapMade)
        {
            const ContextTargetBitmapMaker maker = contextTargetBitmapMaker.load();
            m_targetBitmap = maker ? maker(m_context) : nullptr;
            m_targetBitmapMade = true;
        }
        return m_targetBitmap;
    }
    return nullptr;
}

void CairoDrawSurface::Paint()
{
    cairo_paint(m_context);
}

void CairoDrawSurface::PaintWithAlpha(double alpha)
{
    cairo_paint_with_alpha(m_context, alpha);
}

void CairoDrawSurface::PaintWithMask()
{
    if (m_mask)
        cairo_mask(m_context, m_mask);
    else
        cairo_paint(m_context);
}

void CairoDrawSurface::StrokePath()
{
    // The preserving variants keep the path, so one shape can be filled and then stroked without
    // being built again.
    cairo_stroke_preserve(m_context);
}

void CairoDrawSurface::FillPath()
{
    cairo_fill_preserve(m_context);
}

void CairoDrawSurface::ClipWithPath()
{
    // A clip can only shrink: the path is intersected with the current clip, and a wider one comes
    // back only through RestoreState.
    cairo_clip_preserve(m_context);
}

void CairoDrawSurface::WriteText(const char* utf8)
{
    if (!utf8)
        return;
    cairo_surface_t* target = cairo_get_target(m_context);
    // On a target with a DC, drawing still pending in cairo is written out before the text is
    // drawn.
    if (target && Win32::GetCairoSurfaceDC(target))
        cairo_surface_flush(target);
    const std::unique_lock<std::mutex> lock = Win32::LockCairoText();
    Win32::KeepCairoContextFonts(m_context);
    // Text starts at the current point, on the baseline, and moves that point to its end.
    cairo_show_text(m_context, utf8);
}

void CairoDrawSurface::SaveState()
{
    // Covers cairo's state only: neither the current path nor the mask of this class returns with
    // RestoreState. Each save needs its restore, as an unmatched restore is an error for the
    // context.
    cairo_save(m_context);
}

void CairoDrawSurface::RestoreState()
{
    cairo_restore(m_context);
}

void CairoDrawSurface::PushGroup()
{
    // Drawing goes to a temporary surface until PopGroup returns it as a pattern. cairo saves the
    // state here and restores it there, so settings changed inside the group are undone.
    cairo_push_group(m_context);
}

IDrawPattern* CairoDrawSurface::PopGroup()
{
    return CairoPattern::Adopt(this, cairo_pop_group(m_context));
}

void CairoDrawSurface::ShowPage()
{
    cairo_show_page(m_context);
}

void CairoDrawSurface::Flush()
{
    // Does nothing once the context is released, whereas the drawing methods use it unchecked.
    if (cairo_surface_t* target = m_context ? cairo_get_target(m_context) : nullptr)
        cairo_surface_flush(target);
}

void CairoDrawSurface::MarkDirty()
{
    // Needed after pixels were written behind cairo's back; otherwise it may go on using what it
    // remembers of them.
    if (cairo_surface_t* target = m_context ? cairo_get_target(m_context) : nullptr)
        cairo_surface_mark_dirty(target);
}

void CairoDrawSurface::GetDeviceScale(double& sx, double& sy)
{
    sx = sy = 0;
    cairo_surface_t* target = m_context ? cairo_get_target(m_context) : nullptr;
    if (!target)
        return;
    double dx = 1, dy = 1;
    // The distance (1, 1) goes through the current transform and is then multiplied by the
    // surface's scale: a scale of 2 on a surface of 1.5 gives 3. The values are signed, so a turn
    // by 90 degrees gives a negative x. Without a target both stay 0.
    cairo_user_to_device_distance(m_context, &dx, &dy);
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    sx = dx * scaleX;
    sy = dy * scaleY;
}

void CairoDrawSurface::SnapToDevicePixels(double& x, double& y)
{
    cairo_user_to_device(m_context, &x, &y);
    double sx = 1, sy = 1, ox = 0, oy = 0;
    if (cairo_surface_t* target = cairo_get_target(m_context))
    {
        cairo_surface_get_device_scale(target, &sx, &sy);
        cairo_surface_get_device_offset(target, &ox, &oy);
    }
    if (sx == 0)
        sx = 1;
    if (sy == 0)
        sy = 1;
    // Rounding is done in real pixels, with scale and offset applied, and then undone: at scale 2
    // and offset 0 a device x of 10.3 becomes 20.6, is rounded to 21 and returns as 10.5. The zero
    // checks above keep the division valid.
    x = (RoundHalfAway(sx * x + ox) - ox) / sx;
    y = (RoundHalfAway(sy * y + oy) - oy) / sy;
    cairo_device_to_user(m_context, &x, &y);
}

void CairoDrawSurface::SetAntialias(int antialias)
{
    // As with the setters below, the number is cast unchecked to cairo's enumeration.
    cairo_set_antialias(m_context, static_cast<cairo_antialias_t>(antialias));
}

void CairoDrawSurface::SetBlendMode(int blendOperator)
{
    cairo_set_operator(m_context, static_cast<cairo_operator_t>(blendOperator));
}

void CairoDrawSurface::SetFillRule(int fillRule)
{
    cairo_set_fill_rule(m_context, static_cast<cairo_fill_rule_t>(fillRule));
}

void CairoDrawSurface::SetTolerance(double tolerance)
{
    cairo_set_tolerance(m_context, tolerance);
}

void CairoDrawSurface::SetLineWidth(double width)
{
    // Measured in user space with the transform in force when stroking, not the one in force now.
    cairo_set_line_width(m_context, width);
}

void CairoDrawSurface::SetLineCap(int cap)
{
    cairo_set_line_cap(m_context, static_cast<cairo_line_cap_t>(cap));
}

void CairoDrawSurface::SetLineJoin(int join)
{
    cairo_set_line_join(m_context, static_cast<cairo_line_join_t>(join));
}

void CairoDrawSurface::SetDash(const double* dashes, int count, double offset)
{
    // A null array or a count of zero or less switches dashing off.
    cairo_set_dash(m_context, dashes, dashes ? std::max(count, 0) : 0, offset);
}

void CairoDrawSurface::Translate(double x, double y)
{
    // Transforms are added to the current one, and the latest acts on coordinates first:
    // Translate(10, 0) followed by Scale(2, 2) sends x = 5 to 20.
    cairo_translate(m_context, x, y);
}

void CairoDrawSurface::Scale(double sx, double sy)
{
    cairo_scale(m_context, sx, sy);
}

void CairoDrawSurface::Rotate(double degrees)
{
    // The angle is brought into 0 to 360, so -90 becomes 270. The negated test also lets NaN
    // through to the check below, which ignores it together with a zero angle.
    double a = std::fmod(degrees, 360.0);
    if (!(a >= 0))
        a += 360.0;
    if (a == 0 || std::isnan(a))
        return;
    cairo_matrix_t matrix;
    // Quarter turns use exact matrices: the sine and cosine of these angles carry tiny rounding
    // errors that would leave edges slightly off the pixel grid.
    if (a == 90)
        cairo_matrix_init(&matrix, 0, 1, -1, 0, 0, 0);
    else if (a == 180)
        cairo_matrix_init(&matrix, -1, 0, 0, -1, 0, 0);
    else if (a == 270)
        cairo_matrix_init(&matrix, 0, -1, 1, 0, 0, 0);
    else
        cairo_matrix_init_rotate(&matrix, a * M_PI / 180.0);
    cairo_transform(m_context, &matrix);
}

Geometry::Rectangle<double> CairoDrawSurface::GetClipExtents()
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(m_context, &x1, &y1, &x2, &y2);
    return Geometry::Rectangle<double>{x1, y1, x2 - x1, y2 - y1};
}

Containers::IConstIterator<Geometry::Rectangle<double>>* CairoDrawSurface::GetClipRectangles()
{
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(m_context);
    if (!list)
        return nullptr;
    // cairo reports failure when the clip is not made of user-space rectangles, for example a
    // round one. Even then the list has to be destroyed.
    if (list->status != CAIRO_STATUS_SUCCESS)
    {
        cairo_rectangle_list_destroy(list);
        return nullptr;
    }
    // The iterator takes over the list and starts at its end, so the caller must call Begin before
    // reading.
    return new CairoRectanglesIterator(list);
}

bool CairoDrawSurface::IsInClip(double x, double y)
{
    return cairo_in_clip(m_context, x, y);
}

Geometry::Rectangle<double> CairoDrawSurface::GetTextExtents(const char* utf8, int mode)
{
    cairo_text_extents_t extents{};
    cairo_font_extents_t font{};
    {
        const std::unique_lock<std::mutex> lock = Win32::LockCairoText();
        // The scaled font is used for the line metrics below while the lock is still held.
        cairo_scaled_font_t* scaled = Win32::KeepCairoContextFonts(m_context);
        cairo_text_extents(m_context, utf8 ? utf8 : "", &extents);
        if (mode == kTextAsTypographicLine)
            cairo_scaled_font_extents(scaled, &font);
    }
    Geometry::Rectangle<double> result;
    // The box always includes the starting point and any overhang to its left: a bearing of -2
    // with an advance of 50 gives x = -2 and width 52, a bearing of 3 gives x = 0 and width 50.
    result.x = std::min(extents.x_bearing, 0.0);
    result.width = std::max(-extents.x_bearing, 0.0) + extents.x_advance;
    result.y = extents.y_bearing;
    result.height = extents.height;
    if (mode == kTextAsTypographicLine)
    {
        // A typographic line takes its height from the font, whatever the characters: ascent 12
        // and descent 4 give y = -12 and height 16. y is negative because the origin lies on the
        // baseline.
        result.y = -font.ascent;
        result.height = font.ascent + font.descent;
    }
    return result;
}

void CairoDrawSurface::GetTextSize(const char* utf8, int mode, double& width, double& height)
{
    const Geometry::Rectangle<double> extents = GetTextExtents(utf8, mode);
    width = extents.width;
    height = extents.height;
}

void CairoDrawSurface::SelectFontFace(const char* family, int slant, int weight)
{
    // As cairo_select_font_face, with the face made and kept under the text lock.
    cairo_font_face_t* face = nullptr;
    {
        const std::unique_lock<std::mutex> lock = Win32::LockCairoText();
        face = cairo_toy_font_face_create(family ? family : "", static_cast<cairo_font_slant_t>(slant),
                                          static_cast<cairo_font_weight_t>(weight));
        Win32::KeepCairoFontFace(face);
    }
    cairo_set_font_face(m_context, face);
    // The context holds its own reference to the face.
    cairo_font_face_destroy(face);
}

void CairoDrawSurface::SetFontSize(double size)
{
    cairo_set_font_size(m_context, size);
}

void CairoDrawSurface::SetFont(Win32::HFONT font)
{
    if (!font)
    {
        // A null face returns the context to cairo's default font; the size is left as it is.
        cairo_set_font_face(m_context, nullptr);
        return;
    }
    CFontDescription description;
    ReadFontDescription(font, description);
    ApplyFont(font, description);
}

void CairoDrawSurface::SetFont(const IFont* font)
{
    if (!font)
    {
        // The cast selects the handle overload; a plain nullptr would fit both.
        SetFont(static_cast<Win32::HFONT>(nullptr));
        return;
    }
    ApplyFont(font->GetHFONT(), font->GetDescription());
}

void CairoDrawSurface::ApplyFont(Win32::HFONT font, const IFontDescription& description)
{
    cairo_font_options_t* options = cairo_font_options_create();
    // Starting from the current options changes antialiasing alone, and a quality not listed below
    // keeps even that.
    cairo_get_font_options(m_context, options);
    switch (description.GetQuality())
    {
    case kFontQualityDefault:
    case kFontQualityClearType:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_SUBPIXEL);
        break;
    case kFontQualityAntialiased:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        break;
    case kFontQualityNotAntialiased:
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        break;
    default:
        break;
    }
    cairo_set_font_options(m_context, options);
    cairo_font_options_destroy(options);
    // Without a handle the face is chosen by name, any weight above 400 counting as bold, and the
    // current font size stays.
    if (!font)
    {
        SelectFontFace(description.GetFaceName(), description.IsItalic() ? kFontSlantItalic : kFontSlantNormal,
                       description.GetWeight() > 400 ? kFontWeightBold : kFontWeightNormal);
        return;
    }
    cairo_font_face_t* face = Win32::CreateCairoFontFaceForHFONT(font);
    // The new antialiasing is already in force here, but the previous face and size remain.
    if (!face)
        return;
    cairo_set_font_face(m_context, face);
    cairo_font_face_destroy(face);
    // The size is taken from the font as measured for the target's DC.
    SetFontSize(GetFontCharacterHeight(font, static_cast<Win32::HDC>(GetInterface(DeviceContextInterfaceId))));
}

IDrawPattern* CairoDrawSurface::NewRGB(double r, double g, double b)
{
    return CairoPattern::Adopt(this, cairo_pattern_create_rgb(r, g, b));
}

IDrawPattern* CairoDrawSurface::NewRGBA(double r, double g, double b, double a)
{
    return CairoPattern::Adopt(this, cairo_pattern_create_rgba(r, g, b, a));
}

IDrawPattern* CairoDrawSurface::NewBitmapPattern(const IBitmap& bitmap, double x, double y)
{
    cairo_surface_t* surface = CreateCairoSurfaceForBitmap(bitmap);
    if (!surface)
        return nullptr;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    // The pattern keeps the surface alive from here on.
    cairo_surface_destroy(surface);
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, -x, -y);
    cairo_pattern_set_matrix(pattern, &matrix);
    return CairoPattern::Adopt(this, pattern);
}

IGradientDrawPattern* CairoDrawSurface::NewLinearGradient(double x0, double y0, double x1, double y1)
{
    return CairoGradientPattern::Adopt(this, cairo_pattern_create_linear(x0, y0, x1, y1));
}

IGradientDrawPattern* CairoDrawSurface::NewRadialGradient(double cx0, double cy0, double radius1, double cx1,
                                                          double cy1, double radius2)
{
    return CairoGradientPattern::Adopt(this, cairo_pattern_create_radial(cx0, cy0, radius1, cx1, cy1, radius2));
}

void SetContextTargetBitmapMaker(ContextTargetBitmapMaker maker)
{
    // Surfaces that have already asked for their target bitmap keep the answer they got.
    contextTargetBitmapMaker.store(maker);
}

IDrawSurface* CreateDrawSurfaceOnCairoSurface(cairo_surface_t* surface)
{
    if (!surface)
        return nullptr;
    EnsureCairoInitialised();
    cairo_t* context = cairo_create(surface);
    IDrawSurface* result = nullptr;
    // cairo_create reports failure through the status and does not return null, so the context is
    // destroyed below in both cases; on success the new surface holds references of its own.
    if (cairo_status(context) == CAIRO_STATUS_SUCCESS)
        result = new CairoDrawSurface(context);
    cairo_destroy(context);
    return result;
}
} // namespace Velmo::Graphics
