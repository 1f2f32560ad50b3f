#pragma once

namespace Velmo::DataModel
{

// Saves the value of a model object to a file. Does file I/O: never on the audio thread.
class IFileSaver
{
public:
    static constexpr char InterfaceId[] = "{E706244D-E092-4670-BF22-3556D6B36683}";
    static constexpr char InterfaceName[] = "IFileSaver";

    virtual bool Save(const char* path) = 0;
    virtual ~IFileSaver() = default;
};

} // namespace Velmo::DataModel
