/*
 * Turns the host's view calls into the derived class's three hooks, with the stored container
 * deciding whether there is a view to take down.
 */
#include "Platform/AAX/AAXEffectGUI.h"

AAX_Result AAX_CEffectGUI::Initialize(AAX_IEffectParameters* parametersObject, AAX_IController* hostController)
{
    parameters = parametersObject;
    controller = hostController;
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize()
{
    // A repeated call finds no container and runs no hook.
    if (container)
        SetViewContainer(nullptr);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* newContainer)
{
    if (!newContainer)
    {
        if (container)
            DeleteViewContainer();
        container = nullptr;
        return AAX_SUCCESS;
    }
    container = newContainer;
    CreateViewContainer();
    return AAX_SUCCESS;
}
