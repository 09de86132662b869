/*
 * Writes labelled text dumps of generic gradients, their three segments, segment shapes and
 * gradient headers. Each field line is built whole by the local line helper: the label is padded
 * to the value column by dumpLabel, then come the value text and an optional unit, and the line
 * goes to outputText in one call. A record dump is a banner, its field lines and a closing rule.
 * The generic dump nests each segment's dump, which nests its shape's dump in turn. Values are
 * rendered by the format helpers as eight fixed decimals, engineering notation or enumeration
 * texts.
 */
#include "engine/dump.h"

#include <string>

#include "base/output.h"
#include "base/text.h"
#include "engine/format.h"

namespace orv {

namespace {

// The line is assembled before printing so that each field goes out in a single outputText call.
// An empty unit adds no trailing tab, so the line ends right after the value.
void line(std::string_view label, std::string_view value, std::string_view unit)
{
    std::string text = dumpLabel(label);
    text += value;
    if (!unit.empty()) {
        text += '\t';
        text += unit;
    }
    text += '\n';
    outputText(text);
}

// The minimum width is one, so the integer part is never padded: 0.5 prints as 0.50000000.
std::string fixed8(double v)
{
    return sformat("%1.8f", v);
}

// A record's dump: its banner, its field lines and the closing rule.
template <typename Record>
void dumpBoxed(std::string_view banner, const Record& record, void (*fields)(const Record&))
{
    dumpBanner(banner);
    fields(record);
    dumpRule();
}

}  // namespace

void dumpBanner(std::string_view banner)
{
    std::string text(banner);
    text += '\n';
    outputText(text);
}

void dumpRule()
{
    std::string text(kDumpRule);
    text += '\n';
    outputText(text);
}

std::string dumpLabel(std::string_view label)
{
    std::string text(label);
    const std::size_t n = label.size();
    // Example: "Name:" has 5 characters, so (24 - 5 + 7) / 8 = 3 tabs reach column 24. "Number of
    // Points:" has 17, giving 14 / 8 = 1 tab. A label of 24 or more characters still gets one tab,
    // so the value never touches it.
    const std::size_t tabs = n < 24 ? (24 - n + 7) / 8 : 1;
    text.append(tabs, '\t');
    return text;
}

void dumpSection(std::string_view title, bool emptyLineBefore)
{
    std::string text = emptyLineBefore ? "\n---- " : "---- ";
    text += title;
    text += " ----\n";
    outputText(text);
}

void dumpFixed(std::string_view label, double value, std::string_view unit)
{
    line(label, fixed8(value), unit);
}

void dumpSci(std::string_view label, double value, std::string_view unit)
{
    line(label, doubleToScientificString(value), unit);
}

void dumpInt(std::string_view label, std::int32_t value, std::string_view unit)
{
    line(label, std::to_string(value), unit);
}

void dumpCount(std::string_view label, long value, std::string_view unit)
{
    line(label, std::to_string(value), unit);
}

void dumpFlag(std::string_view label, std::int32_t flag)
{
    line(label, getTrueFalseString(flag), "");
}

void dumpText(std::string_view label, std::string_view text, std::string_view unit)
{
    line(label, text, unit);
}

void displayGeneric(const GenericGradient& g)
{
    dumpBoxed("\n------------------- GENERIC ------------------------", g, displayGenericContents);
}

// Fields are written in label order rather than the record's order. The three segment dumps come
// last, and each carries its own banner and rule.
void displayGenericContents(const GenericGradient& g)
{
    dumpFixed("Amplitude:", g.amp, "[G/cm]");
    dumpText("Calculation Flag:", getCalcFlagString(g.calcFlag));
    dumpSci("Duration:", g.duration, "[s]");
    dumpInt("Error:", g.error);
    dumpSci("Moment 0:", g.m0, "[G/cm * s]");
    dumpSci("Moment 1:", g.m1, "[G/cm * s^2]");
    dumpText("Name:", g.name);
    dumpFlag("No Plateau:", g.noPlateau);
    dumpCount("Number of Points:", g.numPoints);
    dumpFlag("Polarity Flag:", g.polarity);
    dumpSci("Ramp Time:", g.tramp, "[s]");
    dumpSci("Resolution:", g.resolution, "[s]");
    dumpFlag("RollOut:", g.rollOut);
    dumpText("Shape:", getGenericShape(g.shape));
    dumpSci("Slew Rate:", g.slewRate, "[[G/cm] / s]");
    dumpFixed("Start Amplitude:", g.startAmp, "[G/cm]");
    dumpFlag("Write to Disk:", g.writeToDiskFlag);
    displayGenericPrimitive(g.rampUp, 0);
    displayGenericPrimitive(g.plateau, 1);
    displayGenericPrimitive(g.rampDown, 2);
    dumpRule();
}

void displayGenericPrimitive(const PrimitiveGradient& seg, std::int32_t which)
{
    constexpr std::string_view kBanners[] = {
        "\n-------------------- RAMP UP -----------------------",
        "\n-------------------- PLATEAU -----------------------",
        "\n------------------- RAMP DOWN ----------------------",
    };
    // An index outside 0 to 2 prints the segment without a banner, but it is still closed with a
    // rule.
    if (which >= 0 && which < 3) dumpBanner(kBanners[which]);
    displayPrimitiveContents(seg);
    dumpRule();
}

void displayPrimitive(const PrimitiveGradient& seg)
{
    dumpBoxed("\n------------------- PRIMITIVE ----------------------", seg,
              displayPrimitiveContents);
}

void displayPrimitiveContents(const PrimitiveGradient& seg)
{
    dumpSci("Duration:", seg.duration, "[s]");
    dumpFixed("End Amplitude:", seg.endAmp, "[G/cm]");
    dumpInt("Error:", seg.error);
    dumpFixed("Maximum Amplitude:", seg.maxGrad, "[G/cm]");
    dumpSci("Moment 0th:", seg.m0, "[G/cm * s]");
    dumpSci("Moment 1st:", seg.m1, "[G/cm * s^2]");
    dumpText("Name:", seg.name);
    dumpCount("Number of Points:", seg.numPoints);
    dumpSci("Resolution:", seg.resolution, "[s]");
    dumpFlag("RollOut:", seg.rollOut);
    // This prints the text of the segment shape's function, the same text that displayShape prints
    // below.
    dumpText("Shape:", getFunction(seg.shape.function));
    dumpSci("Slew Rate:", seg.slewRate, "[[G/cm] / s]");
    dumpFixed("Start Amplitude:", seg.startAmp, "[G/cm]");
    dumpFlag("Write to Disk:", seg.writeToDiskFlag);
    displayShape(seg.shape);
}

void displayShape(const PrimitiveShape& shape)
{
    dumpBanner("\n--------------------- SHAPE ------------------------");
    dumpText("Function:", getFunction(shape.function));
    // Linear segments do not read their abscissas; gaussian ones overwrite them.
    const std::string_view unit = shape.function == FUNCTION_SINE     ? "[rad]"
                                  : shape.function == FUNCTION_LINEAR ? "[IGNORED]"
                                                                      : "";
    // Both abscissa lines use the unit chosen above. For a function other than sine or linear the
    // unit is empty, so the line ends at the value.
    dumpFixed("Start X:", shape.startX, unit);
    dumpFixed("End X:", shape.endX, unit);
    // This is printed directly rather than through dumpFixed, with one decimal, and the trailing
    // tab stays even though no unit follows.
    outputf("Power factor:\t\t%1.1f\t\n", shape.powerFactor);
    dumpRule();
}

void displayGradientHeader(const GradientHeader& header)
{
    dumpBanner("\n----------------- GRADIENT HEADER ------------------");
    dumpText("Name:", header.name);
    dumpCount("Points:", header.numPoints, "[Pts]");
    // Resolution and strength use plain "%f" with six decimals instead of engineering notation, so
    // a resolution of 4e-6 s prints as 0.000004.
    outputf("Resolution:\t\t%f\t[s]\n", header.resolution);
    outputf("Strength:\t\t%f\t[G/cm]\n", header.strength);
    dumpInt("Error:", header.error);
    dumpRule();
}

}  // namespace orv
