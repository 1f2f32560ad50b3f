// Feeds arbitrary text to the formula entry functions, the readers of formulas written in
// skins. Whatever builds must also survive every use of the result: evaluation, cloning,
// setting every parameter it lists, and destruction.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Velmo/Math/Formula.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"

using namespace Velmo::Math;

namespace {

void Check(bool condition)
{
    // Aborting, unlike assert, still works in builds that define NDEBUG, and the fuzzer records it
    // as a crash.
    if (!condition)
        std::abort();
}

// Takes ownership of `built`, which may be null when the formula was refused. Locals die in
// reverse order, so the clone and the name iterators go before the object they came from.
template <class T>
void Exercise(TIParametrizedFunction<T>* built)
{
    std::unique_ptr<TIParametrizedFunction<T>> owned(built);
    if (!owned)
        return;
    Check(owned->GetFunction() != nullptr);
    using Names = Velmo::Containers::IConstValueIterator<const char*>;
    // Every name the object lists must be accepted by its setter; a refusal aborts the run.
    std::unique_ptr<Names> values(owned->GetParameterNames());
    for (values->Begin(); !values->IsAtEnd(); values->Next())
        Check(owned->SetParameterValue(values->GetValue(), 0.5));
    std::unique_ptr<Names> functions(owned->GetFunctionParameterNames());
    for (functions->Begin(); !functions->IsAtEnd(); functions->Next())
        Check(owned->SetFunctionParameter(functions->GetValue(), *TFunction<&FunctionsLibrary::Sin>::GetInstance()));
    std::unique_ptr<Names> binaries(owned->GetBinaryFunctionParameterNames());
    for (binaries->Begin(); !binaries->IsAtEnd(); binaries->Next())
        Check(owned->SetBinaryFunctionParameter(binaries->GetValue(),
                                                TBinaryFunction<&FunctionsLibrary::Max>::GetInstance()));
    // Cloned only after the setters ran, so the copy is made from a function whose parameters have
    // been replaced.
    std::unique_ptr<T> copy(owned->GetFunction()->Clone());
    Check(copy != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input has no terminator, so it is copied into a string that adds one. A zero byte inside
    // ends the formula early: the bytes 'x', 0, '+' arrive as "x".
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* formula = text.c_str();

    if (std::unique_ptr<IConstant> constant{CreateConstantFromFormula(formula)})
    {
        (void)constant->GetValue();
        std::unique_ptr<IConstant> copy(constant->Clone());
    }
    if (std::unique_ptr<IFunction> function{CreateFunctionFromFormula(formula, "x")})
    {
        // Negative, zero and positive arguments; results are dropped, so NaN or infinity is no
        // failure.
        for (double x : {-1.5, 0.0, 2.0})
            (void)function->Evaluate(x);
        std::unique_ptr<IFunction> copy(function->Clone());
    }

    // Evaluated here before Exercise sets any parameter, so the state left by the build is covered
    // too.
    std::unique_ptr<TIParametrizedFunction<IConstant>> constant(CreateParametrizedConstant(formula));
    if (constant)
        (void)constant->GetFunction()->GetValue();
    // release() gives up ownership, so only Exercise deletes the object.
    Exercise(constant.release());

    std::unique_ptr<TIParametrizedFunction<IFunction>> function(CreateParametrizedFunction(formula, "x"));
    if (function)
        (void)function->GetFunction()->Evaluate(0.25);
    Exercise(function.release());

    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> surface(CreateParametrizedBinaryFunction(formula, "x", "y"));
    if (surface)
        (void)surface->GetFunction()->Evaluate(0.25, -3.0);
    Exercise(surface.release());
    return 0;
}
