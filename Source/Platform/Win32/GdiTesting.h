#pragma once

#include "Platform/Win32/Win32.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Test access to the pixels and font objects of the GDI layer.
namespace Velmo::Win32::Testing
{
// The pixels (0xAARRGGBB, premultiplied, rows top-down) of a rectangle of
// what a DC draws into, in its device coordinates; pixels outside it read 0.
// Empty for an unknown DC or an empty rectangle.
std::vector<uint32_t> ReadDCPixels(HDC hdc, const RECT& rect);
// A bitmap of any depth as 0xAARRGGBB pixels, rows top-down; `width` and
// `height` receive its size. Empty for an unknown handle.
std::vector<uint32_t> ReadBitmapPixels(HBITMAP bitmap, int* width = nullptr, int* height = nullptr);
// Writes pixels as read above to a PNG file; false on any failure.
bool WritePixelsPNG(const std::vector<uint32_t>& pixels, int width, int height, const char* path);
// Writes a bitmap / a rectangle of a DC as a PNG file.
bool WriteBitmapPNG(HBITMAP bitmap, const char* path);
bool WriteDCPNG(HDC hdc, const RECT& rect, const char* path);
// How many font faces and scaled fonts the text layer keeps referenced before it
// drops those nothing else holds (sweeping them now); returns the previous limit.
size_t SetKeptCairoFontLimit(size_t limit);
// The font faces and scaled fonts kept referenced now.
size_t KeptCairoFontCount();
} // namespace Velmo::Win32::Testing
