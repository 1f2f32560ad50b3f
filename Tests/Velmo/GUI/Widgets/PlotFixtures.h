#pragma once

// Small pieces shared by the plot widget tests: a curve function made of a lambda that can
// record where it is evaluated, and a white 32-bit canvas to draw drawers on.

#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Math/Function.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Velmo::Tests
{

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

class CLambdaFunction : public Math::IFunction
{
public:
    explicit CLambdaFunction(std::function<double(double)> f, std::vector<double>* calls = nullptr)
        : f(std::move(f)), calls(calls)
    {
    }
    double Evaluate(double x) const override
    {
        if (calls)
            calls->push_back(x);
        return f(x);
    }
    IFunction* Clone() const override { return new CLambdaFunction(f, calls); }
    const char* GetTypeId() const override { return "{test-lambda-function}"; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    std::function<double(double)> f;
    std::vector<double>* calls;
};

// Counts the notifications of an event, with or without a rectangle.
struct CCounter : Core::ICommand, Core::TIArgCommand<const Core::C2DRectangle&>
{
    int count = 0;
    void Execute() override { ++count; }
    void Execute(const Core::C2DRectangle&) override { ++count; }
};

// A surface over a 32-bit picture, painted white.
struct CCanvas
{
    Graphics::CDIBBitmap bitmap;
    std::unique_ptr<Graphics::IDrawSurface> surface;

    CCanvas(int width, int height) : bitmap(Core::C2DSize(width, height), 32), surface(bitmap.CreateDrawSurface())
    {
        surface->GetSource().SetRGB(1, 1, 1);
        surface->Paint();
        surface->GetSource().SetRGB(0, 0, 0);
    }
    std::vector<uint32_t> Pixels()
    {
        surface->Flush();
        const auto* bits = static_cast<const uint32_t*>(bitmap.GetBits());
        const Core::C2DSize size = bitmap.GetSize();
        return std::vector<uint32_t>(bits, bits + size.width * size.height);
    }
    uint32_t At(int x, int y)
    {
        surface->Flush();
        return static_cast<const uint32_t*>(bitmap.GetBits())[y * bitmap.GetSize().width + x];
    }
    // Draws the drawer at (x, y) inside its own clip, as the light widgets do.
    template <class Drawer>
    void DrawAt(Drawer& drawer, int x, int y)
    {
        surface->SaveState();
        surface->GetTransform().Translate(x, y);
        const Core::C2DSize size = drawer.GetSize();
        surface->GetPath().Clear();
        surface->GetPath().Rectangle(0, 0, size.width, size.height);
        surface->ClipWithPath();
        surface->GetPath().Clear();
        drawer.Draw(*surface);
        surface->RestoreState();
    }
};

} // namespace Velmo::Tests
