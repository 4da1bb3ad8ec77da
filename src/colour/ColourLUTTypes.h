#pragma once

// The type names of the LUT kinds: the "type" attribute of their "lut"
// elements and the keys of the type registry. Other folders compare a LUT's
// type() with these to recognise a kind (an "Identity" LUT is no conversion);
// some contain blanks and are used as they stand.
namespace ColourLUTTypes {
inline constexpr const char* FILM_GRADING = "Film Grading";
inline constexpr const char* ASC_CDL = "ASC CDL";
inline constexpr const char* CINEON = "Cineon";
inline constexpr const char* GENERIC = "Generic";
inline constexpr const char* KODAK = "Kodak";
inline constexpr const char* MATRIX = "Matrix";
inline constexpr const char* TRUELIGHT = "Truelight";
inline constexpr const char* CINEON_1D = "Cineon1D";
inline constexpr const char* COLOUR_CORRECTOR = "ColourCorrector";
inline constexpr const char* SIMPLE_COLOUR_CORRECTOR = "SimpleColourCorrector";
inline constexpr const char* MULTI = "Multi";
inline constexpr const char* IDENTITY = "Identity";
} // namespace ColourLUTTypes
