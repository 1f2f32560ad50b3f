#pragma once

#include "Platform/Win32/Win32.h"

#include <cstdint>

// The flags, identifiers and options of the GUI's own message box (ShowCustomMessageBox in
// CustomMessageBox.h), shared by the box and the dialog template behind it.
namespace Velmo::GUI::Dialogs
{
// Style flags beyond the system message box's (button set 0x0F, icon 0xF0, default button
// 0xF00, system modal 0x1000).
constexpr Win32::UINT kBoxHelpButton = 0x00004000;
constexpr Win32::UINT kBoxForeground = 0x00010000;
constexpr Win32::UINT kBoxTopmost = 0x00040000;
constexpr Win32::UINT kBoxDontAskAgain = 0x01000000;
constexpr Win32::UINT kBoxDontTellAgain = 0x02000000;
constexpr Win32::UINT kBoxDontShowAgain = 0x04000000;
constexpr Win32::UINT kBoxYesToAll = 0x08000000;
constexpr Win32::UINT kBoxNoToAll = 0x10000000;
constexpr Win32::UINT kBoxNoResourceCaptions = 0x20000000;
constexpr Win32::UINT kBoxNoSound = 0x40000000;

// Added to the result when the countdown pressed the default button.
constexpr int kBoxCountdownFlag = static_cast<int>(0x80000000u);
// Identifiers of the extra buttons and controls.
constexpr int kBoxYesToAllId = 19;
constexpr int kBoxNoToAllId = 20;
constexpr int kBoxFirstCustomId = 23;
constexpr int kBoxHelpId = 300;
constexpr int kBoxReportId = 301;
constexpr int kBoxIconId = 1000;
constexpr int kBoxMessageId = 1001;
constexpr int kBoxCheckBoxId = 5555;

constexpr int kBoxCaptionCount = 19;
constexpr int kBoxTextSize = 260;

using MessageBoxReportCallback = void (*)(const char* message, int32_t data);

// Options of a box; a default-constructed record is what the box assumes without one.
struct MessageBoxParams
{
    int32_t helpContext = 0;
    // Seconds shown on the default button before it presses itself; 1000 or more count as 10.
    int32_t countdown = 0;
    // Seconds after which the box closes with -1.
    int32_t timeout = 0;
    // Seconds during which the buttons and the close command are disabled; 1000 or more count as 10.
    int32_t disabledTime = 0;
    // Screen position; both 0: centred.
    int32_t x = 0;
    int32_t y = 0;
    // Bit 0 buttons right-aligned, bit 1 wide style, bit 2 narrow text area.
    uint32_t options = 0;
    Win32::HINSTANCE stringsModule = nullptr;
    Win32::HINSTANCE iconModule = nullptr;
    int32_t iconId = 0;
    char iconName[kBoxTextSize] = {};
    int32_t customButtonsId = 0;
    // Up to four captions separated by "\n"; they replace the button set (identifiers 23 to 26).
    char customButtons[kBoxTextSize] = {};
    int32_t reportCaptionId = 0;
    char reportCaption[kBoxTextSize] = {};
    char spareText[kBoxTextSize] = {};
    uint64_t spareValue = 0;
    int32_t spareNumber = 0;
    int32_t reportData = 0;
    // When set, a Report button calls it with the message and reportData.
    MessageBoxReportCallback reportCallback = nullptr;
    // COLORREF values; -1: the system's.
    int32_t textColour = -1;
    int32_t backgroundColour = -1;
    // Non-zero: the non-empty entries of `captions` replace the caption table's.
    int32_t captionsGiven = 0;
    char captions[kBoxCaptionCount][kBoxTextSize] = {};
};
} // namespace Velmo::GUI::Dialogs
