#pragma once

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueLoader.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValueSaver.h"
#include "Velmo/DataModel/Objects/GenericPropertyValueWrapper.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::Tests
{

using CurvePropertyValue = DataModel::Objects::GenericPropertyValueWrapper<Math::IFunction>;

// The constant that a curve property value holds; NaN without a function.
inline double ConstantOf(const DataModel::Objects::IDynamicPropertyValue& value)
{
    // The value gives its function as an untyped pointer, so the cast must name the same interface
    // as the id.
    const auto* function = static_cast<const Math::IFunction*>(value.GetInterface(Math::IFunction::InterfaceId));
    // NaN equals no number, itself included, so a missing function cannot pass for an expected
    // constant.
    return function ? function->Evaluate(0) : std::numeric_limits<double>::quiet_NaN();
}

// What the metadata test factory saw and offers; shared by the factory and its clones.
struct SMetadataScript
{
    std::map<std::string, double> params;      // read-only param attributes
    std::map<std::string, double> loaders;     // loader names and the constant of the value they load
    std::map<std::string, bool> savers;        // saver names and the result they give
    std::vector<std::string> asked;            // names asked for loaders and savers, in order
    std::vector<double> saved;                 // constants of the values handed to savers
    int released = 0;                          // loaders and savers given back
};

// Metadata offering param attributes, file loaders and file savers from a script.
class CScriptedMetadata : public Runtime::IClonableNamedObjectsFactory
{
public:
    explicit CScriptedMetadata(SMetadataScript& script) : script(script) {}

    // The interface id picks the kind of object and the name picks the script entry. A name that
    // is not in the matching map, or an unknown id, gives null.
    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker*) const override
    {
        // Made into a string so that ids are compared by their text and not by address.
        const std::string id = interfaceId;
        // Param requests are not logged, so the list of asked names holds loaders and savers only.
        if (id == DataModel::InterfaceIds::ConstCaptureParam)
        {
            const auto found = script.params.find(name);
            if (found == script.params.end())
                return nullptr;
            auto* param = new DataModel::Objects::CCaptureParam();
            // Must be turned off before SetValue, so that a scripted number outside the param's
            // range is kept as given.
            param->clampToRange = false;
            param->SetValue(found->second);
            // Cast to the interface before it becomes void*, because DestroyObject turns it back
            // into that same type.
            return static_cast<DataModel::IConstCaptureParam*>(param);
        }
        if (id == DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId)
        {
            // Logged before the lookup, so names that the script does not offer appear as well.
            // This lets a test check which names were tried and in what order.
            script.asked.emplace_back(name);
            const auto found = script.loaders.find(name);
            if (found == script.loaders.end())
                return nullptr;
            return static_cast<DataModel::Objects::IDynamicPropertyValueLoader*>(new CLoader(found->second));
        }
        if (id == DataModel::Objects::IDynamicPropertyValueSaver::InterfaceId)
        {
            script.asked.emplace_back(name);
            const auto found = script.savers.find(name);
            if (found == script.savers.end())
                return nullptr;
            return static_cast<DataModel::Objects::IDynamicPropertyValueSaver*>(new CSaver(script, found->second));
        }
        return nullptr;
    }

    // The id must be the one the object was created with, since it decides the type to delete. An
    // unknown id returns false and leaves the object alone.
    bool DestroyObject(void* object, const char* interfaceId) const override
    {
        const std::string id = interfaceId;
        if (id == DataModel::InterfaceIds::ConstCaptureParam)
            delete static_cast<DataModel::IConstCaptureParam*>(object);
        else if (id == DataModel::Objects::IDynamicPropertyValueLoader::InterfaceId)
            delete static_cast<DataModel::Objects::IDynamicPropertyValueLoader*>(object);
        else if (id == DataModel::Objects::IDynamicPropertyValueSaver::InterfaceId)
            delete static_cast<DataModel::Objects::IDynamicPropertyValueSaver*>(object);
        else
            return false;
        // Params are left out of the count, so it can be compared directly with the number of
        // loaders and savers handed out.
        if (id != DataModel::InterfaceIds::ConstCaptureParam)
            ++script.released;
        return true;
    }

    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    // The clone refers to the same script, so requests made through it show up in the test's own
    // record.
    Runtime::IClonableNamedObjectsFactory* Clone() const override { return new CScriptedMetadata(script); }

private:
    // A constant below 0 loads nothing.
    class CLoader : public DataModel::Objects::IDynamicPropertyValueLoader
    {
    public:
        explicit CLoader(double constant) : constant(constant) {}
        DataModel::Objects::IDynamicPropertyValue* Load(const char*) override
        {
            // A scripted -1, for example, acts as a file that cannot be loaded, while 0 still
            // loads a curve of constant 0.
            if (constant < 0)
                return nullptr;
            const Math::CConstantFunction function(constant);
            return new CurvePropertyValue(&function);
        }

    private:
        double constant;
    };

    class CSaver : public DataModel::Objects::IDynamicPropertyValueSaver
    {
    public:
        CSaver(SMetadataScript& script, bool result) : script(script), result(result) {}
        // The value is recorded before the scripted result is returned, so a failing save leaves a
        // trace too. The second argument is ignored and no file is written.
        bool Save(const DataModel::Objects::IDynamicPropertyValue& value, const char*) override
        {
            script.saved.push_back(ConstantOf(value));
            return result;
        }

    private:
        SMetadataScript& script;
        bool result;
    };

    SMetadataScript& script;
};

// A post-create callback of custom property values that records its calls.
struct SCallbackLog
{
    // The difference between created and destroyed is the number of callbacks still alive.
    int created = 0;
    int destroyed = 0;
    // Both lists keep bare addresses in call order. They serve to check which object was passed,
    // and own nothing.
    std::vector<const DataModel::Objects::IConstCustomPropertyInfo*> connected;
    std::vector<DataModel::Objects::IDynamicPropertyValue*> executed;
};

class CRecordingCallback : public DataModel::Objects::ICustomPropertyInit
{
public:
    explicit CRecordingCallback(SCallbackLog& log) : log(log) { ++log.created; }
    ~CRecordingCallback() override { ++log.destroyed; }
    void Connect(const DataModel::Objects::IConstCustomPropertyInfo& info) override { log.connected.push_back(&info); }
    // Only notes the pointer; the value is neither changed nor deleted.
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override { log.executed.push_back(value); }

private:
    SCallbackLog& log;
};

class CRecordingCallbackFactory : public DataModel::Objects::ICustomPropertyInitFactory
{
public:
    explicit CRecordingCallbackFactory(SCallbackLog& log) : log(log) {}
    // Each call makes a new callback that the caller must delete; all of them write to the same
    // log.
    DataModel::Objects::ICustomPropertyInit* Create() override { return new CRecordingCallback(log); }

private:
    SCallbackLog& log;
};

} // namespace Velmo::Tests
