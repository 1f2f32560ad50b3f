#pragma once

// How the X11 presenter reads the display's keys: the layer's virtual keys and typed
// characters of X key symbols (KeySym values).
namespace Velmo::Platform::X11::Detail
{
// The layer's virtual key of an X key symbol; 0 for keys that only type a character.
int VirtualKey(unsigned long symbol);
// The character an X key symbol types (Latin-1 and Unicode key symbols); 0 for none.
char16_t KeyCharacter(unsigned long symbol);
} // namespace Velmo::Platform::X11::Detail
