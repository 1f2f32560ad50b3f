#pragma once

// The editor view of an instance: the view container a host gives (a native window of the
// host, with its kind and a way to resize the view), the GUI object a module creates with its
// procedure 1, and the module-side base of that object, which keeps the instance's parameters
// object, the host services and the current container. All calls come on the host's GUI
// thread. The host destroys the GUI object before the instance's parameters object.

#include "Platform/AAX/AAXInterfaces.h"

// A view size: vertical first, then horizontal, in pixels.
struct AAX_Point
{
    float vert = 0.f;
    float horz = 0.f;
};

// Kinds of native view a container holds.
enum AAX_EViewContainer_Type : int32_t
{
    AAX_eViewContainer_Type_NULL = 0,
    AAX_eViewContainer_Type_NSView = 1,
    AAX_eViewContainer_Type_UIView = 2,
    AAX_eViewContainer_Type_HWND = 3,
};

// The host's place for an editor view.
class AAX_IViewContainer
{
public:
    virtual int32_t GetType() = 0;
    // The native view (for AAX_eViewContainer_Type_HWND a window handle).
    virtual void* GetPtr() = 0;
    // Asks the host to give the view this size.
    virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
    virtual ~AAX_IViewContainer() = default;
};

// The per-instance GUI object a module creates with procedure 1 (AAX_CCreateProc returns it
// as AAX_IEffectGUI*); the host destroys it through this interface.
class AAX_IEffectGUI
{
public:
    // Ties the object to its instance (`parameters` must outlive it) and the host services
    // (may be null).
    virtual AAX_Result Initialize(AAX_IEffectParameters* parameters, AAX_IController* controller) = 0;
    // Lets go of any container; the object is then only destroyed.
    virtual AAX_Result Uninitialize() = 0;
    // A container to show the view in (not owned; it stays valid until replaced), or null when
    // the host takes the view away.
    virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    virtual ~AAX_IEffectGUI() = default;
};

class AAX_CEffectGUI : public AAX_IEffectGUI
{
public:
    AAX_CEffectGUI() = default;
    AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
    AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;
    ~AAX_CEffectGUI() override = default;

    // Stores both, then CreateViewContents.
    AAX_Result Initialize(AAX_IEffectParameters* parameters, AAX_IController* controller) override;
    // Takes the container away (DeleteViewContainer) when there is one.
    AAX_Result Uninitialize() override;
    // A container: stored, then CreateViewContainer (also when another one was attached
    // before: the module replaces its view). Null: DeleteViewContainer, then forgotten.
    AAX_Result SetViewContainer(AAX_IViewContainer* container) override;

protected:
    virtual void CreateViewContents() = 0;
    virtual void CreateViewContainer() = 0;
    virtual void DeleteViewContainer() = 0;

    AAX_IEffectParameters* GetEffectParameters() const { return parameters; }
    AAX_IViewContainer* GetViewContainer() const { return container; }

private:
    AAX_IEffectParameters* parameters = nullptr;
    AAX_IController* controller = nullptr;
    AAX_IViewContainer* container = nullptr;
};
