#pragma once

#include "Platform/SVG/SVGImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velmo::Platform::SVG
{

// Parses an SVG document (XML through tinyxml2) into an SVGImage: paths with all
// their commands, rect, circle, ellipse, line, polyline, polygon, groups and nested
// svg elements, transforms, fills and strokes with their opacities, linear and
// radial gradients (with href inheritance) and the root's width, height, viewBox
// and preserveAspectRatio. Units convert at the given DPI ("px" = 1).
// The colour value "currentcolor" (written so, after leading blanks) resolves to
// currentColor; other unknown colour names give grey, as the reference parser does.
// Input is untrusted: nesting, point counts and shape counts are capped; on
// failure null is returned and `error` (when given) says why. Thread-safe.
std::unique_ptr<SVGImage> ParseSVG(const char* text, uint32_t currentColor, float dpi = 96.0f,
                                   std::string* error = nullptr);

// The same for a document of `length` bytes that need not end with a NUL.
std::unique_ptr<SVGImage> ParseSVG(const char* text, size_t length, uint32_t currentColor, float dpi,
                                   std::string* error);

// Limits applied to untrusted documents.
constexpr int kSVGMaxDepth = 64;
constexpr size_t kSVGMaxPoints = 4u << 20;
constexpr size_t kSVGMaxShapes = 100000;
constexpr size_t kSVGMaxTextBytes = 32u << 20;

} // namespace Velmo::Platform::SVG
