#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vscan {

enum class Symbology {
    Code39, Code128, Code93, Codabar, Itf25, Industrial25, Matrix25, Standard25, MsiPlessey, Plessey
};

struct SymbologyInfo
{
    Symbology symbology;
    const char *name;     // as the program's length window lists it
    const char *codeText; // the four digits that begin its minimum length command
    const char *tag;      // how a scan names it: "code39:12345"
};

const std::array<SymbologyInfo, 10> &symbologies();
const SymbologyInfo &infoOf(Symbology symbology);
// A tag or a list name, ignoring case, blanks, '-' and '_': "code39", "Code 39", "ITF-25", "msi".
std::optional<Symbology> symbologyNamed(const QByteArray &name);

// One code to scan. A line "code39:12345" names its symbology; a line without a known tag before
// its first ':' is a Code 39 code as a whole, Code 39 being what the length window offers first.
struct ScanRequest
{
    Symbology symbology = Symbology::Code39;
    QByteArray code;
};
ScanRequest parseScanLine(const QByteArray &line);

// The decoder settings a program can change, and what they do to a scanned code.
//
// Some settings take several commands, each in a frame of its own: "02240" (prefix) or "02241"
// (suffix) followed by one code string 1xxx per character (xxx the decimal character code);
// "02340" (cut from the front) or "02341" (from the back) followed by two digit commands 10xx
// (xx the decimal code of an ASCII digit, tens first); "023400" then "023300" to restore whole
// codes. Such a sequence ends at the next command that does not continue it, or when a new send
// begins with its preamble.
class ScannerModel
{
public:
    enum class Interface {
        Unchanged,
        Leaves,   // the scanner left serial mode: its port goes away
        Restarts, // the port goes away and comes back
    };
    struct Outcome
    {
        Interface interface = Interface::Unchanged;
        bool changed = false;
        QString note; // what the command did, for a person
        bool known = true; // false for a command the model does not know
    };
    struct ScanResult
    {
        bool sent = false;
        QByteArray bytes; // what goes on the wire, CR LF included
        QString reason;   // why it was held back
    };

    static constexpr int DefaultMinimumLength = 1;

    Outcome beginSend();
    Outcome apply(const QByteArray &command);
    ScanResult scan(const ScanRequest &request) const;

    QByteArray prefix() const { return m_prefix; }
    QByteArray suffix() const { return m_suffix; }
    int cutFront() const { return m_cutFront; }
    int cutBack() const { return m_cutBack; }
    int minimumLength(Symbology symbology) const { return m_minimumLength[size_t(symbology)]; }
    // The whole model, one setting group per line.
    QStringList describe() const;

private:
    enum class Sequence { None, Prefix, Suffix, CutFront, CutBack, Restore };

    void resetToDefaults();
    // Ends an open sequence; the note says what an unfinished one left behind.
    QString endSequence();
    Outcome continueSequence(int characterCode, const QByteArray &command);

    QByteArray m_prefix;
    QByteArray m_suffix;
    int m_cutFront = 0;
    int m_cutBack = 0;
    std::array<int, 10> m_minimumLength = filledMinimumLengths();
    Sequence m_sequence = Sequence::None;
    QByteArray m_digits;

    static std::array<int, 10> filledMinimumLengths()
    {
        std::array<int, 10> lengths {};
        lengths.fill(DefaultMinimumLength);
        return lengths;
    }
};

} // namespace vscan
