// A class registered the way framework classes are, by a static registration in its own
// source file. No test names it: ObjectsFactoryTest finds it by its id texts only, which
// shows that such registrations survive linking.

#include "Velmo/Runtime/StaticFactory.h"

#include "Probe.h"

namespace {

class CProbe : public VelmoTests::IProbe
{
public:
    static constexpr char ClassId[] = "{5B0C8A61-0F0E-4B8E-9D55-7C1E2F3A4B02}";
    int Answer() const override { return 42; }
};

} // namespace

template struct Velmo::Runtime::TStaticFactory<CProbe, VelmoTests::IProbe>;
