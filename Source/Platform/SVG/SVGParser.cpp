/*
 * Turns SVG text into an SVGImage whose outlines, stroke widths and gradients are already mapped
 * into image pixels. ParseSVG loads the XML, indexes the gradients by id, derives the picture size
 * and base matrix from the root, then walks the elements in document order. The walk hands a copy
 * of the inherited attributes down the tree, builds an outline per drawable element, resolves its
 * fill and stroke, and appends the shape. Gradients have to be indexed and the viewport known
 * before the walk, because shapes refer to both. A point budget, a shape limit and a depth limit
 * bound the work; exceeding them while walking fails the parse with a message.
 */
#include "Platform/SVG/SVGParser.h"

#include "Platform/SVG/SVGNumbers.h"
#include "Platform/SVG/SVGPathBuilder.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace Velmo::Platform::SVG
{

namespace
{

// 2-D affine matrices as (a, b, c, d, e, f): x' = a x + c y + e, y' = b x + d y + f.
struct Matrix
{
    // Identity by default, so an element or gradient without a transform leaves its points where
    // they are.
    float m[6] = {1, 0, 0, 1, 0, 0};
};

// The matrix that applies `first`, then `then`.
Matrix Compose(const Matrix& first, const Matrix& then)
{
    // Order matters. Scaling by 2 and then translating by (10, 0) gives (2, 0, 0, 2, 10, 0), which
    // sends x = 1 to 12. With the arguments swapped the offset is scaled too, e becomes 20 and x =
    // 1 lands on 22.
    const float* t = first.m;
    const float* s = then.m;
    Matrix r;
    r.m[0] = t[0] * s[0] + t[1] * s[2];
    r.m[1] = t[0] * s[1] + t[1] * s[3];
    r.m[2] = t[2] * s[0] + t[3] * s[2];
    r.m[3] = t[2] * s[1] + t[3] * s[3];
    r.m[4] = t[4] * s[0] + t[5] * s[2] + s[4];
    r.m[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    return r;
}

// Fails for a matrix that collapses the plane to a line or point (determinant near zero) or is not
// finite, and then leaves `out` untouched. `out` must be a different object from `in`, since
// entries of `in` are still read after the first one is written.
bool Invert(const Matrix& in, Matrix& out)
{
    const float* t = in.m;
    const double det = double(t[0]) * t[3] - double(t[2]) * t[1];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    // Entries are computed in double and narrowed at the end, which limits the rounding error when
    // large offsets nearly cancel.
    const double inv = 1.0 / det;
    out.m[0] = float(t[3] * inv);
    out.m[2] = float(-t[2] * inv);
    out.m[4] = float((double(t[2]) * t[5] - double(t[3]) * t[4]) * inv);
    out.m[1] = float(-t[1] * inv);
    out.m[3] = float(t[0] * inv);
    out.m[5] = float((double(t[1]) * t[4] - double(t[0]) * t[5]) * inv);
    return true;
}

void Apply(const Matrix& t, float& x, float& y)
{
    // The new x is held back because the y line below still needs the old one.
    const float nx = t.m[0] * x + t.m[2] * y + t.m[4];
    y = t.m[1] * x + t.m[3] * y + t.m[5];
    x = nx;
}

// One factor for stroke widths, which cannot follow a non-uniform transform: the mean length of
// the two transformed unit axes. scale(2, 4) gives 3, and a pure rotation gives 1.
float AverageScale(const Matrix& t)
{
    const float sx = std::sqrt(t.m[0] * t.m[0] + t.m[1] * t.m[1]);
    const float sy = std::sqrt(t.m[2] * t.m[2] + t.m[3] * t.m[3]);
    return (sx + sy) * 0.5f;
}

Matrix Translation(float x, float y) { return {{1, 0, 0, 1, x, y}}; }
Matrix Scaling(float x, float y) { return {{x, 0, 0, y, 0, 0}}; }

// "transform" lists: applied right to left to the element's points.
Matrix ParseTransform(const char* s)
{
    // Starts as identity and grows by one operation per round. A null string returns it unchanged,
    // and a malformed or unknown operation ends the loop, keeping what was read before it.
    Matrix result;
    if (!s)
        return result;
    while (*s)
    {
        while (IsSpace(*s) || *s == ',')
            ++s;
        const char* name = s;
        while ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z'))
            ++s;
        const std::string word(name, s);
        while (IsSpace(*s))
            ++s;
        if (word.empty() || *s != '(')
            break;
        ++s;
        float a[6] = {0, 0, 0, 0, 0, 0};
        int n = 0;
        for (;;)
        {
            SkipSeparators(s);
            float v;
            // A seventh number is not consumed, so the text does not stand at the closing
            // parenthesis afterwards and the list ends there. The count is tested first to keep
            // writes inside the array.
            if (n < 6 && ScanNumber(s, v))
                a[n++] = v;
            else
                break;
        }
        if (*s != ')')
            break;
        ++s;
        Matrix t;
        // The argument count is part of the match: a known name with too few numbers falls through
        // to the final branch and stops the parse. A missing second value means 0 for translate,
        // but the same factor again for scale.
        if (word == "matrix" && n == 6)
            std::copy(a, a + 6, t.m);
        else if (word == "translate" && n >= 1)
            t = Translation(a[0], n > 1 ? a[1] : 0.0f);
        else if (word == "scale" && n >= 1)
            t = Scaling(a[0], n > 1 ? a[1] : a[0]);
        else if (word == "rotate" && n >= 1)
        {
            // Angles are given in degrees.
            const float r = a[0] * float(M_PI) / 180.0f;
            const Matrix rot{{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0}};
            // With a pivot, the pivot is moved to the origin, the rotation applied, and the pivot
            // moved back. For rotate(90 10 0) the point (10, 0) therefore stays in place.
            t = n >= 3 ? Compose(Compose(Translation(-a[1], -a[2]), rot), Translation(a[1], a[2])) : rot;
        }
        else if (word == "skewX" && n >= 1)
            t = {{1, 0, std::tan(a[0] * float(M_PI) / 180.0f), 1, 0, 0}};
        else if (word == "skewY" && n >= 1)
            t = {{1, std::tan(a[0] * float(M_PI) / 180.0f), 0, 1, 0, 0}};
        else
            break;
        // The newest operation goes in front of the earlier ones, so the last in the list acts
        // first on a point. "translate(10 0) scale(2)" takes x = 1 to 2 and then to 12.
        result = Compose(t, result);
    }
    return result;
}

// Colour keywords of the reference parser's default table.
const std::map<std::string, uint32_t>& ColorNames()
{
    static const std::map<std::string, uint32_t> names = {
        {"red", PackColor(255, 0, 0)},       {"green", PackColor(0, 128, 0)},
        {"blue", PackColor(0, 0, 255)},      {"yellow", PackColor(255, 255, 0)},
        {"cyan", PackColor(0, 255, 255)},    {"magenta", PackColor(255, 0, 255)},
        {"black", PackColor(0, 0, 0)},       {"grey", PackColor(128, 128, 128)},
        {"gray", PackColor(128, 128, 128)},  {"white", PackColor(255, 255, 255)},
        {"orange", PackColor(255, 165, 0)},  {"lime", PackColor(0, 255, 0)},
        {"navy", PackColor(0, 0, 128)},      {"silver", PackColor(192, 192, 192)},
        {"maroon", PackColor(128, 0, 0)},    {"purple", PackColor(128, 0, 128)},
        {"teal", PackColor(0, 128, 128)},    {"olive", PackColor(128, 128, 0)},
        {"transparent", PackColor(0, 0, 0, 0)},
    };
    return names;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Negative marks a character that is not a hex digit; ParseColor tests for it.
    return -1;
}

uint8_t ClampByte(float v)
{
    // Clamping comes first so that the cast stays in range: 255 becomes 255.5 and truncates to
    // 255. Adding a half rounds to nearest, so an opacity of 0.5, scaled to 127.5, gives 128.
    return uint8_t(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// A colour value without its alpha; false for "none" and url references.
uint32_t ParseColor(const char* s, uint32_t currentColor)
{
    // The returned alpha byte is zero on each path; callers put their own opacity there.
    while (IsSpace(*s))
        ++s;
    std::string value(s);
    while (!value.empty() && IsSpace(value.back()))
        value.pop_back();
    if (value == "currentcolor")
        return currentColor & 0x00FFFFFF;
    if (!value.empty() && value[0] == '#')
    {
        int d[6];
        const size_t n = value.size() - 1;
        // At most six digits are converted, which keeps the index inside `d`. A character that is
        // not a hex digit makes the whole colour black.
        for (size_t i = 0; i < n && i < 6; ++i)
            if ((d[i] = HexDigit(value[i + 1])) < 0)
                return 0;
        // Short form: multiplying by 17 doubles the digit, so "8" becomes 0x88 (136) and "f"
        // becomes 0xff (255).
        if (n == 3)
            return PackColor(uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17), 0);
        if (n == 6)
            return PackColor(uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5]), 0);
        return 0;
    }
    if (value.compare(0, 4, "rgb(") == 0)
    {
        const char* p = value.c_str() + 4;
        // Channels that cannot be read stay 0, because ScanNumber leaves its output alone on
        // failure and the loop stops there.
        float c[3] = {0, 0, 0};
        for (float& channel : c)
        {
            SkipSeparators(p);
            if (!ScanNumber(p, channel))
                break;
            if (*p == '%')
            {
                // Percentages are scaled to the byte range: 50% becomes 127.5, which ClampByte
                // rounds to 128.
                channel = channel * 255.0f / 100.0f;
                ++p;
            }
        }
        return PackColor(ClampByte(c[0]), ClampByte(c[1]), ClampByte(c[2]), 0);
    }
    const auto& names = ColorNames();
    const auto it = names.find(value);
    // An unknown keyword paints mid grey rather than failing the parse.
    return it != names.end() ? it->second & 0x00FFFFFF : PackColor(128, 128, 128, 0);
}

// The paint and opacity state an element passes on to its children.
struct Attributes
{
    // Maps the element's own coordinates to image pixels, with the ancestors' transforms and the
    // viewBox mapping already folded in.
    Matrix xform;
    SVGPaintType fillType = SVGPaintType::Color;
    uint32_t fillColor = 0;
    // Id of the referenced gradient without "#". It has meaning only while fillType is a gradient
    // type; a later plain colour leaves the old id behind.
    std::string fillGradient;
    SVGPaintType strokeType = SVGPaintType::None;
    uint32_t strokeColor = 0;
    std::string strokeGradient;
    // Product of the element's own opacity and that of its ancestors. It stays separate from the
    // fill and stroke opacities, which end up in the paint's alpha.
    float opacity = 1.0f;
    float fillOpacity = 1.0f;
    float strokeOpacity = 1.0f;
    // In the element's own units; AddShape scales it to pixels.
    float strokeWidth = 1.0f;
    SVGFillRule fillRule = SVGFillRule::NonZero;
    bool visible = true;
    // Base for em and ex lengths.
    float fontSize = 16.0f;
    // Stops only.
    uint32_t stopColor = 0;
    // MakeGradient reads each stop into a fresh Attributes, so these defaults apply rather than
    // values from the shape being painted.
    float stopOpacity = 1.0f;
    float stopOffset = 0.0f;
};

// Tells Length what a percentage refers to: the viewport's width, its height, or for anything
// without a direction its normalised diagonal.
enum class Axis { X, Y, Other };

// Holds the state of one parse. The gradient map points into the XML document and `image` is owned
// by the caller, so both must outlive the parser's use.
struct Parser
{
    uint32_t currentColor = 0;
    float dpi = 96.0f;
    // What percentages refer to. Viewport replaces these with the viewBox size, or else with the
    // picture size; a side for which neither is given keeps 100.
    float viewWidth = 100.0f, viewHeight = 100.0f;
    // Mutable because the const paint methods spend from it when they copy gradient stops.
    mutable size_t pointBudget = kSVGMaxPoints; // path points and gradient stops alike
    // Separates running out of budget, which fails the parse, from an unknown gradient reference,
    // which merely paints nothing. MakeGradient returns false for both.
    mutable bool overBudget = false;
    std::map<std::string, const tinyxml2::XMLElement*> gradients;
    SVGImage* image = nullptr;
    std::string error;

    // A length with its unit, in pixels; percentages of the viewport (or of 1
    // in bounding-box units).
    float Length(const char* s, Axis axis, float fontSize, float percentBase = -1.0f) const
    {
        // Absent and unreadable lengths both count as 0, so callers can pass an attribute straight
        // from the XML.
        if (!s)
            return 0.0f;
        while (IsSpace(*s))
            ++s;
        float v = 0.0f;
        if (!ScanNumber(s, v))
            return 0.0f;
        // The unit runs to the next blank and must match in full.
        const std::string unit(s, std::strcspn(s, " \t\r\n"));
        if (unit == "pt")
            return v * dpi / 72.0f;
        if (unit == "pc")
            return v * dpi / 6.0f;
        if (unit == "mm")
            return v * dpi / 25.4f;
        if (unit == "cm")
            return v * dpi / 2.54f;
        if (unit == "in")
            return v * dpi;
        if (unit == "em")
            return v * fontSize;
        if (unit == "ex")
            return v * fontSize * 0.52f;
        if (unit == "%")
        {
            if (percentBase >= 0.0f)
                return v / 100.0f * percentBase;
            // The diagonal is divided by the square root of 2 so that a square viewport yields its
            // side. For 300 by 400 the base is 500 / 1.414, about 353.6, and 10% gives about 35.4.
            const float base = axis == Axis::X   ? viewWidth
                               : axis == Axis::Y ? viewHeight
                                                 : std::sqrt(viewWidth * viewWidth + viewHeight * viewHeight) /
                                                       float(M_SQRT2);
            return v / 100.0f * base;
        }
        // Plain numbers land here, as do "px" and unknown units. They are taken as 1/96 inch, so
        // at 96 DPI the value is unchanged and at 192 DPI it doubles.
        return v * (dpi / 96.0f);
    }

    static float Opacity(const char* s)
    {
        float v = 1.0f;
        while (IsSpace(*s))
            ++s;
        // Unreadable text counts as fully opaque. "50%" and "0.5" both give 0.5, and values
        // outside 0 to 1 are clamped.
        if (!ScanNumber(s, v))
            return 1.0f;
        if (*s == '%')
            v /= 100.0f;
        return std::clamp(v, 0.0f, 1.0f);
    }

    // Updates the inherited paint in place. For "inherit" none of the branches applies, so the
    // parent's values simply remain.
    void Paint(const char* value, SVGPaintType& type, uint32_t& color, std::string& gradient) const
    {
        while (IsSpace(*value))
            ++value;
        if (std::strncmp(value, "none", 4) == 0)
            type = SVGPaintType::None;
        else if (std::strncmp(value, "url(", 4) == 0)
        {
            // Extracts the bare id, so "url( #a )" yields "a". Without a closing parenthesis the
            // rest of the string is taken.
            const char* p = value + 4;
            while (IsSpace(*p))
                ++p;
            if (*p == '#')
                ++p;
            const char* end = std::strchr(p, ')');
            gradient.assign(p, end ? end : p + std::strlen(p));
            while (!gradient.empty() && IsSpace(gradient.back()))
                gradient.pop_back();
            type = SVGPaintType::LinearGradient; // settled once the gradient is found
        }
        else if (std::strncmp(value, "inherit", 7) != 0)
        {
            type = SVGPaintType::Color;
            color = ParseColor(value, currentColor);
        }
    }

    // One presentation attribute or style property.
    void Set(Attributes& a, const std::string& name, const char* value) const
    {
        // Unknown names are ignored and leave the inherited state as it was. "display" can only
        // turn visibility off, as it is combined with the inherited flag, while "visibility"
        // overwrites that flag. Negative stroke widths become 0.
        if (name == "fill")
            Paint(value, a.fillType, a.fillColor, a.fillGradient);
        else if (name == "stroke")
            Paint(value, a.strokeType, a.strokeColor, a.strokeGradient);
        else if (name == "opacity")
            a.opacity = Opacity(value);
        else if (name == "fill-opacity")
            a.fillOpacity = Opacity(value);
        else if (name == "stroke-opacity")
            a.strokeOpacity = Opacity(value);
        else if (name == "stroke-width")
            a.strokeWidth = std::max(0.0f, Length(value, Axis::Other, a.fontSize));
        else if (name == "fill-rule")
            a.fillRule = std::strstr(value, "evenodd") ? SVGFillRule::EvenOdd : SVGFillRule::NonZero;
        else if (name == "display")
            a.visible = a.visible && std::strstr(value, "none") == nullptr;
        else if (name == "visibility")
            a.visible = std::strstr(value, "hidden") == nullptr && std::strstr(value, "collapse") == nullptr;
        else if (name == "font-size")
            a.fontSize = Length(value, Axis::Other, a.fontSize);
        else if (name == "stop-color")
            a.stopColor = ParseColor(value, currentColor);
        else if (name == "stop-opacity")
            a.stopOpacity = Opacity(value);
        else if (name == "offset")
        {
            const char* p = value;
            float v = 0.0f;
            while (IsSpace(*p))
                ++p;
            // "25%" and "0.25" both store 0.25; unreadable text keeps the previous offset.
            if (ScanNumber(p, v))
                a.stopOffset = std::clamp(*p == '%' ? v / 100.0f : v, 0.0f, 1.0f);
        }
    }

    // Presentation attributes first, then the style attribute, which wins.
    void ReadAttributes(const tinyxml2::XMLElement& e, Attributes& a) const
    {
        for (const tinyxml2::XMLAttribute* at = e.FirstAttribute(); at; at = at->Next())
        {
            // The element's own transform acts on its points first, then the inherited one.
            if (std::strcmp(at->Name(), "transform") == 0)
                a.xform = Compose(ParseTransform(at->Value()), a.xform);
            else if (std::strcmp(at->Name(), "style") != 0)
                Set(a, at->Name(), at->Value());
        }
        if (const char* style = e.Attribute("style"))
        {
            std::string s(style);
            size_t pos = 0;
            while (pos < s.size())
            {
                size_t end = s.find(';', pos);
                if (end == std::string::npos)
                    end = s.size();
                const std::string item = s.substr(pos, end - pos);
                // Splitting at the first colon keeps further colons in the value. An item without
                // a colon is skipped.
                const size_t colon = item.find(':');
                if (colon != std::string::npos)
                {
                    std::string name = item.substr(0, colon);
                    // Just the name needs trimming, as Set compares it exactly; the value readers
                    // skip leading blanks themselves.
                    name.erase(0, name.find_first_not_of(" \t\r\n"));
                    name.erase(name.find_last_not_of(" \t\r\n") + 1);
                    Set(a, name, item.c_str() + colon + 1);
                }
                // After the last item this passes the end of the string, which ends the loop.
                pos = end + 1;
            }
        }
    }

    // Visits the whole tree down to the depth limit, including containers such as "defs" that Walk
    // skips, so a gradient is found wherever it is declared.
    void CollectGradients(const tinyxml2::XMLElement& e, int depth)
    {
        if (depth > kSVGMaxDepth)
            return;
        for (const tinyxml2::XMLElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement())
        {
            const char* name = c->Name();
            if (std::strcmp(name, "linearGradient") == 0 || std::strcmp(name, "radialGradient") == 0)
            {
                // For a duplicate id the first element in document order wins, because emplace
                // does not replace an existing entry.
                if (const char* id = c->Attribute("id"))
                    gradients.emplace(id, c);
            }
            CollectGradients(*c, depth + 1);
        }
    }

    // Follows references within the document alone: a value that does not begin with "#" yields
    // null. The result points into the attribute's text and lives as long as the document.
    static const char* Href(const tinyxml2::XMLElement& e)
    {
        const char* href = e.Attribute("xlink:href");
        if (!href)
            href = e.Attribute("href");
        if (href && *href == '#')
            return href + 1;
        return nullptr;
    }

    // The gradient attribute `name`, looked up along the href chain.
    const char* GradientAttribute(const tinyxml2::XMLElement* e, const char* name) const
    {
        // The element nearest the start of the chain that has the attribute wins. The hop limit
        // ends chains that refer back to themselves.
        for (int hop = 0; e && hop < 16; ++hop)
        {
            if (const char* v = e->Attribute(name))
                return v;
            const char* href = Href(*e);
            const auto it = href ? gradients.find(href) : gradients.end();
            e = it != gradients.end() ? it->second : nullptr;
        }
        return nullptr;
    }

    // Builds the paint of a gradient reference for a shape with local bounds.
    bool MakeGradient(const std::string& id, const Matrix& xform, const float* bounds, float opacity,
                      SVGPaint& paint) const
    {
        // Returns false when the id is unknown, when no stops are found, or when the budget is
        // spent; overBudget is set in the last case. `bounds` must be in the shape's own
        // coordinates, since `xform` is applied here.
        const auto found = gradients.find(id);
        if (found == gradients.end())
            return false;
        const tinyxml2::XMLElement* g = found->second;
        const bool radial = std::strcmp(g->Name(), "radialGradient") == 0;

        // Stops come from the first element of the chain that has any.
        const tinyxml2::XMLElement* withStops = g;
        // Bounded like GradientAttribute, so a circular chain without stops ends with an empty
        // list.
        for (int hop = 0; withStops && !withStops->FirstChildElement("stop") && hop < 16; ++hop)
        {
            const char* href = Href(*withStops);
            const auto it = href ? gradients.find(href) : gradients.end();
            withStops = it != gradients.end() ? it->second : nullptr;
        }
        SVGGradient gradient;
        if (withStops)
        {
            for (const tinyxml2::XMLElement* s = withStops->FirstChildElement("stop"); s;
                 s = s->NextSiblingElement("stop"))
            {
                Attributes sa;
                ReadAttributes(*s, sa);
                SVGGradientStop stop;
                // The stop's opacity becomes the alpha byte; the fill or stroke opacity is
                // multiplied in further down.
                stop.color = (sa.stopColor & 0x00FFFFFF) | (uint32_t(ClampByte(sa.stopOpacity * 255.0f)) << 24);
                // Offsets never decrease.
                stop.offset = gradient.stops.empty() ? sa.stopOffset
                                                     : std::max(sa.stopOffset, gradient.stops.back().offset);
                gradient.stops.push_back(stop);
                // Tested after the insertion, so at most 1025 stops are kept.
                if (gradient.stops.size() > 1024)
                    break;
            }
        }
        if (gradient.stops.empty())
            return false;
        // Every shape keeps its own copy of the stops: they count against the budget.
        if (gradient.stops.size() * 2 > pointBudget)
        {
            overBudget = true;
            return false;
        }
        // A stop costs two units, so a gradient with 4 stops takes 8 each time a fill or stroke
        // uses it. The check above keeps this unsigned subtraction from wrapping.
        pointBudget -= gradient.stops.size() * 2;

        const char* units = GradientAttribute(g, "gradientUnits");
        // Bounding-box units are the default; only the exact word "userSpaceOnUse" selects plain
        // user coordinates.
        const bool boxUnits = !units || std::strcmp(units, "userSpaceOnUse") != 0;
        const float ox = boxUnits ? bounds[0] : 0.0f, oy = boxUnits ? bounds[1] : 0.0f;
        const float sw = boxUnits ? bounds[2] - bounds[0] : 1.0f, sh = boxUnits ? bounds[3] - bounds[1] : 1.0f;
        // Scale for the radius, which belongs to neither axis: the box's normalised diagonal, as
        // Length uses for the viewport.
        const float sl = boxUnits ? std::sqrt(sw * sw + sh * sh) / float(M_SQRT2) : 1.0f;
        // Reads one coordinate in the shape's own space. In a box starting at x = 10 and 200 wide,
        // "50%" and "0.5" both give 10 + 0.5 * 200 = 110. In user units the scale is 1 and the
        // origin 0, and Length handles the units.
        auto coord = [&](const char* name, const char* fallback, Axis axis, float scale, float origin) {
            const char* v = GradientAttribute(g, name);
            if (!v)
                v = fallback;
            // Bounding-box numbers are fractions of the box, percentages too.
            float value = 0.0f;
            if (boxUnits)
            {
                const char* p = v;
                while (IsSpace(*p))
                    ++p;
                if (ScanNumber(p, value) && *p == '%')
                    value /= 100.0f;
            }
            else
                value = Length(v, axis, 16.0f);
            return origin + value * scale;
        };

        Matrix base;
        if (!radial)
        {
            const float x1 = coord("x1", "0%", Axis::X, sw, ox), y1 = coord("y1", "0%", Axis::Y, sh, oy);
            const float x2 = coord("x2", "100%", Axis::X, sw, ox), y2 = coord("y2", "0%", Axis::Y, sh, oy);
            const float dx = x2 - x1, dy = y2 - y1;
            // Maps (0, 0) to the start point and (0, 1) to the end point, with the x axis
            // perpendicular to that line. From (10, 0) to (110, 0) the matrix is (0, -100, 100, 0,
            // 10, 0), which sends (0, 1) to (110, 0).
            base = {{dy, -dx, dx, dy, x1, y1}};
        }
        else
        {
            const float cx = coord("cx", "50%", Axis::X, sw, ox), cy = coord("cy", "50%", Axis::Y, sh, oy);
            // The origin is 0 because a radius is a length, not a position in the box.
            const float r = coord("r", "50%", Axis::Other, sl, 0.0f);
            const char* fxs = GradientAttribute(g, "fx");
            const char* fys = GradientAttribute(g, "fy");
            // A missing focal point falls back to the resolved centre rather than to 50%, so it
            // follows a gradient whose centre was moved.
            const float fx = fxs ? coord("fx", "50%", Axis::X, sw, ox) : cx;
            const float fy = fys ? coord("fy", "50%", Axis::Y, sh, oy) : cy;
            base = {{r, 0, 0, r, cx, cy}};
            // The focal point is stored in units of the radius: with cx = 50, r = 20 and fx = 60
            // it is 0.5. A zero radius must not be divided by; its matrix cannot be inverted and
            // is handled below.
            gradient.fx = r != 0.0f ? (fx - cx) / r : 0.0f;
            gradient.fy = r != 0.0f ? (fy - cy) / r : 0.0f;
        }
        // Builds the way from gradient space to pixels: the base first, then gradientTransform,
        // then the shape's transform. Its inverse is stored, as SVGGradient maps image coordinates
        // to gradient space.
        const Matrix toUser =
            Compose(Compose(base, ParseTransform(GradientAttribute(g, "gradientTransform"))), xform);
        Matrix inverse;
        if (!Invert(toUser, inverse))
        {
            // A degenerate gradient paints its last stop.
            paint.type = SVGPaintType::Color;
            const uint32_t c = gradient.stops.back().color;
            paint.color = (c & 0x00FFFFFF) | (uint32_t(ClampByte(float(c >> 24) * opacity)) << 24);
            return true;
        }
        std::copy(inverse.m, inverse.m + 6, gradient.xform);
        const char* spread = GradientAttribute(g, "spreadMethod");
        gradient.spread = !spread                              ? SVGSpread::Pad
                          : std::strcmp(spread, "reflect") == 0 ? SVGSpread::Reflect
                          : std::strcmp(spread, "repeat") == 0  ? SVGSpread::Repeat
                                                                : SVGSpread::Pad;
        // The fill or stroke opacity is folded into the stops here, as a paint has no opacity
        // field of its own. An alpha of 128 at opacity 0.5 becomes 64.
        for (SVGGradientStop& stop : gradient.stops)
            stop.color = (stop.color & 0x00FFFFFF) | (uint32_t(ClampByte(float(stop.color >> 24) * opacity)) << 24);
        paint.type = radial ? SVGPaintType::RadialGradient : SVGPaintType::LinearGradient;
        paint.gradient = std::move(gradient);
        return true;
    }

    void MakePaint(SVGPaintType type, uint32_t color, const std::string& gradient, float opacity,
                   const Attributes& a, const float* localBounds, SVGPaint& paint) const
    {
        // Starts from an empty paint, which is already right for type None.
        paint = SVGPaint();
        if (type == SVGPaintType::Color)
        {
            paint.type = SVGPaintType::Color;
            // For a plain colour the opacity alone makes up the alpha: 0.5 gives 128.
            paint.color = (color & 0x00FFFFFF) | (uint32_t(ClampByte(opacity * 255.0f)) << 24);
        }
        else if (type != SVGPaintType::None && !MakeGradient(gradient, a.xform, localBounds, opacity, paint))
            paint.type = SVGPaintType::None; // unknown reference: nothing painted
    }

    // Turns a finished outline into a shape of the image. It returns false, with `error` set, when
    // a limit is exceeded; an outline without any paths is skipped and counts as success.
    bool AddShape(const tinyxml2::XMLElement& e, const Attributes& a, SVGPathBuilder& builder)
    {
        std::vector<SVGPath> paths;
        if (!builder.Finish(paths))
        {
            error = "too many path points";
            return false;
        }
        if (paths.empty())
            return true;
        if (image->shapes.size() >= kSVGMaxShapes)
        {
            error = "too many shapes";
            return false;
        }
        // Box in the element's own coordinates, which bounding-box gradients refer to. It has to
        // be measured and the paints made before the points are transformed below. The infinities
        // let the first point set all four sides.
        float local[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const SVGPath& p : paths)
            for (size_t i = 0; i + 1 < p.points.size(); i += 2)
            {
                local[0] = std::min(local[0], p.points[i]);
                local[1] = std::min(local[1], p.points[i + 1]);
                local[2] = std::max(local[2], p.points[i]);
                local[3] = std::max(local[3], p.points[i + 1]);
            }
        SVGShape shape;
        if (const char* id = e.Attribute("id"))
            shape.id = id;
        shape.opacity = a.opacity;
        // The points end up in pixels, so the width must be scaled to match: 2 under scale(3)
        // becomes 6.
        shape.strokeWidth = a.strokeWidth * AverageScale(a.xform);
        shape.fillRule = a.fillRule;
        shape.visible = a.visible;
        MakePaint(a.fillType, a.fillColor, a.fillGradient, a.fillOpacity, a, local, shape.fill);
        MakePaint(a.strokeType, a.strokeColor, a.strokeGradient, a.strokeOpacity, a, local, shape.stroke);
        // Checked after both paints, since either the fill or the stroke may have used up the
        // budget.
        if (overBudget)
        {
            error = "too many gradient stops";
            return false;
        }
        // Second box, now in image pixels. It covers the control points, so it can be larger than
        // the curve itself.
        shape.bounds[0] = shape.bounds[1] = INFINITY;
        shape.bounds[2] = shape.bounds[3] = -INFINITY;
        for (SVGPath& p : paths)
            for (size_t i = 0; i + 1 < p.points.size(); i += 2)
            {
                Apply(a.xform, p.points[i], p.points[i + 1]);
                shape.bounds[0] = std::min(shape.bounds[0], p.points[i]);
                shape.bounds[1] = std::min(shape.bounds[1], p.points[i + 1]);
                shape.bounds[2] = std::max(shape.bounds[2], p.points[i]);
                shape.bounds[3] = std::max(shape.bounds[3], p.points[i + 1]);
            }
        // The paths are moved out here, so `paths` must not be read after this line.
        shape.paths = std::move(paths);
        image->shapes.push_back(std::move(shape));
        return true;
    }

    float Attr(const tinyxml2::XMLElement& e, const char* name, Axis axis, const Attributes& a) const
    {
        return Length(e.Attribute(name), axis, a.fontSize);
    }

    // Turns a basic element into path commands. Geometry without extent, such as a circle of
    // radius 0, adds no commands, and the empty outline is then left to AddShape.
    bool Shape(const tinyxml2::XMLElement& e, const std::string& name, const Attributes& a)
    {
        SVGPathBuilder b(pointBudget);
        if (name == "path")
            b.AddPathData(e.Attribute("d"));
        else if (name == "rect")
        {
            const float x = Attr(e, "x", Axis::X, a), y = Attr(e, "y", Axis::Y, a);
            const float w = Attr(e, "width", Axis::X, a), h = Attr(e, "height", Axis::Y, a);
            float rx = Attr(e, "rx", Axis::X, a), ry = Attr(e, "ry", Axis::Y, a);
            // A corner radius given for one axis serves for both; with neither given, both are 0
            // and the corners are square.
            if (!e.Attribute("rx"))
                rx = ry;
            if (!e.Attribute("ry"))
                ry = rx;
            // Radii stop at half the side so that opposite corners cannot overlap: at a width of
            // 100, rx = 80 becomes 50.
            rx = std::clamp(rx, 0.0f, w / 2.0f);
            ry = std::clamp(ry, 0.0f, h / 2.0f);
            if (w > 0.0f && h > 0.0f)
            {
                if (rx < 1e-5f || ry < 1e-5f)
                {
                    b.MoveTo(x, y);
                    b.LineTo(x + w, y);
                    b.LineTo(x + w, y + h);
                    b.LineTo(x, y + h);
                }
                else
                {
                    // Starts after the top left corner and runs clockwise on screen, one edge and
                    // one quarter arc at a time, ending where it began.
                    b.MoveTo(x + rx, y);
                    b.LineTo(x + w - rx, y);
                    b.ArcTo(rx, ry, 0, false, true, x + w, y + ry);
                    b.LineTo(x + w, y + h - ry);
                    b.ArcTo(rx, ry, 0, false, true, x + w - rx, y + h);
                    b.LineTo(x + rx, y + h);
                    b.ArcTo(rx, ry, 0, false, true, x, y + h - ry);
                    b.LineTo(x, y + ry);
                    b.ArcTo(rx, ry, 0, false, true, x + rx, y);
                }
                b.Close();
            }
        }
        else if (name == "circle" || name == "ellipse")
        {
            const float cx = Attr(e, "cx", Axis::X, a), cy = Attr(e, "cy", Axis::Y, a);
            float rx, ry;
            if (name == "circle")
                rx = ry = Attr(e, "r", Axis::Other, a);
            else
            {
                rx = Attr(e, "rx", Axis::X, a);
                ry = Attr(e, "ry", Axis::Y, a);
            }
            if (rx > 0.0f && ry > 0.0f)
            {
                // Four quarter arcs, because an SVG arc whose end equals its start draws nothing
                // and so cannot describe a full turn.
                b.MoveTo(cx + rx, cy);
                b.ArcTo(rx, ry, 0, false, true, cx, cy + ry);
                b.ArcTo(rx, ry, 0, false, true, cx - rx, cy);
                b.ArcTo(rx, ry, 0, false, true, cx, cy - ry);
                b.ArcTo(rx, ry, 0, false, true, cx + rx, cy);
                b.Close();
            }
        }
        else if (name == "line")
        {
            // Left open, since a line has no interior.
            b.MoveTo(Attr(e, "x1", Axis::X, a), Attr(e, "y1", Axis::Y, a));
            b.LineTo(Attr(e, "x2", Axis::X, a), Attr(e, "y2", Axis::Y, a));
        }
        else if (name == "polyline" || name == "polygon")
            b.AddPoints(e.Attribute("points"), name == "polygon");
        return AddShape(e, a, b);
    }

    // Returns false as soon as something below fails, with the reason in `error`; the failure
    // passes up through the recursion. The depth check bounds the stack use.
    bool Walk(const tinyxml2::XMLElement& parent, const Attributes& inherited, int depth)
    {
        if (depth > kSVGMaxDepth)
        {
            error = "elements nested too deeply";
            return false;
        }
        for (const tinyxml2::XMLElement* c = parent.FirstChildElement(); c; c = c->NextSiblingElement())
        {
            const std::string name = c->Name();
            // These are not drawn where they stand, and their children are skipped with them.
            // Gradients inside were already indexed by CollectGradients.
            if (name == "defs" || name == "linearGradient" || name == "radialGradient" || name == "title" ||
                name == "desc" || name == "metadata" || name == "style" || name == "clipPath" ||
                name == "mask" || name == "symbol" || name == "pattern" || name == "marker")
                continue;
            // A copy per child, so one element's attributes cannot leak into its siblings.
            Attributes a = inherited;
            // Reset before reading so that the product below has just the element's own factor. In
            // a group at 0.5, a child at 0.5 gets 0.25 and a child without the attribute keeps
            // 0.5; without the reset the latter would also get 0.25.
            a.opacity = 1.0f;
            ReadAttributes(*c, a);
            a.opacity *= inherited.opacity; // group opacity multiplies
            if (name == "g" || name == "svg" || name == "a")
            {
                if (name == "svg")
                {
                    const float x = Attr(*c, "x", Axis::X, a), y = Attr(*c, "y", Axis::Y, a);
                    // The offset is applied inside the element's own transform, hence it comes
                    // first.
                    a.xform = Compose(Translation(x, y), a.xform);
                }
                if (!Walk(*c, a, depth + 1))
                    return false;
            }
            else if (name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
                     name == "polyline" || name == "polygon")
            {
                if (!Shape(*c, name, a))
                    return false;
            }
        }
        // Elements not named above are passed over together with their children, without an error.
        return true;
    }

    // The root's size and the viewBox mapping into it.
    Matrix Viewport(const tinyxml2::XMLElement& root)
    {
        // Sets the picture size and the percentage base, and returns the matrix from user units to
        // pixels. It needs `image` to be set, and must run before percentages are resolved.
        float vb[4] = {0, 0, 0, 0};
        bool hasViewBox = false;
        if (const char* s = root.Attribute("viewBox"))
        {
            int n = 0;
            for (; n < 4; ++n)
            {
                SkipSeparators(s);
                if (!ScanNumber(s, vb[n]))
                    break;
            }
            // All four numbers and a positive size are required, as the size is divided by further
            // down. Otherwise the viewBox is treated as absent.
            hasViewBox = n == 4 && vb[2] > 0.0f && vb[3] > 0.0f;
        }
        if (hasViewBox)
        {
            viewWidth = vb[2];
            viewHeight = vb[3];
        }
        auto size = [&](const char* name, Axis axis, float fallback) {
            const char* v = root.Attribute(name);
            // A percentage has no outer container to refer to here, so it counts as not given, as
            // does a size that is not positive.
            if (!v || std::strchr(v, '%'))
                return fallback;
            const float l = Length(v, axis, 16.0f);
            return l > 0.0f ? l : fallback;
        };
        // Without a viewBox the fallback is 0, meaning unknown; ParseSVG then derives the size
        // from the shapes.
        image->width = size("width", Axis::X, hasViewBox ? vb[2] : 0.0f);
        image->height = size("height", Axis::Y, hasViewBox ? vb[3] : 0.0f);
        if (!hasViewBox)
        {
            if (image->width > 0.0f)
                viewWidth = image->width;
            if (image->height > 0.0f)
                viewHeight = image->height;
            return Matrix();
        }
        if (image->width <= 0.0f || image->height <= 0.0f)
        {
            image->width = image->width > 0.0f ? image->width : vb[2];
            image->height = image->height > 0.0f ? image->height : vb[3];
        }
        // Separate factors stretch the viewBox to the picture, and the offset takes its corner to
        // (0, 0). This is the final mapping when preserveAspectRatio begins with "none".
        float sx = image->width / vb[2], sy = image->height / vb[3];
        float tx = -vb[0] * sx, ty = -vb[1] * sy;
        const char* par = root.Attribute("preserveAspectRatio");
        const std::string aspect = par ? par : "xMidYMid meet";
        if (aspect.compare(0, 4, "none") != 0)
        {
            const bool slice = aspect.find("slice") != std::string::npos;
            // "meet" takes the smaller factor so that the whole viewBox fits, "slice" the larger
            // so that the picture is covered. A 100 by 50 viewBox in a 200 by 200 picture has
            // factors 2 and 4: meet uses 2, slice uses 4.
            const float s = slice ? std::max(sx, sy) : std::min(sx, sy);
            // Space left over on each axis, negative when slicing. In that example meet leaves 100
            // vertically, and centring moves the drawing down by 50; slice gives -200 horizontally
            // and shifts it left by 100.
            const float ex = image->width - vb[2] * s, ey = image->height - vb[3] * s;
            const float alignX = aspect.find("xMin") != std::string::npos   ? 0.0f
                                 : aspect.find("xMax") != std::string::npos ? 1.0f
                                                                            : 0.5f;
            const float alignY = aspect.find("YMin") != std::string::npos   ? 0.0f
                                 : aspect.find("YMax") != std::string::npos ? 1.0f
                                                                            : 0.5f;
            sx = sy = s;
            tx = -vb[0] * s + ex * alignX;
            ty = -vb[1] * s + ey * alignY;
        }
        return {{sx, 0, 0, sy, tx, ty}};
    }
};

} // namespace

std::unique_ptr<SVGImage> ParseSVG(const char* text, size_t length, uint32_t currentColor, float dpi,
                                   std::string* error)
{
    // Common exit for failures: stores the reason if the caller wants it and yields a null image.
    // On success `error` is not written.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!text)
        return fail("no document");
    if (length > kSVGMaxTextBytes)
        return fail("document too large");
    // Written as a negated comparison so that NaN is refused as well.
    if (!(dpi > 0.0f) || dpi > 10000.0f)
        return fail("bad resolution");
    // Stays alive to the end of the function, which the element pointers in the parser's gradient
    // map depend on.
    tinyxml2::XMLDocument document(true, tinyxml2::COLLAPSE_WHITESPACE);
    if (document.Parse(text, length) != tinyxml2::XML_SUCCESS)
        return fail(std::string("not XML: ") + document.ErrorStr());
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::strcmp(root->Name(), "svg") != 0)
        return fail("no svg root element");

    auto image = std::make_unique<SVGImage>();
    Parser parser;
    parser.currentColor = currentColor;
    parser.dpi = dpi;
    parser.image = image.get();
    // Runs before the walk because a shape may refer to a gradient declared after it.
    parser.CollectGradients(*root, 0);
    Attributes a;
    // The viewBox mapping is the outermost transform. The root's own attributes are read
    // afterwards, so that its transform is applied inside the mapping and its percentages see the
    // final viewport.
    a.xform = parser.Viewport(*root);
    parser.ReadAttributes(*root, a);
    if (!parser.Walk(*root, a, 0))
        return fail(parser.error);

    // Without any size given, the picture spans its shapes from the origin.
    if (image->width <= 0.0f || image->height <= 0.0f)
    {
        // Starting at 0 keeps the origin inside the picture: a shape from x = 10 to 50 gives a
        // width of 50, not 40. Hidden shapes count too, and a side that was given is kept.
        float w = 0.0f, h = 0.0f;
        for (const SVGShape& s : image->shapes)
        {
            w = std::max(w, s.bounds[2]);
            h = std::max(h, s.bounds[3]);
        }
        if (image->width <= 0.0f)
            image->width = w;
        if (image->height <= 0.0f)
            image->height = h;
    }
    // Huge lengths can overflow a float once their units are converted.
    if (!std::isfinite(image->width) || !std::isfinite(image->height))
        return fail("size out of range");
    return image;
}

// Overload for null-terminated text. A null pointer is passed on with length 0, so it ends in the
// same "no document" failure.
std::unique_ptr<SVGImage> ParseSVG(const char* text, uint32_t currentColor, float dpi, std::string* error)
{
    return ParseSVG(text, text ? std::strlen(text) : 0, currentColor, dpi, error);
}

} // namespace Velmo::Platform::SVG
