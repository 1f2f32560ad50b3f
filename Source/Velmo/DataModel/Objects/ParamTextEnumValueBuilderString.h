#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyWatch.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

namespace Velmo::DataModel::Objects
{

// A string model object holding the ";"-separated names of an enumerated
// param ("Off;On"). Each write of a new list makes the names the param's
// value-to-text converter and sets the param's maximum so that the names
// cover min..min + names - 1, starting at the param's minimum rounded half
// away from zero. An empty list installs the fallback converter, when there
// is one, and leaves the range alone.
//
// The converters installed into the descriptor stay the builder's. When the
// builder disconnects while one of them is installed, the descriptor gets an
// owned copy instead, so the param never keeps a converter of a destroyed
// builder. The descriptor itself is not owned: give the object that owns it
// (the param model object) as `paramOwner` and the builder lets go when it
// dies; otherwise the descriptor must outlive the builder or its Disconnect.
// One thread, the model's; no locks. Not copyable.
class CParamTextEnumValueBuilderString : public CCaptureString,
                                         public virtual TICaptureObjectWrapper<const char*, IConstStringInfo>
{
public:
    // `fallbackValueToText` may be null; it is owned by the builder.
    CParamTextEnumValueBuilderString(IParamInfo& paramInfo, IParamValueToText* fallbackValueToText,
                                     IDestroyNotifier* paramOwner = nullptr);
    ~CParamTextEnumValueBuilderString() override;

    // Governs the matching of typed names.
    void SetCaseSensitive(bool on) { enumToText.SetCaseSensitive(on); }
    // The text of values without a name ("Out Of Bounds" by default).
    void SetOutOfBoundsText(const char* text);

    void Disconnect() override;

    // The store step of every write: keeps the text, then rebuilds.
    void StoreText(const char* text) override;

private:
    void Rebuild();
    void OnParamInfoChanged();
    void OnParamOwnerDestroyed();
    void Release(bool keepConverter);

    CEnumToText enumToText;
    // The first value of enumToText's names.
    int enumFirstValue = 0;
    IParamValueToText* fallbackValueToText;
    IParamInfo* paramInfo;
    Core::TCommand<CParamTextEnumValueBuilderString> onParamInfoChanged;
    Core::TCommand<CParamTextEnumValueBuilderString> onParamOwnerDestroyed;
    CDestroyWatch paramOwnerWatch;
};

} // namespace Velmo::DataModel::Objects
