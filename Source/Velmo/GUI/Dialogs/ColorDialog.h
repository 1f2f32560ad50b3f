#pragma once

// The system's colour dialog: its state and the callback that follows the colour while the
// dialog is open. Made without an initial colour.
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

protected:
    // Zero until one is given.
    RGB initialColour;
    // Whether an initial colour was given.
    bool hasInitialColour = false;
};
} // namespace Velmo::GUI::Dialogs
