// A generated skin of 500 params with a knob and a text each (and 500 strings), loaded by
// the skin widget in a top-level window, split into its phases: parse (the pre-parse pass),
// build (the main pass with the model build and the start of the skin) and first paint. The
// floor is the raw XML library reading the same file into a document. Each call loads the whole
// skin into a fresh widget; per-element time is the per-call time / 2,000.

#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FloorRatio.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/GUI/FrameWindow.h"

namespace
{

constexpr int Knobs = 500;
constexpr int Texts = 500;

std::string SkinText()
{
    std::string text = "<SKIN><MODEL>";
    for (int i = 0; i < Knobs; ++i)
        text += "<PARAM id='p" + std::to_string(i) + "' min='0' max='10' default='1' persistent='true'/>";
    for (int i = 0; i < Texts; ++i)
        text += "<STRING id='s" + std::to_string(i) + "' default='text " + std::to_string(i) + "' persistent='true'/>";
    text += "</MODEL><COLUMN>";
    for (int i = 0; i < Knobs; ++i)
    {
        const std::string id = "p" + std::to_string(i);
        text += "<INVISIBLE_PARAM_KNOB param_id='" + id + "' width='20' height='20'/><PARAM_TEXT param_id='" + id + "'/>";
    }
    return text + "</COLUMN></SKIN>";
}

struct SPhases
{
    double parse = 0, build = 0, paint = 0;
};

void Pump()
{
    Velmo::Win32::MSG message{};
    while (Velmo::Win32::PeekMessageW(&message, nullptr, 0, 0, Velmo::Win32::PM_REMOVE))
    {
        Velmo::Win32::TranslateMessage(&message);
        Velmo::Win32::DispatchMessageW(&message);
    }
}

void BM_SkinLoadAgainstXmlRead(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path() / "velmo-bench-skin.vuiml").string();
    {
        std::ofstream out(path, std::ios::trunc);
        out << SkinText();
    }
    Velmo::GUI::CFrameWindow window;
    window.SetSize(Velmo::Core::C2DSize(400, 300));
    if (!window.Create(nullptr))
        std::abort();
    SPhases total;
    int loads = 0;

    auto floor = [&path] {
        tinyxml2::XMLDocument document;
        if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
            std::abort();
        benchmark::DoNotOptimize(document.RootElement());
    };
    auto subject = [&] {
        auto widget = std::make_unique<Velmo::AppEngine::CGUISkinWidget>();
        widget->SetShowMessages(getenv("BENCH_SKIN_REPORT") != nullptr);
        widget->SetSize(Velmo::Core::C2DSize(400, 300));
        if (!widget->CreateIn(window.GetNativeHandle()))
            std::abort();
        const double t0 = Velmo::Bench::ThreadSeconds();
        if (widget->PrepareSkinFile(path.c_str()) == nullptr)
            std::abort();
        const double t1 = Velmo::Bench::ThreadSeconds();
        if (!widget->LoadSkinFile(path.c_str(), 1.0))
            std::abort();
        const double t2 = Velmo::Bench::ThreadSeconds();
        Velmo::Win32::InvalidateRect(widget->GetNativeHandle(), nullptr, 0);
        Velmo::Win32::UpdateWindow(widget->GetNativeHandle());
        const double t3 = Velmo::Bench::ThreadSeconds();
        total.parse += t1 - t0;
        total.build += t2 - t1;
        total.paint += t3 - t2;
        ++loads;
        widget->Destroy();
        Pump();
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 1);
    constexpr double elements = Knobs + Texts + Knobs + Texts;
    state.counters["parse_ms"] = 1e3 * total.parse / loads;
    state.counters["build_ms"] = 1e3 * total.build / loads;
    state.counters["first_paint_ms"] = 1e3 * total.paint / loads;
    state.counters["full_load_ms"] = 1e3 * (total.parse + total.build + total.paint) / loads;
    state.counters["framework_us_per_element"] = state.counters["framework_ns"] / 1000.0 / elements;
    state.counters["goal_met_0.5s"] = (total.parse + total.build + total.paint) / loads < 0.5 ? 1 : 0;
    window.Destroy();
    Pump();
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_SkinLoadAgainstXmlRead)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMillisecond);
