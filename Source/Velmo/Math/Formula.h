#pragma once

// Entry points of the formula language: each turns a formula text into a new object owned
// by the caller, or null when the text is missing or not a valid formula of that kind (the
// caller words its own report). Any thread; each call parses and builds on the caller's
// thread. A null variable name counts as the empty name, which no identifier equals; callers
// pass "x" and "y" when nothing else is given.

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/ParametrizedFunction.h"

namespace Velmo::Math {

// Literals, "pi" and the library's functions.
IConstant* CreateConstantFromFormula(const char* formula);
// As constants, plus the variable.
IFunction* CreateFunctionFromFormula(const char* formula, const char* variableName);

// Names that are neither "pi", a variable nor a library call of the right number of
// arguments become parameters: a value parameter (0 until set), a one-argument call a function
// parameter (the identity until set), a two-argument call a binary function parameter (the
// average until set).
TIParametrizedFunction<IConstant>* CreateParametrizedConstant(const char* formula);
TIParametrizedFunction<IFunction>* CreateParametrizedFunction(const char* formula, const char* variableName);
TIParametrizedFunction<IBinaryFunction>* CreateParametrizedBinaryFunction(const char* formula, const char* xName,
                                                                          const char* yName);

} // namespace Velmo::Math
