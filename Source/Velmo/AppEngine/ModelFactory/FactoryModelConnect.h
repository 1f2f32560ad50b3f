#pragma once

#include "Velmo/AppEngine/CustomActions.h"

namespace Velmo::AppEngine
{

class CSkinModelFactory;

// What custom actions and widgets connect to while the factory builds the model: the skin
// model's thread invoker and timers; the two kinds below say what an id finds. The factory is
// borrowed.
class CFactoryModelConnect : public virtual IAppModelConnect
{
public:
    explicit CFactoryModelConnect(CSkinModelFactory& factory) : factory(factory) {}

    System::IThreadInvoker* GetThreadInvoker() override;
    System::ITimerProvider* GetTimerProvider() override;
    const char* GetSkinPath() override;

protected:
    CSkinModelFactory& factory;
};

// Link time: an id finds the object of the factory's objects dictionary.
class CLinkAppModel : public CFactoryModelConnect
{
public:
    using CFactoryModelConnect::CFactoryModelConnect;
    Runtime::IDynamicObject* GetObject(const char* id) override;
};

// The pre-parse pass: nothing is found, and every id asked for becomes a required object.
class CPreProAppModel : public CFactoryModelConnect
{
public:
    using CFactoryModelConnect::CFactoryModelConnect;
    Runtime::IDynamicObject* GetObject(const char* id) override;
};

} // namespace Velmo::AppEngine
