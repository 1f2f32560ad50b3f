#include "Velmo/Audio/MIDI/MIDIEvent.h"

#include <algorithm>

namespace Velmo::Audio::MIDI
{

CMIDIEvent::CMIDIEvent(const CMIDIEvent& source)
    : IConstMIDIEvent(), IMIDIEvent(), size(source.size), time(source.time), tag(source.tag)
{
    std::copy_n(source.bytes, MaxSize, bytes);
}

CMIDIEvent::CMIDIEvent(const IConstMIDIEvent& source)
    : size(ClampSize(source.GetSize())), time(source.GetTime()), tag(source.GetTag())
{
    // A foreign event may keep fewer than 4 bytes: read only what its size covers.
    const unsigned char* sourceBytes = source.GetBytes();
    if (!sourceBytes)
        size = 0;
    else
        std::copy_n(sourceBytes, size, bytes);
}

CMIDIEvent& CMIDIEvent::operator=(const CMIDIEvent& source)
{
    std::copy_n(source.bytes, MaxSize, bytes);
    size = source.size;
    time = source.time;
    tag = source.tag;
    return *this;
}

namespace
{

// Time order; NaN times come before every number and are equivalent among themselves, which
// keeps the order strict and weak so that the merges stay consistent.
inline bool Before(const CMIDIEvent& a, const CMIDIEvent& b)
{
    return a.time < b.time || (a.time != a.time && b.time == b.time);
}

constexpr int InsertionRun = 16;

void InsertionSort(CMIDIEvent* first, CMIDIEvent* last)
{
    for (CMIDIEvent* i = first + 1; i < last; ++i)
    {
        if (!Before(*i, *(i - 1)))
            continue;
        const CMIDIEvent moving = *i;
        CMIDIEvent* j = i;
        do
        {
            *j = *(j - 1);
            --j;
        } while (j > first && Before(moving, *(j - 1)));
        *j = moving;
    }
}

// Merges the sorted ranges [first, middle) and [middle, last) in place, stably. A side that
// fits in the cache is merged through it in one pass; otherwise the larger side is split,
// the two middle runs swapped by rotation and both halves merged again (depth O(log n)).
void Merge(CMIDIEvent* first, CMIDIEvent* middle, CMIDIEvent* last, CMIDIEvent* cache, int cacheSize)
{
    while (first < middle && middle < last)
    {
        if (!Before(*middle, *(middle - 1)))
            return;
        const long leftCount = middle - first;
        const long rightCount = last - middle;
        if (leftCount <= cacheSize)
        {
            CMIDIEvent* cacheEnd = std::copy(first, middle, cache);
            CMIDIEvent* left = cache;
            CMIDIEvent* right = middle;
            CMIDIEvent* out = first;
            while (left < cacheEnd && right < last)
                *out++ = Before(*right, *left) ? *right++ : *left++;
            std::copy(left, cacheEnd, out);
            return;
        }
        if (rightCount <= cacheSize)
        {
            CMIDIEvent* cacheEnd = std::copy(middle, last, cache);
            CMIDIEvent* left = middle;
            CMIDIEvent* right = cacheEnd;
            CMIDIEvent* out = last;
            while (left > first && right > cache)
                *--out = Before(*(right - 1), *(left - 1)) ? *--left : *--right;
            std::copy_backward(cache, right, out);
            return;
        }
        CMIDIEvent* leftCut;
        CMIDIEvent* rightCut;
        if (leftCount >= rightCount)
        {
            leftCut = first + leftCount / 2;
            rightCut = std::lower_bound(middle, last, *leftCut, Before);
        }
        else
        {
            rightCut = middle + rightCount / 2;
            leftCut = std::upper_bound(first, middle, *rightCut, Before);
        }
        CMIDIEvent* newMiddle = std::rotate(leftCut, middle, rightCut);
        // Recurse into the smaller half, loop on the larger one.
        if (newMiddle - first < last - newMiddle)
        {
            Merge(first, leftCut, newMiddle, cache, cacheSize);
            first = newMiddle;
            middle = rightCut;
        }
        else
        {
            Merge(newMiddle, rightCut, last, cache, cacheSize);
            last = newMiddle;
            middle = leftCut;
        }
    }
}

template <int CacheSize>
void SortWithCache(CMIDIEvent* events, int count)
{
    CMIDIEvent cache[CacheSize];
    for (int start = 0; start < count; start += InsertionRun)
        InsertionSort(events + start, events + std::min(start + InsertionRun, count));
    for (int width = InsertionRun; width < count; width *= 2)
        for (int start = 0; start + width < count; start += 2 * width)
            Merge(events + start, events + start + width, events + std::min(start + 2 * width, count), cache,
                  CacheSize);
}

} // namespace

void SortMIDIEvents(CMIDIEvent* events, int count)
{
    if (!events || count <= 0)
        return;
    if (count < 64)
        SortWithCache<64>(events, count);
    else if (count < 256)
        SortWithCache<256>(events, count);
    else
        SortWithCache<512>(events, count);
}

} // namespace Velmo::Audio::MIDI
