/*
 * Turns plain functions of one double into IFunction objects, choosing the function at compile
 * time. Each listed function has a specialization holding its class id and sharing flag, and
 * TFunction picks these up through its Entry alias. Callers work through the virtual interface:
 * Evaluate forwards to the function, GetTypeId reports the id, and the serialization methods have
 * nothing to carry. GetInstance gives access to a common object where the flag allows it, while
 * Clone makes a separately owned one.
 */
#pragma once

#include "Velmo/Math/Function.h"
#include "Velmo/Math/FunctionsLibrary.h"

namespace Velmo::Math {

namespace Detail {

// Class id of the function object of each library function, and whether it has a shared
// instance. Only the functions listed here can be wrapped.
template <double (*F)(double)>
struct TUnaryLibraryEntry;

// The primary template is only declared, so a function without an entry has no id to take and
// GetTypeId cannot compile for it. The id's text is not checked here: a repeated or mistyped one
// compiles.
#define VELMO_UNARY_LIBRARY_ENTRY(f, id, shared)                                           \
    template <>                                                                            \
    struct TUnaryLibraryEntry<&FunctionsLibrary::f>                                        \
    {                                                                                      \
        static constexpr char ClassId[] = id;                                              \
        static constexpr bool Shared = shared;                                             \
    };

// This expands to TUnaryLibraryEntry<&FunctionsLibrary::Abs> with Shared true, which enables
// GetInstance for Abs. FromdB passes false, and the requires clause then rules that call out at
// compile time.
VELMO_UNARY_LIBRARY_ENTRY(Abs, "{7D162F87-5903-4052-9DE6-1A40211A5812}", true)
VELMO_UNARY_LIBRARY_ENTRY(Ceil, "{BC7532AE-67AC-4498-9173-B49FBADBBCD8}", true)
VELMO_UNARY_LIBRARY_ENTRY(Cos, "{8D84EA0E-1D78-4169-96A2-A6C37A8ACD46}", true)
VELMO_UNARY_LIBRARY_ENTRY(Cosh, "{83C7C189-D7BB-4b92-899F-892D82545E44}", true)
VELMO_UNARY_LIBRARY_ENTRY(Exp, "{40211AEA-B310-4254-BE94-B7E5B99CE707}", true)
VELMO_UNARY_LIBRARY_ENTRY(Floor, "{D40F8690-718C-4618-8C0F-0557C0DE4093}", true)
VELMO_UNARY_LIBRARY_ENTRY(FromdB, "{18C4A2D7-BD79-486a-B12E-B21F32FBBF0F}", false)
VELMO_UNARY_LIBRARY_ENTRY(Identity, "{83A9F6B1-2360-44f2-9EA2-C0A75A47A554}", true)
VELMO_UNARY_LIBRARY_ENTRY(Log, "{7367BBAB-A156-48b9-A512-4F1912C56839}", true)
VELMO_UNARY_LIBRARY_ENTRY(Negate, "{69196412-EAD8-45aa-B0F6-BD128B2E5E8E}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormExp1, "{8D0E0F88-5C79-4f48-AD24-1C6BE1A8904B}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormExp2, "{47C095AC-4502-4b60-97D3-B3D3F3A7A87A}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormExp3, "{F9CA1474-22AE-400b-AFC8-D9A077738A81}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormExp, "{FB1F81BF-F8E7-40ba-8EBE-403988A2E994}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormLog1, "{10DF14BD-357A-4458-905B-369AD2FD8B21}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormLog2, "{716AB1B3-FEA8-4dec-B3EA-99B1CCDF852D}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormLog3, "{7F4CF089-3DF2-40e4-83F3-736603B40160}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormLog, "{94E073D9-BACD-49be-B08C-A70980F5E84E}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormSymSquare, "{A5C847A7-CAE4-4950-AE75-F03245ACDAD9}", true)
VELMO_UNARY_LIBRARY_ENTRY(NormSymSquareRoot, "{4C6119FA-911C-4C11-80D8-9BA9BBE844DA}", true)
VELMO_UNARY_LIBRARY_ENTRY(Not, "{F6D3F1CB-9FC7-414e-A0EF-A5D60928AC52}", true)
VELMO_UNARY_LIBRARY_ENTRY(Round, "{D5FB4F0A-614D-422e-877F-87FB9894ADCB}", true)
VELMO_UNARY_LIBRARY_ENTRY(SignedSquare, "{9753A270-3E4D-48B8-AA98-37483A960268}", false)
VELMO_UNARY_LIBRARY_ENTRY(SignedSquareRoot, "{44A1E876-9610-4AF3-8684-D90A779E2E7B}", false)
VELMO_UNARY_LIBRARY_ENTRY(Sin, "{50F1B4E0-13CD-42b1-AD49-4D63F0CF2432}", true)
VELMO_UNARY_LIBRARY_ENTRY(Sinh, "{07429AE8-D018-4df8-B2F3-C9534773818F}", true)
VELMO_UNARY_LIBRARY_ENTRY(Square, "{F31A0DDB-1670-420a-AA0B-4AED41271DBC}", true)
VELMO_UNARY_LIBRARY_ENTRY(SquareRoot, "{9BA5267D-D300-4315-8C25-BDF46423F139}", true)
VELMO_UNARY_LIBRARY_ENTRY(Tan, "{4E0F4888-B561-4e5a-9563-315B667D1E18}", true)
VELMO_UNARY_LIBRARY_ENTRY(Tanh, "{37350F24-0D6A-43ac-BAF2-EC78838DA237}", true)
VELMO_UNARY_LIBRARY_ENTRY(TodB, "{9C5BC273-DBD2-4900-B2C7-BAA8A4284487}", true)

#undef VELMO_UNARY_LIBRARY_ENTRY

} // namespace Detail

// The library function F as a stateless IFunction with its own class id and factory. Stored
// content is empty. All instances of one F behave alike; any thread may evaluate them.
template <double (*F)(double)>
class TFunction : public IFunction
{
    using Entry = Detail::TUnaryLibraryEntry<F>;

public:
    // Points into the entry's static array, so the pointer that GetTypeId returns stays valid for
    // the whole run and must not be freed.
    static constexpr const char* ClassId = Entry::ClassId;

    TFunction() = default;
    // Clone relies on this copy constructor; there is no member to copy.
    TFunction(const TFunction&) = default;

    // The process-wide instance, created on first call; never destroyed by its users.
    static IFunction* GetInstance()
        requires(Entry::Shared)
    {
        // The language guarantees a single construction even if threads race on the first call.
        // Each F has its own instance, because each is a separate class.
        static TFunction instance;
        // The address of a static object: callers must not delete it. Code that needs an object to
        // own calls Clone on it instead.
        return &instance;
    }

    // Range handling is left to F: the argument and the result pass through unchanged, NaN and
    // infinities included.
    double Evaluate(double x) const override { return F(x); }
    // Ownership of the new object goes to the caller.
    IFunction* Clone() const override { return new TFunction(*this); }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return true; }
    // Succeeds without looking at the stream, so it cannot detect a record that belongs to another
    // function.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return true; }
};

} // namespace Velmo::Math
