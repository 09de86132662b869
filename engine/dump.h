// Labelled record dumps: the layout every dump of the library shares, and the engine's dumps.
//
// Layout: a banner (a newline and a 52-character line of dashes around the record kind), one
// line per field ("Label:" then tabs to the value column 24, tab stops every 8), values with a
// tab and the unit in brackets, and a closing rule of 52 dashes. Everything goes through
// orv::outputf / outputText.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/generic.h"
#include "engine/primitive.h"
#include "engine/shape_header.h"

namespace orv {

// ---- shared layout helpers (for every dump of the library) ---------------------------------

// The rule of 52 dashes that closes a dump.
inline constexpr std::string_view kDumpRule =
    "----------------------------------------------------";

// Prints `banner` (a fixed text like "\n------------------- GENERIC ------------------------")
// followed by a line end.
void dumpBanner(std::string_view banner);
// Prints the closing rule and a line end.
void dumpRule();
// "Label:" followed by the tabs that reach column 24 (3 tabs up to 7 characters, 2 up to 15,
// 1 up to 23, and 1 beyond). `label` includes the colon and any indent ("   Amplitude:").
std::string dumpLabel(std::string_view label);
// A section heading: "---- Name ----" and a line end (preceded by an empty line when asked).
void dumpSection(std::string_view title, bool emptyLineBefore = false);

// Field lines. Units are given with their brackets ("[s]", "[G/cm]"); an empty unit prints no
// tab and unit.
// "%1.8f" amplitude-style value: "Label:\t\t%1.8f\t[G/cm]\n".
void dumpFixed(std::string_view label, double value, std::string_view unit = "[G/cm]");
// Engineering notation: "Label:\t\t%s\t[s]\n".
void dumpSci(std::string_view label, double value, std::string_view unit);
// Error codes etc: "Label:\t\t\t%i\n".
void dumpInt(std::string_view label, std::int32_t value, std::string_view unit = "");
// Point counts: "%li".
void dumpCount(std::string_view label, long value, std::string_view unit = "");
// Flags as True/False.
void dumpFlag(std::string_view label, std::int32_t flag);
// Texts ("%s").
void dumpText(std::string_view label, std::string_view text, std::string_view unit = "");

// ---- the engine's dumps --------------------------------------------------------------------

void displayGeneric(const GenericGradient& g);
void displayGenericContents(const GenericGradient& g);
// which: 0 RAMP UP, 1 PLATEAU, 2 RAMP DOWN banner; any other value no banner.
void displayGenericPrimitive(const PrimitiveGradient& seg, std::int32_t which);
void displayPrimitive(const PrimitiveGradient& seg);
void displayPrimitiveContents(const PrimitiveGradient& seg);
void displayShape(const PrimitiveShape& shape);
void displayGradientHeader(const GradientHeader& header);

}  // namespace orv
