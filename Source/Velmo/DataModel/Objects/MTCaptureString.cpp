/*
 * Holds a text in the capture template and passes text input on unchanged. Stores go through
 * DoSetValue to StoreText, and readers get a duplicate.
 */
#include "Velmo/DataModel/Objects/MTCaptureString.h"

#include "Velmo/CoreUtilities/StringFunctions.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstStringInfo,
                                                Velmo::DataModel::Objects::CStringInfo,
                                                Velmo::System::CMTEventProvider>;

namespace Velmo::DataModel::Objects
{

CMTCaptureString::CMTCaptureString(Core::ILock* lock) : TCaptureObject(lock) {}

char* CMTCaptureString::GetValueAsText() const
{
    Detail::CCaptureLockScope scope(lock);
    // The copy is made while the scope holds the lock, because the next store frees the text.
    return CoreUtilities::DuplicateString(GetValue());
}

void CMTCaptureString::SetValueFromText(const char* text)
{
    SetValue(text);
}

void CMTCaptureString::StoreText(const char* text)
{
    value.SetValue(text);
}

void CMTCaptureString::DoSetValue(const char* text)
{
    // Equal text returns before the virtual call, so an override of StoreText is not reached from
    // here without a change.
    if (value.IsEqual(text))
        return;
    StoreText(text);
}

} // namespace Velmo::DataModel::Objects
