#pragma once

#include "Velmo/AppEngine/ModelFactory/CustomActions.h"

namespace Velmo::AppEngine
{

class CSkinModelFactory;

// What custom actions and widgets connect to while the factory builds the model: at link
// time the objects of the factory's dictionary; in the pre-parse pass nothing is found and
// every id asked for becomes a required object. The factory is borrowed.
class CFactoryModelConnect : public virtual IAppModelConnect
{
public:
    CFactoryModelConnect(CSkinModelFactory& factory, bool preParse) : factory(factory), preParse(preParse) {}

    Runtime::IDynamicObject* GetObject(const char* id) override;
    System::IThreadInvoker* GetThreadInvoker() override;
    System::ITimerProvider* GetTimerProvider() override;

private:
    CSkinModelFactory& factory;
    bool preParse;
};

} // namespace Velmo::AppEngine
