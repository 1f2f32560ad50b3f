#pragma once

#include "Velmo/Math/Function.h"

namespace Velmo::Math {

// The shared forward and inverse functions of a response-curve code (0 "Log3" to 12 "Exp3";
// k and 12 - k mirror each other). Unknown codes and the linear ones give Identity twice.
// Both outputs are always set to shared instances that the caller never destroys.
void GetScaleFunctions(int curve, IFunction*& forward, IFunction*& inverse);

} // namespace Velmo::Math
