#pragma once

// Param values by param type: 0 two-state, 1 integer, 2 continuous, 3
// two-state trigger; any other type behaves as continuous.

namespace Velmo::DataModel::Objects
{

// Snaps `value` to the type: two-state types give `max` above the middle of
// [min, max] and `min` otherwise (the middle itself gives `min`); integers
// round to the nearest, halves away from zero; other types are unchanged.
double RoundValueForType(double value, double min, double max, int type);

// Parses a value of the type: types 0 and 3 read a base-10 integer or the
// words "true"/"yes" (1) and "false"/"no" (0), type 1 a base-10 integer,
// other types a decimal number in the "C" locale. True when something was
// read; `out` is written only then.
bool ParseValueForType(const char* text, double& out, int type);

} // namespace Velmo::DataModel::Objects
