#pragma once

#include "Platform/Win32/Win32.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Velmo::GUI
{

// A cursor as the window layer makes it: AND and XOR planes of 1 bit per pixel,
// rows top-down, padded to 16 bits, most significant bit first.
struct CursorPlanes
{
    int width = 0;
    int height = 0;
    int xHotspot = 0;
    int yHotspot = 0;
    std::vector<uint8_t> andPlane;
    std::vector<uint8_t> xorPlane;
};

// Reads the first image of a Windows cursor file (".cur": 1, 4, 8, 24 or 32 bits
// per pixel). Colour pixels become white or black by brightness; 32-bit pixels are
// transparent below half alpha. Offsets and sizes are checked against the data;
// PNG-compressed images and sides above 256 are refused. False with a reason on
// any fault.
bool ReadCursorFile(const uint8_t* data, size_t size, CursorPlanes& cursor, std::string* error = nullptr);

// Loads a cursor file into a new cursor of the window layer (the caller destroys
// it with DestroyCursor); null with a log line when the file gives none.
Win32::HCURSOR LoadCursorFile(const char* path);

} // namespace Velmo::GUI
