/*
 * Keeps the settings that command texts change and turns a code into the bytes sent under those
 * settings. apply takes one command at a time and holds the state of a setting that spans several
 * commands in m_sequence and m_digits, so the order of calls matters. beginSend closes such a
 * sequence when a new send starts. scan reads the settings without changing them, so a code is
 * shaped by the commands applied before it. The static symbology table links scan lines, length
 * commands and descriptions.
 */
#include "ScannerModel.h"

#include "ByteText.h"

#include <algorithm>
#include <cctype>

namespace vscan {

namespace {

// Reduces a name to a comparison key: "MSI_plessey" and "msi plessey" both become "msiplessey".
QByteArray normalisedName(const QByteArray &name)
{
    QByteArray key;
    for (const char c : name) {
        // The cast matters: std::tolower is undefined for a negative char, which a byte above 127
        // can be.
        if (c != ' ' && c != '-' && c != '_')
            key += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// True for empty text as well, so callers check the size of the command first.
bool allDigits(const QByteArray &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QString quoted(const QByteArray &bytes)
{
    return QLatin1Char('"') + readableBytes(bytes) + QLatin1Char('"');
}

// Puts the separator in only when both parts have text, so a note never begins or ends with "; ".
QString joined(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    return second.isEmpty() ? first : first + QLatin1String("; ") + second;
}

} // namespace

// The rows must stay in the order of the Symbology enum, because infoOf uses the enum value as the
// row index. The tags must be lower case without blanks, '-' or '_', because symbologyNamed
// compares them as they stand.
const std::array<SymbologyInfo, 10> &symbologies()
{
    static const std::array<SymbologyInfo, 10> table {{
        {Symbology::Code39, "Code 39", "0032", "code39"},
        {Symbology::Code128, "Code128", "0082", "code128"},
        {Symbology::Code93, "Code 93", "0067", "code93"},
        {Symbology::Codabar, "Codabar", "0087", "codabar"},
        {Symbology::Itf25, "ITF-25", "0097", "itf25"},
        {Symbology::Industrial25, "Industrial-25", "0107", "industrial25"},
        {Symbology::Matrix25, "Matrix-25", "0148", "matrix25"},
        {Symbology::Standard25, "Standard-25", "0189", "standard25"},
        {Symbology::MsiPlessey, "MSI_plessey", "0118", "msi"},
        {Symbology::Plessey, "Plessey", "0119", "plessey"},
    }};
    return table;
}

const SymbologyInfo &infoOf(Symbology symbology)
{
    return symbologies()[size_t(symbology)];
}

std::optional<Symbology> symbologyNamed(const QByteArray &name)
{
    const QByteArray key = normalisedName(name);
    // A name made only of blanks, '-' and '_' leaves an empty key and names nothing.
    if (key.isEmpty())
        return std::nullopt;
    for (const SymbologyInfo &info : symbologies()) {
        if (key == info.tag || key == normalisedName(info.name))
            return info.symbology;
    }
    return std::nullopt;
}

// Splits at the first ':' only, so "code39:A:B" gives the code "A:B". When the text before it is
// no known name, as in "x:12", or the line begins with ':', the whole line becomes the code, colon
// included.
ScanRequest parseScanLine(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        if (const auto symbology = symbologyNamed(line.left(colon)))
            return {*symbology, line.mid(colon + 1)};
    }
    return {Symbology::Code39, line};
}

// Leaves m_sequence alone; apply has already closed any open sequence when it calls this.
void ScannerModel::resetToDefaults()
{
    m_prefix.clear();
    m_suffix.clear();
    m_cutFront = 0;
    m_cutBack = 0;
    m_minimumLength = filledMinimumLengths();
}

// Prefix and suffix need no note here, since each character took effect as it arrived. A cut with
// one digit has changed nothing yet, so its note gives the value still in force. Clearing m_digits
// keeps a stray tens digit out of the next cut.
QString ScannerModel::endSequence()
{
    QString note;
    if ((m_sequence == Sequence::CutFront || m_sequence == Sequence::CutBack) && m_digits.size() < 2) {
        note = QStringLiteral("cut from the %1 left at %2: only %3 of its 2 digit commands came")
                   .arg(m_sequence == Sequence::CutFront ? QLatin1String("front") : QLatin1String("back"))
                   .arg(m_sequence == Sequence::CutFront ? m_cutFront : m_cutBack)
                   .arg(m_digits.size());
    } else if (m_sequence == Sequence::Restore) {
        note = QStringLiteral("restore abandoned: 023300 did not follow 023400");
    }
    m_sequence = Sequence::None;
    m_digits.clear();
    return note;
}

ScannerModel::Outcome ScannerModel::beginSend()
{
    return {Interface::Unchanged, false, endSequence()};
}

// Expects an open prefix, suffix or cut; anything but those first two and CutFront would be taken
// as a cut from the back, which is why apply keeps None and Restore out. A code that is refused
// leaves the sequence open, so the next one can still continue it.
ScannerModel::Outcome ScannerModel::continueSequence(int characterCode, const QByteArray &command)
{
    Outcome outcome;
    if (m_sequence == Sequence::Prefix || m_sequence == Sequence::Suffix) {
        QByteArray &affix = m_sequence == Sequence::Prefix ? m_prefix : m_suffix;
        const QLatin1String name(m_sequence == Sequence::Prefix ? "prefix" : "suffix");
        // Code strings run up to 1999, but one character is one byte: 1065 appends 'A', while 1256
        // is refused.
        if (characterCode < 1 || characterCode > 255) {
            outcome.note = QStringLiteral("%1 is no character code (1001 to 1255): ignored")
                               .arg(QString::fromLatin1(command));
            return outcome;
        }
        // An affix has no fixed number of characters, so the sequence stays open until another
        // command or a new send ends it.
        affix += char(characterCode);
        outcome.changed = true;
        outcome.note = QStringLiteral("%1 is now %2").arg(name, quoted(affix));
        return outcome;
    }

    const bool front = m_sequence == Sequence::CutFront;
    if (characterCode < '0' || characterCode > '9') {
        outcome.note = QStringLiteral("%1 is no digit command (1048 to 1057): ignored")
                           .arg(QString::fromLatin1(command));
        return outcome;
    }
    // Digits are gathered as text, and the cut changes only when the second arrives: 1048 then
    // 1053 give "05", a cut of 5. The old cut stays in force until then.
    m_digits += char(characterCode);
    if (m_digits.size() < 2) {
        outcome.note = QStringLiteral("cut from the %1: tens digit %2, the units digit follows")
                           .arg(front ? QLatin1String("front") : QLatin1String("back"),
                                QString::fromLatin1(m_digits));
        return outcome;
    }
    (front ? m_cutFront : m_cutBack) = m_digits.toInt();
    outcome.changed = true;
    outcome.note = QStringLiteral("cut %1 from the %2")
                       .arg(m_digits.toInt())
                       .arg(front ? QLatin1String("front") : QLatin1String("back"));
    // The cut is complete, so the sequence closes here; a third digit command is then reported as
    // outside a sequence.
    m_sequence = Sequence::None;
    m_digits.clear();
    return outcome;
}

// Tries to continue the open sequence first, and only then treats the command as a new one that
// ends it. Recognised commands must set a note, because an empty note at the end marks the command
// as unknown.
ScannerModel::Outcome ScannerModel::apply(const QByteArray &command)
{
    const bool codeString = command.size() == 4 && command.startsWith('1') && allDigits(command);
    if (codeString && m_sequence != Sequence::None && m_sequence != Sequence::Restore)
        return continueSequence(command.mid(1).toInt(), command);

    // Must come before endSequence, which would drop the Restore state and report the restore as
    // abandoned.
    if (command == "023300" && m_sequence == Sequence::Restore) {
        m_sequence = Sequence::None;
        m_cutFront = 0;
        m_cutBack = 0;
        return {Interface::Unchanged, true, QStringLiteral("cut restored: codes are sent whole")};
    }

    Outcome outcome;
    // Taken before the branches below, since they may open a new sequence or reset the cuts that
    // this note quotes.
    const QString ended = endSequence();
    if (codeString) {
        outcome.note = QStringLiteral("code string %1 outside a prefix, suffix or cut: ignored")
                           .arg(QString::fromLatin1(command));
    } else if (command == "02240" || command == "02241") {
        // The old text goes at once, so "02240" with no characters after it removes the prefix.
        // With 1065 and 1045 after it, the prefix becomes "A-".
        const bool prefix = command == "02240";
        m_sequence = prefix ? Sequence::Prefix : Sequence::Suffix;
        (prefix ? m_prefix : m_suffix).clear();
        outcome.changed = true;
        outcome.note = QStringLiteral("%1 cleared; its characters follow")
                           .arg(prefix ? QLatin1String("prefix") : QLatin1String("suffix"));
    } else if (command == "02340" || command == "02341") {
        const bool front = command == "02340";
        // Only the sequence opens here; the cut itself is untouched, so the outcome is not marked
        // as changed.
        m_sequence = front ? Sequence::CutFront : Sequence::CutBack;
        outcome.note = QStringLiteral("cut from the %1: two digit commands follow")
                           .arg(front ? QLatin1String("front") : QLatin1String("back"));
    } else if (command == "023400") {
        m_sequence = Sequence::Restore;
        outcome.note = QStringLiteral("restore: 023300 must follow");
    } else if (command == "023300") {
        outcome.note = QStringLiteral("023300 without 023400 before it: ignored");
    } else if (command == "000B0") {
        resetToDefaults();
        outcome = {Interface::Leaves, true,
                   QStringLiteral("reset to defaults and keyboard interface: the serial port goes away")};
    } else if (command == "000602") {
        outcome = {Interface::Leaves, false,
                   QStringLiteral("keyboard interface: the serial port goes away")};
    } else if (command == "000601") {
        outcome = {Interface::Leaves, false,
                   QStringLiteral("RS232 interface: the virtual serial port goes away")};
    } else if (command == "000603") {
        outcome = {Interface::Restarts, false,
                   QStringLiteral("interface restart: the port goes away and comes back")};
    } else if (command.size() == 6 && allDigits(command.mid(4))) {
        // "003208" splits into "0032", the Code 39 row, and "08", read as decimal 8. Six
        // characters that match no row leave the note empty and so count as unknown.
        for (const SymbologyInfo &info : symbologies()) {
            if (command.startsWith(info.codeText)) {
                m_minimumLength[size_t(info.symbology)] = command.mid(4).toInt();
                outcome.changed = true;
                outcome.note = QStringLiteral("%1 minimum length %2")
                                   .arg(QLatin1String(info.name))
                                   .arg(command.mid(4).toInt());
            }
        }
    }
    if (outcome.note.isEmpty()) {
        outcome.known = false;
        outcome.note = QStringLiteral("not modelled");
    }
    // Both facts are kept when an unfinished sequence is cut short: what it left behind comes
    // first, then what this command did.
    outcome.note = joined(ended, outcome.note);
    return outcome;
}

// The minimum is checked against the code as scanned, before any cut. With cuts of 2 and 1, prefix
// "A" and no suffix, "12345" is sent as "A34" and CR LF.
ScannerModel::ScanResult ScannerModel::scan(const ScanRequest &request) const
{
    const int minimum = minimumLength(request.symbology);
    if (request.code.size() < minimum)
        return {false, {},
                QStringLiteral("shorter than the %1 minimum length %2")
                    .arg(QLatin1String(infoOf(request.symbology).name))
                    .arg(minimum)};
    // A front cut longer than the code leaves an empty body, and the back cut is limited to what
    // remains. Such a code is still sent, as prefix, suffix and line end.
    QByteArray body = request.code.mid(m_cutFront);
    body.chop(std::min<qsizetype>(m_cutBack, body.size()));
    return {true, m_prefix + body + m_suffix + "\r\n", {}};
}

QStringList ScannerModel::describe() const
{
    // The hex form shows the exact bytes next to their readable form.
    const auto affix = [](const QByteArray &bytes) {
        return bytes.isEmpty() ? QStringLiteral("none")
                               : quoted(bytes) + QLatin1String(" (") + hexBytes(bytes) + QLatin1Char(')');
    };
    QStringList lengths;
    for (const SymbologyInfo &info : symbologies())
        lengths << QStringLiteral("%1 %2").arg(QLatin1String(info.name)).arg(minimumLength(info.symbology));
    return {
        QLatin1String("prefix: ") + affix(m_prefix),
        QLatin1String("suffix: ") + affix(m_suffix),
        QStringLiteral("cut: %1 from the front, %2 from the back").arg(m_cutFront).arg(m_cutBack),
        QLatin1String("minimum length: ") + lengths.join(QLatin1String(", ")),
    };
}

} // namespace vscan
