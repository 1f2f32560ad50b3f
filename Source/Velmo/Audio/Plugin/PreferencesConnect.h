#pragma once

namespace Velmo::Runtime
{
class INamedObjectsFactory;
}

namespace Velmo::Audio::Plugin
{

// Implemented by objects that look up shared preference objects by name (for example the
// "AudioInitConfig" object).
class IPreferencesConnect
{
public:
    static constexpr char InterfaceId[] = "{E00CA5A9-58FA-4e78-B724-556D1F9F9E2D}";
    static constexpr char InterfaceName[] = "IPreferencesConnect";

    virtual void ConnectPreferences(const Runtime::INamedObjectsFactory* preferences) = 0;
    virtual void DisconnectPreferences(const Runtime::INamedObjectsFactory* preferences) = 0;
    virtual ~IPreferencesConnect() = default;
};

} // namespace Velmo::Audio::Plugin
