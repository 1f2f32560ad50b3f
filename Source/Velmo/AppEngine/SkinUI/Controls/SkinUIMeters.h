#pragma once

// Elements that show a param without editing it: the film-strip meter (IMAGE_PARAM_METER) and
// the track-and-thumb meter (IMAGE_PARAM_LINEAR_METER). Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::DataModel::Controls
{
class CBaseParamViewer;
}

namespace Velmo::AppEngine::SkinUI
{

// The position mapping of a meter's viewer with its exposures, then, with an "id" and the name
// wanted, id + ".value": the shown position (0..1) as a read-only real.
bool ExposeMeterValue(CSkinUIElementsHandler& handler, DataModel::Controls::CBaseParamViewer& viewer,
                      const Containers::IConstNamedAttributes& attributes);

bool StartImageParamMeter(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartImageParamLinearMeter(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers both with the handler's parser.
void RegisterMeterStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
