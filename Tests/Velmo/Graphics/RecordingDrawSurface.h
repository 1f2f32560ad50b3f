/*
 * Stands in for a real drawing surface so that tests can compare drawing code with a list of
 * expected calls. One object implements the surface and most of the interfaces it hands out, so
 * path, transform, settings and painting calls land in one list in the order they were made.
 * Colour selection goes through two small helpers that put Source or Mask before the entry, and
 * gradients are separate objects that report back to the same list. No state is simulated:
 * transforms and clip paths are written down but change no later answer. The recorder has to
 * outlive the gradients it creates, because they write to it even while being destroyed.
 */
#pragma once

#include "Velmo/Graphics/DrawClipping.h"
#include "Velmo/Graphics/DrawFont.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternFactory.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/GradientDrawPattern.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmo::Tests
{

// A drawing surface that draws nothing and writes down every call, as
// "Name(arg, arg)" with numbers printed by %g. Its font measures 6 units per
// character (UTF-8 code points), ascent 8 and descent 2. Clip extents and
// device scale are set by the test.
class CRecordingDrawSurface : public Graphics::IDrawSurface,
                              public Graphics::IDrawSettings,
                              public Graphics::IDrawPath,
                              public Graphics::IDrawTransform,
                              public Graphics::IDrawClipping,
                              public Graphics::IDrawFont,
                              public Graphics::IDrawPatternFactory
{
public:
    // Public so that a test can compare the whole list or empty it between steps.
    std::vector<std::string> calls;
    // Handed out as it stands by GetClipExtents; neither Translate nor ClipWithPath alters it.
    Geometry::Rectangle<double> clip{0, 0, 100, 100};
    double deviceScaleX = 1.0, deviceScaleY = 1.0;

    // Calls whose text starts with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        // A prefix can match several names: "SetFont" also finds "SetFontSize(12)", while
        // "SetFont(" does not.
        std::vector<std::string> result;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                result.push_back(c);
        return result;
    }
    bool Has(const std::string& call) const
    {
        // Needs the full text with its parentheses, so "Paint()" can match and "Paint" cannot.
        for (const std::string& c : calls)
            if (c == call)
                return true;
        return false;
    }

    // IDynamicObject
    const void* GetInterface(const char*) const override { return nullptr; }
    void* GetInterface(const char*) override { return nullptr; }

    // IDrawSurface
    Graphics::IDrawSettings& GetSettings() override { return *this; }
    Graphics::IDrawPath& GetPath() override { return *this; }
    Graphics::IDrawPatternSelect& GetSource() override { return m_source; }
    Graphics::IDrawPatternSelect& GetMask() override { return m_mask; }
    Graphics::IDrawTransform& GetTransform() override { return *this; }
    Graphics::IDrawClipping& GetClipping() override { return *this; }
    Graphics::IDrawFont& GetFont() override { return *this; }
    Graphics::IDrawPatternFactory& GetPatterns() override { return *this; }
    void Paint() override { Add("Paint"); }
    void PaintWithAlpha(double alpha) override { Add("PaintWithAlpha", {alpha}); }
    void PaintWithMask() override { Add("PaintWithMask"); }
    void StrokePath() override { Add("StrokePath"); }
    void FillPath() override { Add("FillPath"); }
    void ClipWithPath() override { Add("ClipWithPath"); }
    // Goes round Add, which takes numbers, and keeps the text without quotes: "Gain" becomes
    // "WriteText(Gain)". The pointer must not be null, since it is appended to a std::string.
    void WriteText(const char* utf8) override { calls.push_back(std::string("WriteText(") + utf8 + ")"); }
    void SaveState() override { Add("SaveState"); }
    void RestoreState() override { Add("RestoreState"); }
    void PushGroup() override { Add("PushGroup"); }
    // Leaves no entry and gives no pattern, so a caller that goes on to use the group gets null
    // here.
    Graphics::IDrawPattern* PopGroup() override { return nullptr; }
    void ShowPage() override {}
    void Flush() override {}
    void MarkDirty() override {}
    void GetDeviceScale(double& sx, double& sy) override
    {
        sx = deviceScaleX;
        sy = deviceScaleY;
    }
    void SnapToDevicePixels(double& x, double& y) override
    {
        // Rounds on the device grid and converts back. With a scale of 2, 1.3 becomes 2.6, then 3,
        // then 1.5; with a scale of 1 it becomes 1. The scales must not be zero, and translations
        // are not taken into account.
        x = std::round(x * deviceScaleX) / deviceScaleX;
        y = std::round(y * deviceScaleY) / deviceScaleY;
    }

    // IDrawSettings
    void SetAntialias(int value) override { Add("SetAntialias", {double(value)}); }
    void SetBlendMode(int value) override { Add("SetBlendMode", {double(value)}); }
    void SetFillRule(int value) override { Add("SetFillRule", {double(value)}); }
    void SetTolerance(double value) override { Add("SetTolerance", {value}); }
    void SetLineWidth(double value) override { Add("SetLineWidth", {value}); }
    void SetLineCap(int value) override { Add("SetLineCap", {double(value)}); }
    void SetLineJoin(int value) override { Add("SetLineJoin", {double(value)}); }
    // The dash lengths are not read, so two patterns with the same count and offset give the same
    // entry.
    void SetDash(const double*, int count, double offset) override { Add("SetDash", {double(count), offset}); }

    // IDrawPath
    void MoveTo(double x, double y) override { Add("MoveTo", {x, y}); }
    void LineTo(double x, double y) override { Add("LineTo", {x, y}); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        Add("CurveTo", {x1, y1, x2, y2, x3, y3});
    }
    void Arc(double xc, double yc, double r, double a1, double a2) override { Add("Arc", {xc, yc, r, a1, a2}); }
    void ArcNegative(double xc, double yc, double r, double a1, double a2) override
    {
        Add("ArcNegative", {xc, yc, r, a1, a2});
    }
    void Rectangle(double x, double y, double w, double h) override { Add("Rectangle", {x, y, w, h}); }
    void RelMoveTo(double dx, double dy) override { Add("RelMoveTo", {dx, dy}); }
    void RelLineTo(double dx, double dy) override { Add("RelLineTo", {dx, dy}); }
    void RelCurveTo(double a, double b, double c, double d, double e, double f) override
    {
        Add("RelCurveTo", {a, b, c, d, e, f});
    }
    // The string is dropped here, unlike in WriteText, so a test can see that text was added to
    // the path but not which.
    void Text(const char*) override { Add("Text"); }
    void NewSubPath() override { Add("NewSubPath"); }
    void Close() override { Add("Close"); }
    void Clear() override { Add("Clear"); }
    // The same default rectangle comes back whatever was added to the path.
    Geometry::Rectangle<double> GetExtents() override { return {}; }

    // IDrawTransform
    void Translate(double x, double y) override { Add("Translate", {x, y}); }
    void Scale(double sx, double sy) override { Add("Scale", {sx, sy}); }
    void Rotate(double degrees) override { Add("Rotate", {degrees}); }

    // IDrawClipping
    Geometry::Rectangle<double> GetClipExtents() override { return clip; }
    Containers::IConstIterator<Geometry::Rectangle<double>>* GetClipRectangles() override { return nullptr; }
    // Ignores the clip field: a point outside it counts as inside too.
    bool IsInClip(double, double) override { return true; }

    // IDrawFont
    Geometry::Rectangle<double> GetTextExtents(const char* utf8, int mode) override
    {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The two bytes C3 A9
        // therefore make one character, 6 units wide. Null is measured as empty text.
        double characters = 0;
        for (const char* p = utf8 ? utf8 : ""; *p; ++p)
            characters += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        // The baseline is at 0, so the box runs from -8 to 2. Empty text has width 0 but still
        // height 10.
        return {0.0, -8.0, 6.0 * characters, 10.0};
    }
    void GetTextSize(const char* utf8, int mode, double& width, double& height) override
    {
        const auto e = GetTextExtents(utf8, mode);
        width = e.width;
        height = e.height;
    }
    void SelectFontFace(const char*, int, int) override {}
    void SetFontSize(double size) override { Add("SetFontSize", {size}); }
    // Both overloads write the same "SetFont()", so the entry does not tell which font or which
    // kind was passed.
    void SetFont(Win32::HFONT) override { Add("SetFont"); }
    void SetFont(const Graphics::IFont*) override { Add("SetFont"); }

    // IDrawPatternFactory
    Graphics::IDrawPattern* NewRGB(double, double, double) override { return nullptr; }
    Graphics::IDrawPattern* NewRGBA(double, double, double, double) override { return nullptr; }
    Graphics::IDrawPattern* NewBitmapPattern(const Graphics::IBitmap&, double, double) override { return nullptr; }
    Graphics::IGradientDrawPattern* NewLinearGradient(double x0, double y0, double x1, double y1) override
    {
        Add("NewLinearGradient", {x0, y0, x1, y1});
        // The caller owns the new pattern and has to delete it, which shows up in the list as
        // "DeletePattern()".
        return new CGradient(*this);
    }
    Graphics::IGradientDrawPattern* NewRadialGradient(double cx0, double cy0, double r0, double cx1, double cy1,
                                                      double r1) override
    {
        Add("NewRadialGradient", {cx0, cy0, r0, cx1, cy1, r1});
        return new CGradient(*this);
    }

    // Builds the entry that nearly all calls use. Add("MoveTo", {1.5, 2}) gives "MoveTo(1.5, 2)",
    // and no arguments give empty parentheses. %g keeps six significant digits, so a third is
    // written 0.333333 and expected texts have to be rounded the same way. Negative zero prints as
    // "-0", which does not equal "0".
    void Add(const char* name, std::initializer_list<double> args = {})
    {
        std::string text = name;
        text += "(";
        bool first = true;
        for (double a : args)
        {
            // Enough for the longest %g output, such as -1.23457e-308.
            char number[32];
            std::snprintf(number, sizeof(number), "%g", a);
            text += (first ? "" : ", ") + std::string(number);
            first = false;
        }
        calls.push_back(text + ")");
    }

private:
    // Records colour choices under a prefix, which keeps the source and mask selectors apart: the
    // same SetRGB call gives "SourceRGB(1, 0, 0)" or "MaskRGB(1, 0, 0)". The owner is bound at
    // construction, so pass a recorder by reference; the selectors in a copy would still write to
    // the first one.
    class CSelect : public Graphics::IDrawPatternSelect
    {
    public:
        CSelect(CRecordingDrawSurface& owner, const char* prefix) : m_owner(owner), m_prefix(prefix) {}
        void SetRGB(double r, double g, double b) override { m_owner.Add((m_prefix + "RGB").c_str(), {r, g, b}); }
        void SetRGBA(double r, double g, double b, double a) override
        {
            m_owner.Add((m_prefix + "RGBA").c_str(), {r, g, b, a});
        }
        // Records position, extension and filter but nothing about the bitmap itself.
        void SetBitmap(const Graphics::IBitmap&, double x, double y, int extension, int filter) override
        {
            m_owner.Add((m_prefix + "Bitmap").c_str(), {x, y, double(extension), double(filter)});
        }

    private:
        CRecordingDrawSurface& m_owner;
        std::string m_prefix;
    };

    // A gradient that writes its set-up and its destruction into the owner's list, which lets a
    // test check that the pattern is released after it was used.
    class CGradient : public Graphics::IGradientDrawPattern
    {
    public:
        explicit CGradient(CRecordingDrawSurface& owner) : m_owner(owner) {}
        ~CGradient() override { m_owner.Add("DeletePattern"); }
        void SelectAsSource() override { m_owner.Add("SelectAsSource"); }
        // Leaves no entry, like SetFilter, so use as a mask cannot be checked from the list.
        void SelectAsMask() override {}
        void SetExtend(int extension) override { m_owner.Add("SetExtend", {double(extension)}); }
        void SetFilter(int) override {}
        // Shares the name "Stop" with the RGBA form; four numbers mean no alpha was given, five
        // mean it was.
        void AddColorStopRGB(double o, double r, double g, double b) override { m_owner.Add("Stop", {o, r, g, b}); }
        void AddColorStopRGBA(double o, double r, double g, double b, double a) override
        {
            m_owner.Add("Stop", {o, r, g, b, a});
        }

    private:
        CRecordingDrawSurface& m_owner;
    };

    // Receives *this while the recorder is still being built, which works because the constructor
    // just stores the reference.
    CSelect m_source{*this, "Source"};
    CSelect m_mask{*this, "Mask"};
};

} // namespace Velmo::Tests
