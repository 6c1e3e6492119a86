#pragma once

#include <QByteArray>

#include <array>

// The symbologies whose minimum code length the decoder takes, in the order the length limits
// window lists them; a list position indexes this table.
struct Symbology
{
    const char *name;
    const char *code; // four characters, the start of the minimum length command
};

inline constexpr std::array<Symbology, 10> SymbologyCodeTable{{
    {"Code 39", "0032"},
    {"Code128", "0082"},
    {"Code 93", "0067"},
    {"Codabar", "0087"},
    {"ITF-25", "0097"},
    {"Industrial-25", "0107"},
    {"Matrix-25", "0148"},
    {"Standard-25", "0189"},
    {"MSI_plessey", "0118"},
    {"Plessey", "0119"},
}};

// The command that sets the minimum length: the symbology's code followed by the two-digit count.
inline QByteArray minLengthCommand(const Symbology &symbology, const QByteArray &twoDigits)
{
    return symbology.code + twoDigits;
}
