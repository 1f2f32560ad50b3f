#pragma once

namespace Velmo::Audio::DSP
{

class IFilter;

// How many inputs of one object kind (EFilterObjectKind) the filter describes.
int GetFilterInputsCount(const IFilter& filter, int kind);

} // namespace Velmo::Audio::DSP
