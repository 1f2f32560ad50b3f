#pragma once

// Model objects offered to and taken from the clipboard and drag and drop. Data that comes
// from other applications is read with size caps, and every change a receiver makes is
// framed the same way: the object's capture begun, the model's "alive" param held at 0 for
// the time of the transfer, then both undone whatever the outcome. GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/GUI/ClipboardDataProvider.h"
#include "Velmo/GUI/ClipboardDataReceiver.h"
#include "Velmo/System/Clipboard.h"

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

namespace ObjectData
{
// The data type of serialized model objects; the object's kind id follows it.
inline constexpr char kObjectDataType[] = "{A94BDC9F-2AAA-4E3B-B357-9653AF2678CC}";
inline constexpr char kTextType[] = "system::text";
inline constexpr char kFilePathType[] = "system::filepath";
inline constexpr char kUnicodeTextFormat[] = "Velmo::Win32::CF_UNICODETEXT";
inline constexpr char kFileListFormat[] = "Velmo::Win32::CF_HDROP";
// Largest clipboard or drop data, and largest file, that is read.
inline constexpr std::int64_t kMaxDataBytes = 16 * 1024 * 1024;

// The id of the read-only interface of the object's kind (param, string, curve, surface,
// custom property); empty for other objects.
std::string ObjectTypeId(Runtime::IDynamicObject* object);
// The clipboard format under which `object` travels for `applicativeType`.
std::string FormatNameFor(Runtime::IDynamicObject* object, const std::string& applicativeType);
// Reads a regular file of at most kMaxDataBytes into `data`; false after logging otherwise.
bool ReadSmallRegularFile(const char* path, std::string& data);

// A clipboard seen through a size cap: data larger than the cap reads as absent (logged).
class CSizeLimitedClipboard : public System::IClipboard
{
public:
    CSizeLimitedClipboard(System::IClipboard& inner, std::int64_t maxBytes) : inner(inner), maxBytes(maxBytes) {}
    bool Clear() override { return inner.Clear(); }
    bool SetData(const void* data, int length, const char* formatName) override
    {
        return inner.SetData(data, length, formatName);
    }
    bool IsFormatAvailable(const char* formatName) override { return inner.IsFormatAvailable(formatName); }
    int GetSequenceNumber() override { return inner.GetSequenceNumber(); }
    Core::IConstBuffer* GetData(const char* formatName) override;
    Containers::IConstValueIterator<const char*>* CreateFormatsIterator() override
    {
        return inner.CreateFormatsIterator();
    }

private:
    System::IClipboard& inner;
    std::int64_t maxBytes;
};
} // namespace ObjectData

// Offers one model object in one format: text, a file path or the serialized value.
class CObjectDataProvider : public GUI::IClipboardDataProvider
{
public:
    CObjectDataProvider() = default;
    CObjectDataProvider(const CObjectDataProvider&) = delete;
    CObjectDataProvider& operator=(const CObjectDataProvider&) = delete;

    void SetApplicativeContext(const char* context) { applicativeContext = context != nullptr ? context : ""; }
    // Set before the object: the format follows from both.
    void SetApplicativeType(const char* type) { applicativeType = type != nullptr ? type : ""; }
    void SetObject(Runtime::IDynamicObject* object);
    const std::string& GetFormatName() const { return formatName; }

    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override;
    bool SaveDataForType(System::IClipboard& clipboard, const char* type) const override;

private:
    std::string applicativeContext;
    std::string applicativeType;
    Runtime::IDynamicObject* object = nullptr;
    std::string formatName;
    std::vector<std::string> formats;
};

namespace GUIActions
{

// Runs `transfer` framed: the object's capture begun, "alive" at 0 while it runs (when it
// was not 0), both restored afterwards on every path.
template <class Transfer>
bool FramedTransfer(Runtime::IDynamicObject* object, DataModel::ICaptureParam* alive, Transfer transfer)
{
    auto* capture = static_cast<Core::ICapture*>(object->GetInterface(DataModel::InterfaceIds::Capture));
    if (capture != nullptr)
        capture->BeginCapture();
    const bool holdAlive = alive != nullptr && alive->GetValue() != 0.0;
    if (holdAlive)
        alive->SetValue(0.0);
    const bool result = transfer();
    if (holdAlive)
        alive->SetValue(1.0);
    if (capture != nullptr)
        capture->EndCapture();
    return result;
}

// Takes clipboard or drop data into one model object (see the file comment).
class CObjectDataReceiver : public GUI::IClipboardDataReceiver
{
public:
    CObjectDataReceiver() = default;
    CObjectDataReceiver(const CObjectDataReceiver&) = delete;
    CObjectDataReceiver& operator=(const CObjectDataReceiver&) = delete;

    void SetApplicativeContext(const char* context) { applicativeContext = context != nullptr ? context : ""; }
    void SetApplicativeType(const char* type) { applicativeType = type != nullptr ? type : ""; }
    void SetObject(Runtime::IDynamicObject* object);
    void SetAliveParam(DataModel::ICaptureParam* param) { alive = param; }
    void SetMessageLog(Core::IMessageLog* log) { messageLog = log; }

    Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override;
    bool CanLoadData(System::IClipboard& clipboard) override;
    bool LoadData(System::IClipboard& clipboard) override;

private:
    bool Transfer(System::IClipboard& clipboard);

    std::string applicativeContext;
    std::string applicativeType;
    Runtime::IDynamicObject* object = nullptr;
    DataModel::ICaptureParam* alive = nullptr;
    Core::IMessageLog* messageLog = nullptr;
    std::string dataType;
    std::vector<std::string> formats;
};

// Loads one model object from a file, framed like a receiver. Only regular files up to
// ObjectData::kMaxDataBytes are read. An object file whose applicative type (when both are
// set) or data type differs from the object's is refused and leaves the object untouched.
class CObjectFileLoader
{
public:
    void SetApplicativeType(const char* type) { applicativeType = type != nullptr ? type : ""; }
    void SetLoadContext(const char* context) { loadContext = context != nullptr ? context : ""; }
    void SetObject(Runtime::IDynamicObject* target) { object = target; }
    void SetAliveParam(DataModel::ICaptureParam* param) { alive = param; }
    Runtime::IDynamicObject* GetObject() const { return object; }
    bool Load(const char* path);

private:
    std::string applicativeType;
    std::string loadContext;
    Runtime::IDynamicObject* object = nullptr;
    DataModel::ICaptureParam* alive = nullptr;
};

// Writes a model object into an object file (the form CObjectFileLoader reads): the root
// "Export" with the applicative type, the object's data type and its content.
bool SaveObjectToFile(Runtime::IDynamicObject* object, const char* path, const std::string& applicativeType,
                      const std::string& saveContext);

} // namespace GUIActions

} // namespace Velmo::AppEngine
