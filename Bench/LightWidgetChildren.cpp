// Adding light widgets to a parent that already holds many: what a skin's build does for each
// widget it repeats. Each call adds a fresh child after the last one; the batch is then taken
// down outside the timing. The floor appends an owned object to a plain vector. The ratio
// stays the same whatever the number of siblings (the argument).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "FloorRatio.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace
{

class CPlainWidget : public Velmo::GUI::CLightWidget
{
public:
    CPlainWidget() { ConnectGraphics(); }
    ~CPlainWidget() override { DisconnectGraphics(); }
    Velmo::Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    const Velmo::Graphics::I2DGraphics* GetGraphics() const override { return &graphics; }

private:
    Velmo::Graphics::C2DEmptyGraphics graphics{true, false};
};

constexpr int CallsPerRound = 2000;

void BM_AddChildBesideSiblings(benchmark::State& state)
{
    const int siblings = static_cast<int>(state.range(0));
    CPlainWidget parent;
    std::vector<std::unique_ptr<CPlainWidget>> present;
    for (int i = 0; i < siblings; ++i)
    {
        present.push_back(std::make_unique<CPlainWidget>());
        parent.AddChild(present.back().get(), 0, i > 0 ? present[i - 1].get() : nullptr);
    }
    // The widgets of a round are made beforehand and taken out afterwards, untimed: only the
    // adds are compared with the floor.
    std::vector<std::unique_ptr<CPlainWidget>> batch;
    std::vector<std::unique_ptr<CPlainWidget>> floorTarget;
    floorTarget.reserve(CallsPerRound * 64);
    auto prepare = [&] {
        for (auto& widget : batch)
            parent.RemoveChild(widget.get());
        batch.clear();
        for (int i = 0; i < CallsPerRound; ++i)
            batch.push_back(std::make_unique<CPlainWidget>());
    };
    int next = 0;
    Velmo::GUI::ILightWidget* last = present.empty() ? nullptr : present.back().get();
    auto subject = [&] {
        if (next == static_cast<int>(batch.size()))
        {
            prepare();
            next = 0;
            last = present.empty() ? nullptr : present.back().get();
        }
        parent.AddChild(batch[next].get(), 0, last);
        last = batch[next].get();
        ++next;
    };
    auto floor = [&] {
        if (floorTarget.size() == floorTarget.capacity())
            floorTarget.clear();
        floorTarget.push_back(std::make_unique<CPlainWidget>());
    };
    prepare();
    Velmo::Bench::RunAgainstFloor(state, floor, subject, CallsPerRound);
    for (auto& widget : batch)
        parent.RemoveChild(widget.get());
    parent.RemoveAllChildren();
}

BENCHMARK(BM_AddChildBesideSiblings)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
