#pragma once

// A param value read from stored data (a state chunk, a preset, a saved model), made safe to
// keep before it reaches the param: whatever the param's own store does with it, nothing out
// of range and nothing non-finite is kept and written back by the next save.

namespace Velmo::DataModel::Objects
{

class IConstParamInfo;

// `value` limited to the descriptor's range (max whenever min is greater than max); the
// default, after a log line naming the param, for a NaN or an infinity.
double StoredParamValue(const IConstParamInfo& info, double value);

} // namespace Velmo::DataModel::Objects
