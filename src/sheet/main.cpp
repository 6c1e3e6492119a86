// varnox-sheet: a profile printed as a setup sheet of configuration symbols, written to a PDF, PNG
// or SVG file without a display.
#include "ExitStatus.h"
#include "ProfileFile.h"
#include "SetupSheet.h"
#include "SheetFiles.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

namespace {

constexpr int CannotCreate = 73; // sysexits' EX_CANTCREAT

const char *const Help = R"(Usage: varnox-sheet PROFILE -o FILE [--page a4|letter] [--title TEXT]

Writes the profile PROFILE (the varnoxctl profile format: one setting a line, checked whole) as a
setup sheet: every command of every line as a Code 128 reader-initialisation symbol, numbered in
the order a scanner must read them and captioned with its setting and profile line. A scanner of
any interface, a USB keyboard one too, takes the settings by reading the symbols from 1 to the
last; a reader-initialisation symbol configures a scanner and is never typed or sent as data.

The extension of FILE names the format: .pdf (every page in one file), .png (300 dots per inch)
or .svg; PNG and SVG hold one page each, so page 2 of sheet.png goes to sheet-2.png. The files
written are listed on standard output. No display is needed.

Options:
  -o, --output FILE  the file to write (required).
  --page SIZE        a4 or letter; by default Letter where the locale measures in US units,
                     A4 elsewhere.
  --title TEXT       the name at the top of the sheet; by default the profile's file name.
  -h, --help         show this help and exit.

Exit status: 0 written, 64 wrong usage, 65 a bad profile, 66 an unreadable profile, 73 a file
that cannot be written.
)";

// Hands the status back unchanged, so that main can report and leave in one return statement. The
// temporary stream flushes when it is destroyed at the end of its statement.
int fail(int status, const QString &message)
{
    QTextStream(stderr) << "varnox-sheet: " << message << '\n';
    return status;
}

// Always status 64, with the hint on a second line below the prefixed message.
int usage(const QString &message)
{
    return fail(ExitStatus::Usage, message + QStringLiteral("\nTry 'varnox-sheet --help' for the options."));
}

} // namespace

int main(int argc, char *argv[])
{
    // The sheet is drawn, never shown: no display is wanted or needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt chooses its platform plugin while this object is constructed, so the variable has to be
    // set before it; set later it would have no effect.
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("FILE"));
    const QCommandLineOption page(QStringLiteral("page"), QString(), QStringLiteral("SIZE"));
    const QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("TEXT"));
    parser.addOptions({help, output, page, title});
    // parse() only reports a bad command line, where process() would print and exit by itself with
    // a status of its own; this way the status stays 64.
    if (!parser.parse(app.arguments()))
        return usage(parser.errorText());
    // Looked at before the checks below, so that --help alone succeeds without a profile or an
    // output.
    if (parser.isSet(help)) {
        QTextStream(stdout) << Help;
        return ExitStatus::Ok;
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 1)
        return usage(arguments.isEmpty() ? QStringLiteral("name the profile")
                                         : QStringLiteral("one profile at a time"));
    if (!parser.isSet(output) || parser.value(output).isEmpty())
        return usage(QStringLiteral("name the file to write with -o FILE"));

    // The locale's size holds unless --page is given. That value is lowered for the comparison, so
    // A4 passes as a4, but the message quotes it as typed.
    QPageSize pageSize = localePageSize();
    if (parser.isSet(page)) {
        const QString size = parser.value(page).toLower();
        if (size == u"a4")
            pageSize = QPageSize(QPageSize::A4);
        else if (size == u"letter")
            pageSize = QPageSize(QPageSize::Letter);
        else
            return usage(QStringLiteral("--page is a4 or letter, not '%1'").arg(parser.value(page)));
    }

    const QString profilePath = arguments.first();
    const ProfileFile profile = readProfileFile(profilePath);
    if (!profile.isGood())
        return fail(profile.badProfile ? ExitStatus::BadProfile : ExitStatus::NoInput, profile.error);

    // An empty --title counts as set and gives an empty title, not the file name.
    const QString sheetTitle = parser.isSet(title) ? parser.value(title) : QFileInfo(profilePath).fileName();
    const SetupSheet sheet = setupSheetFromProfile(sheetTitle, profile.modified, profile.lines);
    // Checked before anything is written, so a sheet that fails here leaves no output file. The
    // two-argument arg() fills both places in one pass, so a %2 inside the path is left alone.
    if (const std::optional<QString> error = sheet.encodingError())
        return fail(ExitStatus::BadProfile, QStringLiteral("%1: %2").arg(profilePath, *error));

    const SheetFiles files = writeSheetFiles(sheet, pageSize, parser.value(output));
    // Listed before the errors are looked at: when a later file fails, the ones already written
    // are still named.
    QTextStream out(stdout);
    for (const QString &written : files.written)
        out << written << '\n';
    // This case carries its message in the same error field, so it is tested first; the other way
    // round it would end with 73 instead of 64.
    if (files.unknownFormat)
        return usage(files.error);
    if (!files.error.isEmpty())
        return fail(CannotCreate, files.error);
    return ExitStatus::Ok;
}
