#include "Velmo/Audio/Plugin/MIDIController.h"

#include "Velmo/Math/ScaleFunctions.h"

namespace Velmo::Audio::Plugin
{

CMIDIController::CMIDIController(int inputParamCount, int outputParamCount)
    : m_inputCCSettings(inputParamCount), m_outputCCSettings(outputParamCount)
{
    // The curve functions are created on first use; create them here so that the audio
    // thread never does.
    for (int curve = 0; curve < MIDICCCurveCount; ++curve)
    {
        Math::IFunction* forward = nullptr;
        Math::IFunction* inverse = nullptr;
        Math::GetScaleFunctions(curve, forward, inverse);
    }
}

} // namespace Velmo::Audio::Plugin
