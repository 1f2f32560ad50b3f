#pragma once

#include "Velmo/Audio/DSP/ConstFilterProductInfo.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/ObjectInfo.h"

namespace Velmo::Audio::DSP
{

// The product descriptor of a filter. Built-in effects keep one per class as a function-local
// static, shared by every instance and clone and only read afterwards; the setters and
// CopyFrom are for descriptors a composite owns and changes while it is built, never while it
// processes. Not thread-safe for writing.
class CFilterProductInfo : public DataModel::CObjectInfo, public virtual IConstFilterProductInfo
{
public:
    // The object info takes the name and the description as comment; null texts are stored
    // empty. An empty short name means the name serves.
    CFilterProductInfo(const char* vendor = nullptr, const char* name = nullptr, const char* version = nullptr,
                       const char* copyright = nullptr, const char* description = nullptr, int category = 13,
                       const char* shortName = nullptr);
    explicit CFilterProductInfo(const IConstFilterProductInfo& source);
    // Listeners are not copied.
    CFilterProductInfo(const CFilterProductInfo& source);
    CFilterProductInfo& operator=(const CFilterProductInfo&) = delete;
    ~CFilterProductInfo() override;

    const char* GetVendor() const override { return vendor.GetCString(); }
    const char* GetShortName() const override;
    const char* GetVersion() const override { return version.GetCString(); }
    const char* GetCopyright() const override { return copyright.GetCString(); }
    int GetCategory() const override { return category; }

    // Fired once by a setter that changed its field, and once at the end of every CopyFrom.
    Core::IEventProvider& GetChangeEvent() const { return changeEvent; }

    using CObjectInfo::CopyFrom;
    // Takes every field of `source`. Each field that differs fires the info-changed event;
    // the change event fires once at the end, also when nothing differed.
    void CopyFrom(const IConstFilterProductInfo& source);

    void SetCopyright(const char* text);

private:
    mutable Core::CEventProvider changeEvent;
    Core::CCharString vendor;
    Core::CCharString shortName;
    Core::CCharString version;
    Core::CCharString copyright;
    int category = 13;
};

} // namespace Velmo::Audio::DSP
