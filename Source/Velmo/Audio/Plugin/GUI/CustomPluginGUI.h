#pragma once

namespace Velmo::AppEngine
{
class ICustomWidgetFactory;
}

namespace Velmo::Audio::Plugin
{

// Lets the code that makes a plug-in GUI add widget elements of its own to the skin language.
class ICustomPluginGUI
{
public:
    // From the next skin load on, elements named `tagName` are built by `factory`.
    // ownership 1: the GUI destroys the factory with itself; 0: the caller keeps it alive.
    virtual bool RegisterCustomWidgetFactory(const char* tagName, AppEngine::ICustomWidgetFactory* factory,
                                             int ownership) = 0;
    virtual ~ICustomPluginGUI() = default;
};

} // namespace Velmo::Audio::Plugin
