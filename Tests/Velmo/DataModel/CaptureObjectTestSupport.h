#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Tests
{

// One ordered log of everything a test listens to: listeners append their
// name when they run. Declare it after the object it listens to, so that it
// leaves the events before the object goes away.
class CEventLog
{
public:
    CEventLog() = default;
    CEventLog(const CEventLog&) = delete;
    CEventLog& operator=(const CEventLog&) = delete;
    ~CEventLog() { StopListening(); }

    // Leaves every event listened to; for objects that go away before the log.
    void StopListening()
    {
        for (auto& listener : m_listeners)
            listener.event->RemoveListener(*listener.command);
        m_listeners.clear();
    }

    // `also` runs right after the name is logged, inside the notification.
    void Listen(Core::IEventProvider& event, std::string name, std::function<void()> also = {})
    {
        auto command = std::make_unique<CFunctionCommand>([this, name, also] {
            entries.push_back(name);
            if (also)
                also();
        });
        event.AddListener(*command);
        m_listeners.push_back({&event, std::move(command)});
    }

    std::vector<std::string> entries;

private:
    struct Listener
    {
        Core::IEventProvider* event;
        std::unique_ptr<CFunctionCommand> command;
    };
    std::vector<Listener> m_listeners;
};

// A recursive lock that logs "lock" and "unlock" into an event log.
class CLoggingLock : public Core::ILock
{
public:
    explicit CLoggingLock(CEventLog& log) : m_log(log) {}
    void Lock() override
    {
        ++depth;
        m_log.entries.push_back("lock");
    }
    void Unlock() override
    {
        --depth;
        m_log.entries.push_back("unlock");
    }

    int depth = 0;

private:
    CEventLog& m_log;
};

// f(x) = slope * x; counts its living instances so tests see clones being
// made and destroyed.
class CCountedFunction : public Math::IFunction
{
public:
    CCountedFunction(double slope, int& alive) : slope(slope), m_alive(alive) { ++m_alive; }
    CCountedFunction(const CCountedFunction& other) : CCountedFunction(other.slope, other.m_alive) {}
    ~CCountedFunction() override { --m_alive; }

    double Evaluate(double x) const override { return slope * x; }
    IFunction* Clone() const override { return new CCountedFunction(*this); }
    const char* GetTypeId() const override { return "{test-counted-function}"; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    const double slope;

private:
    int& m_alive;
};

// f(x, y) = x * y + offset, counted like CCountedFunction.
class CCountedBinaryFunction : public Math::IBinaryFunction
{
public:
    CCountedBinaryFunction(double offset, int& alive) : offset(offset), m_alive(alive) { ++m_alive; }
    CCountedBinaryFunction(const CCountedBinaryFunction& other) : CCountedBinaryFunction(other.offset, other.m_alive)
    {
    }
    ~CCountedBinaryFunction() override { --m_alive; }

    double Evaluate(double x, double y) const override { return x * y + offset; }
    IBinaryFunction* Clone() const override { return new CCountedBinaryFunction(*this); }
    const char* GetTypeId() const override { return "{test-counted-binary-function}"; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    const double offset;

private:
    int& m_alive;
};

// A property value carrying a number; equal to another of its class with the
// same number. `attachedTo` is what an init object wrote into it.
class CNumberPropertyValue : public DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr char ClassId[] = "{test-number-property-value}";

    explicit CNumberPropertyValue(int number) : number(number) {}

    const void* GetInterface(const char* id) const override { return IsClassId(id) ? this : nullptr; }
    void* GetInterface(const char* id) override { return IsClassId(id) ? this : nullptr; }
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    IDynamicPropertyValue* Clone() const override { return new CNumberPropertyValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override
    {
        auto* same = static_cast<const CNumberPropertyValue*>(other.GetInterface(ClassId));
        return same && same->number == number;
    }

    int number;
    std::string attachedTo;

private:
    static bool IsClassId(const char* id) { return std::string(id) == ClassId; }
};

// What the init objects of one factory saw, shared by the factory and them.
struct CInitRecord
{
    int created = 0;
    int destroyed = 0;
    std::vector<const DataModel::Objects::IConstCustomPropertyInfo*> connected;
    std::vector<DataModel::Objects::IDynamicPropertyValue*> executed;
};

// Marks every value it prepares with the name of the descriptor it was
// connected to.
class CRecordingInit : public DataModel::Objects::ICustomPropertyInit
{
public:
    explicit CRecordingInit(CInitRecord& record) : m_record(record) { ++m_record.created; }
    ~CRecordingInit() override { ++m_record.destroyed; }

    void Connect(const DataModel::Objects::IConstCustomPropertyInfo& info) override
    {
        m_info = &info;
        m_record.connected.push_back(&info);
    }
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override
    {
        m_record.executed.push_back(value);
        if (auto* number = static_cast<CNumberPropertyValue*>(value->GetInterface(CNumberPropertyValue::ClassId)))
            number->attachedTo = m_info ? m_info->GetName() : "<not connected>";
    }

private:
    CInitRecord& m_record;
    const DataModel::Objects::IConstCustomPropertyInfo* m_info = nullptr;
};

// Gives an init object from the given call on (1 = the first call); null
// before that.
class CRecordingInitFactory : public DataModel::Objects::ICustomPropertyInitFactory
{
public:
    explicit CRecordingInitFactory(int firstCallThatCreates = 1) : m_firstCallThatCreates(firstCallThatCreates) {}

    DataModel::Objects::ICustomPropertyInit* Create() override
    {
        ++calls;
        return calls >= m_firstCallThatCreates ? new CRecordingInit(record) : nullptr;
    }

    int calls = 0;
    CInitRecord record;

private:
    int m_firstCallThatCreates;
};

} // namespace Velmo::Tests
