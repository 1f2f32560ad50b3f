#pragma once

// The system's colour dialog as an object: given a start colour, shown once with Show, deleted by
// its caller. While it is open a callback follows the colour the user is choosing. Modal on the
// calling GUI thread. Not copyable.
namespace Velmo::GUI
{
class IObject;
}

namespace Velmo::GUI::Dialogs
{
// A colour as red, green and blue bytes.
struct RGB
{
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
};

class IColorDialogCallback
{
public:
    // The colour the dialog now shows.
    virtual void OnColorChanged(const RGB& colour) = 0;
    virtual ~IColorDialogCallback() = default;
};

class CColorDialog
{
public:
    CColorDialog() = default;
    virtual ~CColorDialog() = default;
    CColorDialog(const CColorDialog&) = delete;
    CColorDialog& operator=(const CColorDialog&) = delete;

    // The colour the dialog starts with; null takes it back (the dialog starts black).
    void SetInitialColour(const RGB* colour);

    // Runs the dialog over the owner's window (none for null). The callback (may be null) gets
    // every colour the user moves to, the chosen one on OK, and the start colour, when one was
    // given, on cancel. True when the user chose a colour.
    bool Show(IObject* owner, IColorDialogCallback* callback);

protected:
    // Zero until one is given.
    RGB initialColour;
    // Whether an initial colour was given.
    bool hasInitialColour = false;
};
} // namespace Velmo::GUI::Dialogs
