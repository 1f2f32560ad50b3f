#pragma once

#include "Velmo/DataModel/Objects/ConstProductInfo.h"

namespace Velmo::Audio::DSP
{

// A filter's product descriptor: the product texts plus a category value (13 audio effects,
// 12 network send/receive and the audio player, 2 MIDI Thru, 14 the plug-in product).
class IConstFilterProductInfo : public virtual DataModel::Objects::IConstProductInfo
{
public:
    virtual int GetCategory() const = 0;
};

} // namespace Velmo::Audio::DSP
