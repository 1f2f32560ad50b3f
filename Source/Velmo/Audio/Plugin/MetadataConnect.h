#pragma once

namespace Velmo::Runtime
{
class INamedObjectsFactory;
}

namespace Velmo::Audio::Plugin
{

// Implemented by objects that read settings from the metadata of the model object holding
// them (the descriptor's named attributes).
class IMetadataConnect
{
public:
    static constexpr char InterfaceId[] = "{0C7CC0AC-17AF-464C-B487-4463DAC47516}";
    static constexpr char InterfaceName[] = "IMetadataConnect";

    virtual void Connect(const Runtime::INamedObjectsFactory* metadata) = 0;
    virtual void Disconnect() = 0;
    virtual ~IMetadataConnect() = default;
};

} // namespace Velmo::Audio::Plugin
