#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/BaseCaptureObjectLink.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/ParamDataToText.h"

namespace Velmo::DataModel::Objects
{

using IParamToStringSource = TIConstCaptureObject<double, IConstParamInfo>;
using IParamToStringTarget = TICaptureObject<const char*, IConstStringInfo>;

// Keeps a string model object equal to a text made from a param (template
// "{as_string}" by default, see CParamDataToText). Value changes of the param
// are written while the link is enabled and not paused; changes of the
// template, of the number settings and of the param's descriptor are written
// whatever the enable state, unless triggerOnModify. Created disabled, yet a
// link made with both ends writes the target at once. Ends are not owned; an
// end that announces its destruction is let go as it dies (link base).
class CCaptureParamToStringLink : public TBaseCaptureObjectLink<IParamToStringSource, IParamToStringTarget>
{
public:
    CCaptureParamToStringLink(IParamToStringSource* source = nullptr, IParamToStringTarget* target = nullptr);
    ~CCaptureParamToStringLink() override;

    CParamDataToText& GetDataToText() { return dataToText; }

protected:
    void Update() override;
    void OnSourceDetaching() override;
    void OnSourceAttached() override;

private:
    void OnModified();

    CParamDataToText dataToText;
    Core::TCommand<CCaptureParamToStringLink> onTextChanged;
    Core::TCommand<CCaptureParamToStringLink> onSourceInfoChanged;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TBaseCaptureObjectLink<Velmo::DataModel::Objects::IParamToStringSource,
                                                               Velmo::DataModel::Objects::IParamToStringTarget>;
