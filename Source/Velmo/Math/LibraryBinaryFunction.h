/*
 * Turns plain functions of two doubles into IBinaryFunction objects, choosing the function at
 * compile time. A table of specializations maps each function address to a class id and a sharing
 * flag; TBinaryFunction reads both from there. The id is reported by GetTypeId, and the flag
 * decides whether GetInstance exists. As the objects hold no data, the type alone determines what
 * Evaluate returns.
 */
#pragma once

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/FunctionsLibrary.h"

namespace Velmo::Math {

namespace Detail {

// Class id of the function object of each library function, and whether it has a shared
// instance. Only the functions listed here can be wrapped.
template <double (*F)(double, double)>
struct TBinaryLibraryEntry;

// The specialization is keyed by the function's address, so a misspelled name or a function listed
// twice fails to compile. An id used for two functions does not: keep the ids unique by hand.
#define VELMO_BINARY_LIBRARY_ENTRY(f, id, shared)                                          \
    template <>                                                                            \
    struct TBinaryLibraryEntry<&FunctionsLibrary::f>                                       \
    {                                                                                      \
        static constexpr char ClassId[] = id;                                              \
        static constexpr bool Shared = shared;                                             \
    };

// With true here, TBinaryFunction<&FunctionsLibrary::And>::GetInstance() can be called; Distance
// passes false, so the same call on its type is a compile error.
VELMO_BINARY_LIBRARY_ENTRY(And, "{CB069C1A-0CF5-46e2-B43F-E0DDDCDC739F}", true)
VELMO_BINARY_LIBRARY_ENTRY(Average, "{9038848C-7E52-4f6e-AE4A-ED90434DA85A}", true)
VELMO_BINARY_LIBRARY_ENTRY(BitValue, "{4DBEFED1-6F7A-4A1A-9611-87AC7CB54F66}", true)
VELMO_BINARY_LIBRARY_ENTRY(Difference, "{B32E9916-D75D-4a9f-B240-C07B49A87E16}", true)
VELMO_BINARY_LIBRARY_ENTRY(Distance, "{9704DD1D-629D-45ea-AB62-D54657D47EC9}", false)
VELMO_BINARY_LIBRARY_ENTRY(Division, "{B5669294-5F80-4c67-B405-5D4B61363532}", true)
VELMO_BINARY_LIBRARY_ENTRY(Equality, "{63B8D979-D152-438a-87B6-B48231AA2B6E}", true)
VELMO_BINARY_LIBRARY_ENTRY(GreaterThan, "{7C4EE5B2-03D0-4d5c-A040-35E565535C0A}", true)
VELMO_BINARY_LIBRARY_ENTRY(GreaterThanEqual, "{1840E00F-B2A7-46e7-B48B-79ECC2E61AEA}", true)
VELMO_BINARY_LIBRARY_ENTRY(LowerThan, "{A8DC6D2E-36B4-4c13-859A-A79594E40ABA}", true)
VELMO_BINARY_LIBRARY_ENTRY(LowerThanEqual, "{AEE0F237-8EEC-43fc-B440-EFA3DC05AA2E}", true)
VELMO_BINARY_LIBRARY_ENTRY(Max, "{B48E24EF-CB0D-4bc6-B55E-370474A89CE7}", true)
VELMO_BINARY_LIBRARY_ENTRY(Min, "{95C6E20A-3D3C-4087-AE9E-33900A0BE55C}", true)
VELMO_BINARY_LIBRARY_ENTRY(Module, "{5300A115-1DD0-4694-B21A-6D6E1232AF8A}", false)
VELMO_BINARY_LIBRARY_ENTRY(Modulo, "{531FD5C1-F795-41af-8E20-BB3B4C1DAEA4}", true)
VELMO_BINARY_LIBRARY_ENTRY(NotEqual, "{BA4B3571-18B4-41af-90BE-C43889CFB186}", true)
VELMO_BINARY_LIBRARY_ENTRY(Or, "{31547569-62DE-4f2d-817B-E272ACD7E188}", true)
VELMO_BINARY_LIBRARY_ENTRY(Power, "{F9BD87B6-6B43-4678-BF35-84EB34DC47C2}", true)
VELMO_BINARY_LIBRARY_ENTRY(Product, "{6CD1764A-CCA1-4872-B522-E5D286388A08}", true)
VELMO_BINARY_LIBRARY_ENTRY(Sum, "{A5E6BA89-DBC5-4659-BCAB-6CAD11C0FDB3}", true)
VELMO_BINARY_LIBRARY_ENTRY(X, "{665E9CCB-3130-40d1-A010-CF45501EF826}", true)
VELMO_BINARY_LIBRARY_ENTRY(Y, "{5B8476AC-CC3B-4cd5-9F3B-3AB71CE7E2D0}", true)

#undef VELMO_BINARY_LIBRARY_ENTRY

} // namespace Detail

// The library function F of two variables as a stateless IBinaryFunction with its own class
// id and factory. Stored content is empty. Any thread may evaluate any instance.
template <double (*F)(double, double)>
class TBinaryFunction : public IBinaryFunction
{
    using Entry = Detail::TBinaryLibraryEntry<F>;

public:
    static constexpr const char* ClassId = Entry::ClassId;

    // Public even for shared functions: GetInstance offers a common object but does not forbid
    // further ones.
    TBinaryFunction() = default;
    TBinaryFunction(const TBinaryFunction&) = default;

    // The process-wide instance, created on first call; never destroyed by its users.
    static IBinaryFunction& GetInstance()
        requires(Entry::Shared)
    {
        // A function-local static is initialized exactly once, even when several threads make the
        // first call together.
        static TBinaryFunction instance;
        return instance;
    }

    // F is a compile-time constant, so no function pointer is stored or tested for null.
    double Evaluate(double x, double y) const override { return F(x, y); }
    // Yields a new heap object the caller must delete, also when called on the shared instance.
    IBinaryFunction* Clone() const override { return new TBinaryFunction(*this); }
    const char* GetTypeId() const override { return ClassId; }
    // Nothing is written, since the class id already identifies the function; reading likewise
    // leaves the stream untouched and succeeds.
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return true; }
};

} // namespace Velmo::Math
