#pragma once

// A filter's published output strings: a fixed number of texts shown through
// IConstValueVector<const char*>. Setting a text copies it (allocating), so it is set on the
// output refresh, never on the audio thread. Copyable; one thread at a time.

#include <cstring>
#include <vector>

#include "Velmo/Containers/ConstValueVector.h"
#include "Velmo/Core/CharString.h"

namespace Velmo::Audio::DSP
{

class CDynamicStringsValues : public virtual Containers::IConstValueVector<const char*>
{
public:
    explicit CDynamicStringsValues(int count = 0) : texts(size_t(count > 0 ? count : 0)) {}

    int GetCount() const override { return int(texts.size()); }
    // "" outside [0, count).
    const char* GetValue(int index) const override
    {
        return index >= 0 && index < GetCount() ? texts[size_t(index)].GetCString() : "";
    }
    // True when the text differed and was replaced; a null text counts as "".
    bool SetValue(int index, const char* text)
    {
        if (index < 0 || index >= GetCount())
            return false;
        const char* value = text ? text : "";
        if (std::strcmp(texts[size_t(index)].GetCString(), value) == 0)
            return false;
        texts[size_t(index)].Assign(value);
        return true;
    }

private:
    std::vector<Core::CCharString> texts;
};

} // namespace Velmo::Audio::DSP
