/*
 * Keeps a text in value and notifies on a real change only: DoSetValue() compares, stores, then
 * notifies, while StoreText() alone changes the text silently.
 */
#include "Velmo/DataModel/Objects/CaptureString.h"

#include "Velmo/CoreUtilities/StringFunctions.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstStringInfo,
                                                Velmo::DataModel::Objects::CStringInfo, Velmo::Core::CEventProvider>;

namespace Velmo::DataModel::Objects
{

CCaptureString::CCaptureString(const char* text) : TCaptureObject(nullptr)
{
    value.SetValue(text ? text : "");
}

char* CCaptureString::GetValueAsText() const
{
    return CoreUtilities::DuplicateString(GetValue());
}

void CCaptureString::SetValueFromText(const char* text)
{
    SetValue(text);
}

void CCaptureString::StoreText(const char* text)
{
    value.StoreText(text);
}

void CCaptureString::DoSetValue(const char* text)
{
    // Writing "abc" over "abc" stops here, with no new copy and no notification.
    if (value.IsEqual(text))
        return;
    StoreText(text);
    // Comes after the store, so listeners that read the value get the new text.
    value.NotifyChanged();
}

} // namespace Velmo::DataModel::Objects
