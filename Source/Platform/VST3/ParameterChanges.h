#pragma once

// IParameterChanges and IParamValueQueue with room fixed at construction: as many queues as
// the plug-in has parameters, each holding up to `pointsPerQueue` points. Adding a point to a
// queue whose last point has the same offset replaces that point; points out of offset order
// are refused. Used on the audio thread without allocating; Clear empties every queue in use.

#include <vector>

#include "Platform/VST3/RefCounted.h"

namespace Velmo::Platform::VST3
{

class CParameterChanges;

class CParamValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit CParamValueQueue(int capacity) : points(size_t(capacity > 0 ? capacity : 1)) {}

    // The queues live and die with their container, which holds the count.
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return 1; }
    Steinberg::uint32 release() override { return 1; }
    Steinberg::Vst::ParamID getParameterId() override { return id; }
    Steinberg::int32 getPointCount() override { return count; }
    Steinberg::tresult getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                Steinberg::int32& index) override;

    void Reset(Steinberg::Vst::ParamID newId)
    {
        id = newId;
        count = 0;
    }

private:
    struct Point
    {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id = 0;
    std::vector<Point> points;
    Steinberg::int32 count = 0;
};

class CParameterChanges : public Steinberg::Vst::IParameterChanges, public CRefCounted
{
public:
    static constexpr int DefaultPointsPerQueue = 256;

    explicit CParameterChanges(int queues, int pointsPerQueue = DefaultPointsPerQueue);
    ~CParameterChanges() override;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }
    Steinberg::int32 getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* getParameterData(Steinberg::int32 index) override;
    // The queue of `id` (the existing one, else the next free one); null when all are taken.
    Steinberg::Vst::IParamValueQueue* addParameterData(const Steinberg::Vst::ParamID& id,
                                                       Steinberg::int32& index) override;

    void Clear() { used = 0; }
    // Adds one point for `id`; false when no room is left.
    bool AddPoint(Steinberg::Vst::ParamID id, Steinberg::int32 offset, Steinberg::Vst::ParamValue value);

private:
    std::vector<CParamValueQueue*> queues;
    Steinberg::int32 used = 0;
};

} // namespace Velmo::Platform::VST3
