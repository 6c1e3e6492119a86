/*
 * Turns the lines of a profile into the numbered list of symbols that a setup sheet shows. Each
 * command present becomes one entry with its wording, its place within the setting, its warning if
 * there is one, and its encoded symbol. Building does not stop at a symbol that fails to encode:
 * the failure stays in the entry, and encodingError() has to be asked before the sheet is used.
 */
#include "SetupSheet.h"

#include "SelectedCommand.h"
#include "Symbologies.h"


namespace {

// A character as it reads in a caption: printable ones as they are, others by code.
QString shownCharacter(int code)
{
    if (code > 0x20 && code < 0x7F)
        return QString(QChar(code));
    switch (code) {
    case 0x20: return QStringLiteral("<space>");
    case 0x09: return QStringLiteral("<TAB>");
    case 0x0A: return QStringLiteral("<LF>");
    case 0x0D: return QStringLiteral("<CR>");
    // Two hex digits at least: 5 reads as <05> and 0x1b as <1B>.
    default: return QStringLiteral("<%1>").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    }
}

} // namespace

QString SheetEntry::caption() const
{
    if (parts == 1)
        return setting;
    return QStringLiteral("%1: %2 of %3").arg(setting).arg(part).arg(parts);
}

std::optional<QString> SetupSheet::encodingError() const
{
    for (const SheetEntry &entry : entries) {
        if (!entry.symbol.isValid())
            return QStringLiteral("symbol %1 (%2) cannot be drawn: %3")
                .arg(entry.number)
                .arg(QString::fromLatin1(entry.command), entry.symbol.error);
    }
    return std::nullopt;
}

// The first word picks the phrasing and the rest are its arguments. A setting that matches no
// form, or has the wrong number of arguments for "min-length" or "cut", is returned as it was
// written.
QString settingInWords(const Setting &setting)
{
    const QStringList words = setting.text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return setting.text;
    const QString &name = words.first();
    const QStringList arguments = words.mid(1);
    if (name == u"prefix" || name == u"suffix") {
        // The arguments are hex codes: "prefix 5A 2D" becomes prefix "Z-". One that does not parse
        // counts as 0 and shows as <00>.
        QString characters;
        for (const QString &code : arguments)
            characters += shownCharacter(code.toInt(nullptr, 16));
        return QStringLiteral("%1 \"%2\"").arg(name, characters);
    }
    if (name == u"min-length" && arguments.size() == 2) {
        const std::optional<qsizetype> symbology = symbologyIndex(arguments.at(0));
        if (symbology)
            return QStringLiteral("minimum length of %1: %2")
                .arg(QLatin1String(SymbologyCodeTable[size_t(*symbology)].name), arguments.at(1));
    }
    if (name == u"cut" && arguments.size() == 2) {
        const int digits = arguments.at(1).toInt();
        return QStringLiteral("cut %1 digit%2 from the %3")
            .arg(digits)
            .arg(digits == 1 ? QString() : QStringLiteral("s"), arguments.at(0).toLower());
    }
    if (name == u"restore")
        return QStringLiteral("restore whole codes");
    return setting.text;
}

SetupSheet setupSheetFromProfile(const QString &title, const QDateTime &madeAt,
                                 const QList<ProfileLine> &lines)
{
    SetupSheet sheet;
    sheet.title = title;
    sheet.madeAt = madeAt;
    for (const ProfileLine &line : lines) {
        // Places without a command are dropped before counting, so command, pause, command is
        // captioned "1 of 2" and "2 of 2". A setting with pauses alone adds no entry.
        QList<QByteArray> commands;
        for (const std::optional<QByteArray> &command : line.setting.commands) {
            if (command)
                commands.append(*command);
        }
        const QString words = settingInWords(line.setting);
        for (qsizetype i = 0; i < commands.size(); ++i) {
            SheetEntry entry;
            // The size before appending gives the number, so numbering runs on across settings
            // instead of starting again at each line.
            entry.number = int(sheet.entries.size()) + 1;
            entry.profileLine = line.number;
            entry.setting = words;
            entry.part = int(i) + 1;
            entry.parts = int(commands.size());
            entry.command = commands.at(i);
            entry.warning = interfaceResetWarning(entry.command);
            entry.symbol = encodeCode128(entry.command, SymbolPurpose::ReaderInitialisation);
            sheet.entries.append(entry);
        }
    }
    return sheet;
}
