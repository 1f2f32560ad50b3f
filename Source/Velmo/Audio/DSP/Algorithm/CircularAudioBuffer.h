#pragma once

// A power-of-two ring of floats: the wave table of CLFO. The size is 0 while empty, otherwise
// a power of two of at least 2, and `mask` is size - 1. `position` is a cursor the owner may
// use; it is copied with the buffer. Copyable (deep copy); single-threaded.

namespace Velmo::Audio::DSP::Algorithm
{

class CCircularAudioBuffer
{
public:
    // Sized with SetSize(size) and zero-filled.
    explicit CCircularAudioBuffer(int size = 0);
    CCircularAudioBuffer(const CCircularAudioBuffer& source);
    CCircularAudioBuffer& operator=(const CCircularAudioBuffer& source);
    virtual ~CCircularAudioBuffer();

    // Rounds n up to a power of two (1 gives 2) and replaces the samples by n uninitialised
    // ones. n <= 0 changes nothing and returns false; otherwise returns true when the buffer
    // now has its storage.
    bool SetSize(int n);
    // Grows to at least n samples (contents lost); keeps everything when already that large.
    // Returns true when the buffer grew.
    bool Reserve(int n);
    // Zeros every sample.
    void Clear();

    float* GetData() { return data; }
    const float* GetData() const { return data; }
    int GetSize() const { return size; }
    int GetMask() const { return mask; }

    int position = 0;

private:
    float* data = nullptr;
    int size = 0;
    int mask = 0;
};

} // namespace Velmo::Audio::DSP::Algorithm
