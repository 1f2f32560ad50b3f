#pragma once

#include "Platform/Win32/Win32.h"

#include <cairo.h>

// cairo surfaces and contexts over what the GUI has: device contexts,
// bitmaps, bitmap handles. Where the pixels are a 1-bit or 32-bit DIB section
// cairo draws straight into them (A1 / ARGB32 image surfaces); otherwise it
// draws through a surface over a DC. Surfaces that needed a memory DC keep it
// (and the bitmap selected in it) as long as they live. Every creation
// function returns a new reference the caller releases, or null. GUI thread,
// except EnsureCairoInitialised.
namespace Velmo::Graphics
{
class IBitmap;

// One-time process set-up of the drawing libraries; thread-safe. Nothing is
// torn down at exit, so fonts and surfaces still alive then stay valid.
void EnsureCairoInitialised();

// A context drawing into the DC: its clip becomes the context's clip and its
// viewport origin the context's translation (the DC's origin is left at 0, 0).
cairo_t* CreateCairoContextForDC(Win32::HDC hdc);
// A surface to draw into a bitmap; records a DC for GDI drawing into the same pixels.
cairo_surface_t* CreateCairoSurfaceForBitmapDrawing(const IBitmap& bitmap);
// A surface to read a bitmap (patterns, PNG writing).
cairo_surface_t* CreateCairoSurfaceForBitmap(const IBitmap& bitmap);
// A surface over a bare handle: 1- and 32-bit DIB sections and device-dependent bitmaps.
cairo_surface_t* CreateCairoSurfaceForHBITMAP(Win32::HBITMAP bitmap);

// Writes a bitmap as a PNG file (UTF-8 path); false on failure.
bool SaveBitmapAsPNG(const IBitmap& bitmap, const char* path);
// The DC of a context's target surface, or null.
Win32::HDC GetContextDC(cairo_t* context);
// Makes the context's clip (as device rectangles) the DC's clip region.
void SelectContextClipIntoDC(cairo_t* context, Win32::HDC hdc);
// Moves the DC's viewport origin by the context's current translation.
void OffsetViewportToContext(cairo_t* context, Win32::HDC hdc);
// Clips the context to the region's rectangles (a region without any changes nothing).
void ClipContextToRegion(Win32::HRGN region, cairo_t* context);
// Clips the context to the DC's clip region, when it has one.
void ClipContextToDCClip(Win32::HDC hdc, cairo_t* context);
} // namespace Velmo::Graphics
