#pragma once

// The module's plug-in factory registration (see PluginRegistration.cpp).

namespace Velmo::Runtime
{
class IObjectFactory;
}

namespace VelmoExt::AAXPlugin
{

// Looks the factory up when `destroy` is set, unregisters (class id, plug-in interface) and
// destroys what was found. Also used for the built-in effects' own class ids.
void UnregisterPluginFactory(const char* classId, bool destroy);
// The registered plug-in factory, or null when the registry refused it.
Velmo::Runtime::IObjectFactory* GetPluginFactory();

} // namespace VelmoExt::AAXPlugin

extern "C" bool pluginStaticTypesRegistered;
