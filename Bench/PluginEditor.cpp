// The plug-in editor (the skin GUI over real plug-in internals with a test core of 64 input and
// 32 output parameters), on a generated skin: 64 sliders with their texts and 32 meters.
//
// BM_EditorOpenAgainstXmlRead: from Open to the first full paint, split into the pre-parse
// (skin parse), the plug-in's objects (model build), the main pass (model and widget build)
// and the first paint; the floor is the XML library reading the same file. Goal: under 300 ms.
//
// BM_MeterRefreshShareOfACore: the GUI thread's CPU time to follow the meters for one second
// of their 50 Hz refresh (the skin's timers on the layer's virtual clock, the core's outputs
// moving every block), as a share of one core; the floor is a plain GDI fill of the 32 meter
// areas at the same rate. Goal: under 2 % of a core. The audio blocks are not counted.
//
// BM_ProductEditorOpenAgainstXmlRead and BM_ProductMeterRefreshShareOfACore: the same two
// goals on the product itself, the built module loaded as a host loads it (vhost's library)
// and its editor showing the product's default skin: the open is the thread's CPU time of the
// host's open call (load of the skin and first paint; the module keeps its split to itself),
// against the XML library reading the product's skin; the refresh is the GUI thread's time for
// one second of the mixer playing a tone through its meters, against the plain fill of its 22
// meter areas.

#include <benchmark/benchmark.h>

#include <tinyxml2.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FloorRatio.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/WindowPainting.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/Plugin/GUI/AudioPluginSkinGUI.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/PluginInternals/InternalsTestSupport.h"
#include "Velmo/PluginSkin/PluginSkinTestSupport.h"
#include "Tools/vhost/VHostEditor.h"
#include "Tools/vhost/VHostInstance.h"

namespace
{
using namespace Velmo;

constexpr int Inputs = 64;
constexpr int Outputs = 32;
// The meters' pictures: those of the test skin.
const std::string Images = std::string(VELMO_TEST_DATA_DIR) + "/Skins/PluginGUI/";

std::string SkinText()
{
    std::string text = "<SKIN width='1280' height='800' background_color='#202830'><COLUMN margin='4'><ROW>";
    for (int i = 1; i <= Inputs; ++i)
    {
        const std::string id = "dsp.input" + std::to_string(i);
        text += "<COLUMN><INVISIBLE_PARAM_SLIDER param_id='" + id + "' width='12' height='120'/><PARAM_TEXT param_id='" +
                id + "' width='36' content='{value}' text_color='#E0E0E0'/></COLUMN>";
        if (i % 32 == 0)
            text += "</ROW><ROW>";
    }
    text += "</ROW><ROW>";
    for (int i = 0; i < Outputs; ++i)
        text += "<IMAGE_PARAM_LINEAR_METER param_id='dsp.output" + std::to_string(i) + "' image='" + Images +
                "track.png'/>";
    return text + "</ROW></COLUMN></SKIN>";
}

void Pump()
{
    Win32::MSG message{};
    while (Win32::PeekMessageW(&message, nullptr, 0, 0, Win32::PM_REMOVE))
    {
        Win32::TranslateMessage(&message);
        Win32::DispatchMessageW(&message);
    }
}

// Real internals of a test core, connected as a host adapter does, with an editor window.
struct SEditorRig
{
    SEditorRig()
    {
        path = (std::filesystem::temp_directory_path() / "velmo-bench-editor.xml").string();
        std::ofstream(path, std::ios::trunc) << SkinText();
        Tests::FakeDSPCoreOptions options;
        options.inputParams = Inputs;
        options.outputParams = Outputs;
        inputs = std::make_unique<PluginSkinTest::CInputParams>(Inputs + 1);
        outputs = std::make_unique<PluginSkinTest::COutputParams>(Outputs);
        internals = InternalsTest::MakeInternals(settings, options, "AAX");
        internals->Connect(inputs.get(), outputs.get(), nullptr, nullptr);
        window.SetSize(Core::C2DSize(1300, 820));
        if (!window.Create(nullptr))
            std::abort();
    }
    ~SEditorRig()
    {
        window.Destroy();
        Pump();
        std::filesystem::remove(path);
    }

    std::string path;
    Tests::CTestStaticSettings settings;
    std::unique_ptr<PluginSkinTest::CInputParams> inputs;
    std::unique_ptr<PluginSkinTest::COutputParams> outputs;
    std::unique_ptr<InternalsTest::CTestInternals> internals;
    GUI::CFrameWindow window;
};

void BM_EditorOpenAgainstXmlRead(benchmark::State& state)
{
    SEditorRig rig;
    double preParse = 0, objects = 0, build = 0, paint = 0;
    int opens = 0;
    auto floor = [&] {
        tinyxml2::XMLDocument document;
        if (document.LoadFile(rig.path.c_str()) != tinyxml2::XML_SUCCESS)
            std::abort();
        benchmark::DoNotOptimize(document.RootElement());
    };
    auto subject = [&] {
        auto gui = std::make_unique<Audio::Plugin::CAudioPluginSkinGUI>();
        gui->SetSkinFile(rig.path.c_str());
        gui->Connect(const_cast<Audio::Plugin::IPluginGUIConnections*>(&rig.internals->GetGUIConnections()));
        if (!gui->Open(rig.window.GetNativeHandle()) || gui->GetSize().width != 1280)
            std::abort();
        const double painting = Bench::ThreadSeconds();
        Win32::InvalidateRect(gui->GetWindow(), nullptr, 0);
        Win32::UpdateWindow(gui->GetWindow());
        paint += Bench::ThreadSeconds() - painting;
        const auto& times = gui->GetLastLoadTimes();
        preParse += times.preParse;
        objects += times.pluginObjects;
        build += times.build;
        ++opens;
        gui->Close();
        gui->Connect(nullptr);
        gui.reset();
        Pump();
    };
    Bench::RunAgainstFloor(state, floor, subject, 1);
    const double total = preParse + objects + build + paint;
    state.counters["skin_parse_ms"] = 1e3 * preParse / opens;
    state.counters["model_build_ms"] = 1e3 * objects / opens;
    state.counters["widget_build_ms"] = 1e3 * build / opens;
    state.counters["first_paint_ms"] = 1e3 * paint / opens;
    state.counters["open_ms"] = 1e3 * total / opens;
    state.counters["goal_met_300ms"] = total / opens < 0.3 ? 1 : 0;
}

// The floor of a meter refresh: 50 plain fills of `count` meter rectangles; thread seconds.
double FillMeters(Win32::HDC dc, Win32::HBRUSH brush, int count)
{
    const double start = Bench::ThreadSeconds();
    for (int step = 0; step < 50; ++step)
        for (int i = 0; i < count; ++i)
        {
            Win32::RECT rect{4 + 10 * i, 300, 14 + 10 * i, 500};
            Win32::FillRect(dc, &rect, brush);
        }
    return Bench::ThreadSeconds() - start;
}

void BM_MeterRefreshShareOfACore(benchmark::State& state)
{
    SEditorRig rig;
    Audio::Plugin::CAudioPluginSkinGUI gui;
    gui.SetSkinFile(rig.path.c_str());
    gui.Connect(const_cast<Audio::Plugin::IPluginGUIConnections*>(&rig.internals->GetGUIConnections()));
    Win32::Testing::SetVirtualClock(true);
    if (!gui.Open(rig.window.GetNativeHandle()))
        std::abort();
    Pump();
    FilterTest::Buffers in(2, 960), out(2, 960);
    auto& core = rig.internals->Core();
    Audio::DSP::CFilterInitConfig setup = InternalsTest::BlockSetup(960);
    rig.internals->PrepareProcessing(48000.0, setup);
    int block = 0;
    // One second: 50 blocks of 20 ms, each followed by the GUI's share of the same 20 ms.
    auto subject = [&] {
        double gui = 0;
        for (int step = 0; step < 50; ++step, ++block)
        {
            for (int i = 0; i < Outputs; ++i)
                core.outputValues.values[size_t(i)] = 0.5 + 0.5 * std::sin(0.07 * block + i);
            InternalsTest::RunBlock(*rig.internals, in, out, 960);
            // What the host adapter does after a block: its output params take the core's values.
            for (int i = 0; i < Outputs; ++i)
                (*rig.outputs)[i].SetValue(core.outputValues.values[size_t(i)]);
            const double start = Bench::ThreadSeconds();
            Win32::Testing::AdvanceVirtualClock(20);
            Pump();
            gui += Bench::ThreadSeconds() - start;
        }
        return gui;
    };
    Win32::HDC dc = Win32::GetDC(gui.GetWindow());
    Win32::HBRUSH brush = Win32::CreateSolidBrush(0x60E040);
    auto floorFill = [&] { return FillMeters(dc, brush, Outputs); };
    std::vector<double> shares, floors;
    for (auto _ : state)
    {
        floors.push_back(floorFill());
        shares.push_back(subject());
    }
    // A picture of the editor after the run, to check by eye that the meters move.
    if (const char* png = getenv("BENCH_EDITOR_PNG"))
        Win32::Testing::WriteWindowPNG(gui.GetWindow(), png);
    Win32::DeleteObject(brush);
    Win32::ReleaseDC(gui.GetWindow(), dc);
    gui.Close();
    Win32::Testing::SetVirtualClock(false);
    const double share = Bench::Median(shares), floorShare = Bench::Median(floors);
    state.counters["refresh_core_share_pct"] = 100.0 * share;
    state.counters["floor_core_share_pct"] = 100.0 * floorShare;
    state.counters["ratio"] = floorShare > 0 ? share / floorShare : 0;
    state.counters["goal_met_2pct"] = share < 0.02 ? 1 : 0;
}

// The product module loaded by the host's library, an instance made, its editor closed.
struct SProductRig
{
    SProductRig()
    {
        std::string error;
        int code = 0;
        if (!session.Load(VELMO_PRODUCT_MODULE, {}, error, code))
        {
            fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    ~SProductRig() { session.Close(); }
    VHost::CEditorSession session;
};

void BM_ProductEditorOpenAgainstXmlRead(benchmark::State& state)
{
    SProductRig rig;
    double open = 0, first = 0;
    int opens = 0;
    auto floor = [&] {
        tinyxml2::XMLDocument document;
        if (document.LoadFile(VELMO_PRODUCT_SKIN) != tinyxml2::XML_SUCCESS)
            std::abort();
        benchmark::DoNotOptimize(document.RootElement());
    };
    auto subject = [&] {
        std::string error;
        const double start = Bench::ThreadSeconds();
        if (!rig.session.Open(1.0, error))
        {
            fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        const double seconds = Bench::ThreadSeconds() - start;
        if (opens == 0)
            first = seconds;
        open += seconds;
        ++opens;
        rig.session.Close();
    };
    Bench::RunAgainstFloor(state, floor, subject, 1);
    // The first open of the process also loads the fonts and pictures: the one a user waits for.
    state.counters["first_open_ms"] = 1e3 * first;
    state.counters["open_ms"] = 1e3 * open / opens;
    state.counters["goal_met_300ms"] = first < 0.3 && open / opens < 0.3 ? 1 : 0;
}

void BM_ProductMeterRefreshShareOfACore(benchmark::State& state)
{
    SProductRig rig;
    std::string error;
    VHost::CInstance& instance = rig.session.Instance();
    if (!rig.session.Open(1.0, error))
        std::abort();
    const auto* services = rig.session.Services();
    services->setVirtualClock(true);
    constexpr int32_t Frames = 960;
    std::vector<std::vector<float>> in(size_t(instance.InputPointerCount()), std::vector<float>(Frames));
    std::vector<std::vector<float>> out(size_t(instance.OutputPointerCount()), std::vector<float>(Frames));
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
    for (auto& channel : in)
        inPointers.push_back(channel.data());
    for (auto& channel : out)
        outPointers.push_back(channel.data());
    int block = 0;
    auto subject = [&] {
        double gui = 0;
        for (int step = 0; step < 50; ++step, ++block)
        {
            // A tone whose level swells, so that the meters keep moving.
            const float level = float(0.5 + 0.45 * std::sin(0.3 * block));
            for (size_t c = 0; c < in.size(); ++c)
                for (int32_t i = 0; i < Frames; ++i)
                    in[c][size_t(i)] = level * float(std::sin(0.05 * double(block * Frames + i)));
            instance.PrepareBlock(inPointers.data(), outPointers.data(), Frames);
            void* context = const_cast<void*>(static_cast<const void*>(instance.Fields()));
            instance.ProcessProc()(&context, &context + 1);
            instance.MIDIIn().Clear();
            instance.MIDIOut().Clear();
            instance.AdvanceTransport(Frames);
            const double start = Bench::ThreadSeconds();
            services->run(20);
            gui += Bench::ThreadSeconds() - start;
        }
        return gui;
    };
    GUI::CFrameWindow window;
    window.SetSize(Core::C2DSize(1300, 820));
    if (!window.Create(nullptr))
        std::abort();
    Win32::HDC dc = Win32::GetDC(window.GetNativeHandle());
    Win32::HBRUSH brush = Win32::CreateSolidBrush(0x60E040);
    auto floorFill = [&] { return FillMeters(dc, brush, 22); };
    std::vector<double> shares, floors;
    for (auto _ : state)
    {
        floors.push_back(floorFill());
        shares.push_back(subject());
    }
    if (const char* png = getenv("BENCH_PRODUCT_EDITOR_PNG"))
        rig.session.WritePNG(png);
    Win32::DeleteObject(brush);
    Win32::ReleaseDC(window.GetNativeHandle(), dc);
    window.Destroy();
    Pump();
    rig.session.Close();
    services->setVirtualClock(false);
    const double share = Bench::Median(shares), floorShare = Bench::Median(floors);
    state.counters["refresh_core_share_pct"] = 100.0 * share;
    state.counters["floor_core_share_pct"] = 100.0 * floorShare;
    state.counters["ratio"] = floorShare > 0 ? share / floorShare : 0;
    state.counters["goal_met_2pct"] = share < 0.02 ? 1 : 0;
}

} // namespace

BENCHMARK(BM_ProductEditorOpenAgainstXmlRead)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductMeterRefreshShareOfACore)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenAgainstXmlRead)->Iterations(Velmo::Bench::FloorRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeterRefreshShareOfACore)->Iterations(9)->Unit(benchmark::kMillisecond);
