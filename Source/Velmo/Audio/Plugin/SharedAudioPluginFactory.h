#pragma once

// Offers a DSP filter class as a framework plug-in through the object registry: asked for
// its class id and the IAudioPlugin interface id, the factory builds a new filter from its
// stored construction argument and hands it out as a complete plug-in (shared internals
// named "Builtin" over the package's data folders, with a GUI only when the component has
// a default skin and a GUI creator is set). `Arg` is the filter's construction argument
// type, void for filters built without one.
//
// Threads: construction at registration; CreateObject on any thread (it only reads the
// factory). Not copyable.

#include <type_traits>

#include "Velmo/Audio/Plugin/AudioPluginConfiguration.h"
#include "Velmo/Audio/Plugin/PackageInfo.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Runtime/ObjectFactory.h"

namespace Velmo::Audio::DSP
{
class IFilter;
}

namespace Velmo::Audio::Plugin
{

class IPluginGUI;

// The part of the factory that does not depend on the filter class.
class CSharedAudioPluginFactoryBase : public virtual Runtime::IObjectFactory
{
public:
    using GUICreator = IPluginGUI* (*)();

    CSharedAudioPluginFactoryBase(const char* classId, const IPackageInfo* package, int configurationKind);
    CSharedAudioPluginFactoryBase(const CSharedAudioPluginFactoryBase&) = delete;
    CSharedAudioPluginFactoryBase& operator=(const CSharedAudioPluginFactoryBase&) = delete;

    const CPackageInfo& GetPackageInfo() const { return packageInfo; }

    // Copied into the configuration of every plug-in made; the record's defaults.
    CAudioPluginConfigurationBlock options;
    // Null: no GUI of its own.
    GUICreator guiCreator = nullptr;

protected:
    // Whether the request names this factory's class and exactly the IAudioPlugin id.
    bool Accepts(const char* requestedClass, const char* requestedInterface) const;
    // The plug-in over `core` (taken over) as its IAudioPlugin, untyped; null for a null core.
    void* MakePlugin(DSP::IFilter* core) const;

private:
    Core::CCharString classId;
    CPackageInfo packageInfo;
    int configurationKind;
};

template <class Filter, class Arg>
class SharedAudioPluginFactory : public CSharedAudioPluginFactoryBase
{
public:
    SharedAudioPluginFactory(const char* classId, const IPackageInfo* package, const Arg* argument, int kind)
        : CSharedAudioPluginFactoryBase(classId, package, kind), argument(*argument)
    {
    }

    void* CreateObject(const char* requestedClass, const char* requestedInterface) override
    {
        return Accepts(requestedClass, requestedInterface) ? MakePlugin(new Filter(argument)) : nullptr;
    }

private:
    Arg argument;
};

template <class Filter>
class SharedAudioPluginFactory<Filter, void> : public CSharedAudioPluginFactoryBase
{
public:
    SharedAudioPluginFactory(const char* classId, const IPackageInfo* package, int kind)
        : CSharedAudioPluginFactoryBase(classId, package, kind)
    {
    }

    void* CreateObject(const char* requestedClass, const char* requestedInterface) override
    {
        return Accepts(requestedClass, requestedInterface) ? MakePlugin(new Filter()) : nullptr;
    }
};

} // namespace Velmo::Audio::Plugin
