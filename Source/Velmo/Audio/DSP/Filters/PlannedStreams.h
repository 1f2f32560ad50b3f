#pragma once

// What a filter that copies whole channels keeps between blocks: the streams it looked up in
// its input and output vectors, and whether the vectors still hold them. A stream of one of
// the two plain kinds (a buffer of its own, a view into a buffer) is then read and written
// without a virtual call, with the same effects as the calls it stands for.

#include <type_traits>
#include <cstdint>
#include <typeinfo>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/EntriesGeneration.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP::Filters
{

using AudioStreamVector = Containers::IVector<IAudioStream>;

// Which vector a plan looked its streams up in, its entries' generation and its count then:
// while all three stay, entry i is still the stream found then. A vector that does not count
// its entries' changes never holds.
class CPlannedVector
{
public:
    bool Holds(const AudioStreamVector* current) const
    {
        return current == vector && generation && generation->GetGeneration() == at && current->GetCount() == count;
    }
    // False when the vector does not count its changes (no plan can be kept over it).
    bool Take(const AudioStreamVector* current)
    {
        // The same vector as before keeps its kind: no cast per block for one that never holds.
        if (current != vector)
        {
            vector = current;
            generation = dynamic_cast<const CEntriesGeneration*>(current);
        }
        if (!generation)
            return false;
        at = generation->GetGeneration();
        count = current->GetCount();
        return true;
    }
    void Forget()
    {
        vector = nullptr;
        generation = nullptr;
    }

private:
    const AudioStreamVector* vector = nullptr;
    const CEntriesGeneration* generation = nullptr;
    uint64_t at = 0;
    int count = -1;
};

// What a group of planned streams is known to be (null entries aside): all of one plain kind,
// so that a loop over them needs no test of the kind, or any.
enum class EPlannedKind
{
    Any,
    Owning,
    View
};

// One stream of a plan (null: none).
class CPlannedStream
{
    // Calls `call` on the stream as its final type when K, or for Any its found kind, says it.
    template <EPlannedKind K, class Call>
    decltype(auto) Visit(Call&& call) const
    {
        if constexpr (K == EPlannedKind::Owning)
            return call(*owning);
        else if constexpr (K == EPlannedKind::View)
            return call(*view);
        else
            return owning ? call(*owning) : view ? call(*view) : call(*stream);
    }

public:
    void Set(IAudioStream* value)
    {
        stream = value;
        owning = nullptr;
        view = nullptr;
        if (!value)
            return;
        // Both kinds are final: a stream of either type is a whole object of it, found from the
        // stream without searching its classes.
        const std::type_info& type = typeid(*value);
        if (type == typeid(CDynamicAudioStream))
            owning = static_cast<CDynamicAudioStream*>(dynamic_cast<void*>(value));
        else if (type == typeid(CAudioStream))
            view = static_cast<CAudioStream*>(dynamic_cast<void*>(value));
    }
    // Without looking at its kind: every access is a call on the stream.
    void SetUnplanned(IAudioStream* value)
    {
        stream = value;
        owning = nullptr;
        view = nullptr;
    }
    IAudioStream* Get() const { return stream; }
    // The kind this stream lets a group be (a null one any the others are).
    bool Fits(EPlannedKind kind) const
    {
        return !stream || (kind == EPlannedKind::Owning ? owning != nullptr : view != nullptr);
    }

    // The accessors below for a stream known to be of kind K (both plain kinds are final:
    // their calls are direct); Any finds the kind first, and calls through the interface only
    // for a stream of neither.
    template <EPlannedKind K>
    IAudioStream::SLayout LayoutAs()
    {
        return Visit<K>([](auto& s) { return s.GetLayout(); });
    }
    template <EPlannedKind K>
    int StrideAs() const
    {
        return Visit<K>([](auto& s) { return s.GetStride(); });
    }
    template <EPlannedKind K>
    bool IsSilentAs() const
    {
        return Visit<K>([](auto& s) { return s.IsSilent(); });
    }
    template <EPlannedKind K>
    float* ForWriteAs()
    {
        return Visit<K>([](auto& s) { return s.GetSamplesForWrite(); });
    }
    template <EPlannedKind K>
    void SetSilentAs(bool value)
    {
        Visit<K>([value](auto& s) { s.SetSilent(value); });
    }
    explicit operator bool() const { return stream != nullptr; }

    // The same for a stream of any kind.
    IAudioStream::SLayout Layout() { return LayoutAs<EPlannedKind::Any>(); }
    int Stride() const { return StrideAs<EPlannedKind::Any>(); }
    bool IsSilent() const { return IsSilentAs<EPlannedKind::Any>(); }
    void SetSilent(bool value) { SetSilentAs<EPlannedKind::Any>(value); }
    void SilenceFirst(int n)
    {
        Visit<EPlannedKind::Any>([n](auto& s) { s.SilenceFirst(n); });
    }

private:
    IAudioStream* stream = nullptr;
    CDynamicAudioStream* owning = nullptr;
    CAudioStream* view = nullptr;
};

// The plain kind all of `count` streams are of (null ones aside), else Any.
inline EPlannedKind CommonKind(const CPlannedStream* streams, int count)
{
    for (EPlannedKind kind : {EPlannedKind::Owning, EPlannedKind::View})
    {
        bool all = true;
        for (int i = 0; i < count && all; ++i)
            all = streams[i].Fits(kind);
        if (all)
            return kind;
    }
    return EPlannedKind::Any;
}

// Calls `call` with the pair of kinds that its loops are made for: outputs owning and inputs
// views or owning, else any of both. The kinds come as std::integral_constant arguments, so
// that `call` can hand them on as template arguments.
template <class Call>
[[gnu::always_inline]] inline decltype(auto) WithPlannedKinds(EPlannedKind out, EPlannedKind in, Call&& call)
{
    using Owning = std::integral_constant<EPlannedKind, EPlannedKind::Owning>;
    using View = std::integral_constant<EPlannedKind, EPlannedKind::View>;
    using Any = std::integral_constant<EPlannedKind, EPlannedKind::Any>;
    if (out == EPlannedKind::Owning && in == EPlannedKind::View)
        return call(Owning{}, View{});
    if (out == EPlannedKind::Owning && in == EPlannedKind::Owning)
        return call(Owning{}, Owning{});
    return call(Any{}, Any{});
}

} // namespace Velmo::Audio::DSP::Filters
