#pragma once

#include <cstdint>

namespace Velmo::CoreUtilities
{

// The last four characters of the decimal text of `value` as a four-character
// code, the last character in the lowest byte; shorter texts are padded with
// '0' in the high bytes (12 gives '0', '0', '1', '2').
uint32_t NumberToFourCharCode(int value);

} // namespace Velmo::CoreUtilities
