/*
 * Turns a curve code into two function pointers, one to apply the curve and one to undo it. The
 * candidates are all fetched first and a switch then picks the pair, so both outputs point at
 * instances shared between callers.
 */
#include "Velmo/Math/ScaleFunctions.h"

#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Math {

void GetScaleFunctions(int curve, IFunction*& forward, IFunction*& inverse)
{
    namespace FL = FunctionsLibrary;
    IFunction* const log3 = TFunction<&FL::NormLog3>::GetInstance();
    IFunction* const exp3 = TFunction<&FL::NormExp3>::GetInstance();
    IFunction* const log2 = TFunction<&FL::NormLog2>::GetInstance();
    IFunction* const exp2 = TFunction<&FL::NormExp2>::GetInstance();
    IFunction* const log1 = TFunction<&FL::NormLog1>::GetInstance();
    IFunction* const exp1 = TFunction<&FL::NormExp1>::GetInstance();
    IFunction* const log = TFunction<&FL::NormLog>::GetInstance();
    IFunction* const exp = TFunction<&FL::NormExp>::GetInstance();
    IFunction* const root = TFunction<&FL::SquareRoot>::GetInstance();
    IFunction* const square = TFunction<&FL::Square>::GetInstance();
    IFunction* const identity = TFunction<&FL::Identity>::GetInstance();

    // Codes k and 12 - k use the same pair swapped: 2 gives log1 and exp1, 10 gives exp1 and log1.
    // A change to one case needs the matching change in its mirror. Codes 3, 6 and 9 reach the
    // default.
    switch (curve)
    {
    case 0: forward = log3; inverse = exp3; break;
    case 1: forward = log2; inverse = exp2; break;
    case 2: forward = log1; inverse = exp1; break;
    case 4: forward = root; inverse = square; break;
    case 5: forward = log; inverse = exp; break;
    case 7: forward = exp; inverse = log; break;
    case 8: forward = square; inverse = root; break;
    case 10: forward = exp1; inverse = log1; break;
    case 11: forward = exp2; inverse = log2; break;
    case 12: forward = exp3; inverse = log3; break;
    default: forward = identity; inverse = identity; break;
    }
}

} // namespace Velmo::Math
