#pragma once

#include "Platform/Win32/Win32.h"

#include <cairo.h>

#include <cstddef>
#include <mutex>

// cairo surfaces over device contexts and font faces of font handles: the
// parts of cairo's Win32 back end that the drawing code asks for.
namespace Velmo::Win32
{
// A new surface that draws into what the DC draws into, or null: for window
// DCs and 32-bit bitmaps the pixels themselves; for bitmaps of other depths
// an ARGB32 copy that the DC's own drawing also uses while it lives, written
// back into the bitmap when the surface ends, when the bitmap is deselected
// or the DC deleted, on GdiFlush and GdiFlushBitmap. The copy covers the
// box of the DC's clip when the surface is made (all of the bitmap without a
// clip) and grows when a later surface or a GDI call on the DC reaches
// further; drawing outside it is not kept. Writes straight into such a
// bitmap's memory meanwhile are overwritten by the next write-back where the
// copy covers them.
// The surface does not keep the DC alive; delete the DC after the surface.
cairo_surface_t* CreateCairoSurfaceForDC(HDC hdc);
// The DC of a surface made by CreateCairoSurfaceForDC, null for other surfaces.
HDC GetCairoSurfaceDC(cairo_surface_t* surface);
// Writes drawing still pending in a shadow of the bitmap into its memory.
void GdiFlushBitmap(HBITMAP bitmap);
// A new ARGB32 image surface holding a copy of a bitmap's pixels (any depth;
// drawing still pending in a shadow is included), or null.
cairo_surface_t* CreateCairoSurfaceCopyOfBitmap(HBITMAP bitmap);
// A new font face for a font handle (the caller releases it), null for an unknown handle.
cairo_font_face_t* CreateCairoFontFaceForHFONT(HFONT font);

// Text on several threads. Debian's cairo 1.16 lets one thread drop the last
// reference to a scaled font while another thread takes that font back out of
// cairo's font cache and measures or draws with it: the first thread's
// cairo_scaled_font_destroy then aborts on the other's frozen glyph cache, or
// the font is used after it is freed (font faces have the same window). So
// font faces and scaled fonts are made, and kept referenced, under one text
// lock, and dropped from there under it once nothing else holds them: a
// reference released anywhere else (a context destroyed, transformed or given
// another font) is never the last. Text is measured and drawn under the lock
// too, one call at a time, which keeps cairo 1.16's shared glyph cache to one
// thread. The lock is a leaf: nothing else is locked, and no font handle's face
// made (CreateCairoFontFaceForHFONT), while it is held.
std::unique_lock<std::mutex> LockCairoText();
// Text lock held: makes the context's font face and scaled font (as a text call
// on it would) and keeps both; call it before measuring or drawing text on the
// context, under the same lock. The context's scaled font.
cairo_scaled_font_t* KeepCairoContextFonts(cairo_t* context);
// Text lock held: keeps a font face (one in error is ignored).
void KeepCairoFontFace(cairo_font_face_t* face);
} // namespace Velmo::Win32
