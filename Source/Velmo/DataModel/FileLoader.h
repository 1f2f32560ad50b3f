#pragma once

namespace Velmo::DataModel
{

// Loads the value of a model object from a file. Does file I/O: never on the audio thread.
class IFileLoader
{
public:
    static constexpr char InterfaceId[] = "{8F8BF8FC-C260-4D18-9054-A725DBF8F679}";
    static constexpr char InterfaceName[] = "IFileLoader";

    // False when the file cannot be loaded; the object is then left as it was.
    virtual bool Load(const char* path) = 0;
    virtual ~IFileLoader() = default;
};

} // namespace Velmo::DataModel
