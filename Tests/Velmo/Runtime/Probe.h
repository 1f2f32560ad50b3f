#pragma once

// Interface of the class that StaticRegistrationProbe.cpp registers statically.

namespace VelmoTests {

class IProbe
{
public:
    static constexpr char InterfaceId[] = "{5B0C8A61-0F0E-4B8E-9D55-7C1E2F3A4B01}";
    virtual int Answer() const = 0;
    virtual ~IProbe() = default;
};

} // namespace VelmoTests
