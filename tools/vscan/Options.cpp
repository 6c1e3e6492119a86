/*
 * Turns the command line into a ParsedCommandLine, which holds either filled options or a text to
 * print with run set to false. Parsing stops at the first problem, and each problem goes through
 * one helper that gives exit code 2. Scan files and pictures are read here as well, so a file that
 * cannot be read is reported like a mistyped option. The help text is written by hand and is
 * separate from the option definitions given to the parser.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <QFile>

#include <utility>

namespace {

// Builds a fresh result instead of changing the one being filled, so options gathered before the
// error are dropped. The message is put in after "vscan: " and should therefore be a phrase
// without its own line end.
ParsedCommandLine badUsage(const QString &message)
{
    ParsedCommandLine parsed;
    parsed.run = false;
    parsed.exitCode = 2;
    parsed.error = QStringLiteral("vscan: %1\nTry 'vscan --help' for the options.\n").arg(message);
    return parsed;
}

// One code per line; blank lines and lines starting with # are skipped.
bool readScanFile(const QString &path, QByteArrayList *scans, QString *error)
{
    // Codes are appended to the list, so several files add up. When the file cannot be opened,
    // scans stays as it was and only then is error written.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the scan file %1: %2").arg(path, file.errorString());
        return false;
    }
    // A file holding "A1\r\n\n# note\nB2\n" adds A1 and B2: the blank line and the empty piece
    // after the last line feed are dropped.
    for (const QByteArray &raw : file.readAll().split('\n')) {
        // Trimming comes before the tests, so the carriage return of a Windows line end goes away
        // and an indented # line is skipped too. Blanks around a code are lost, and a code that
        // starts with # can only be given with --scan.
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            *scans << line;
    }
    return true;
}

} // namespace

// The defaults and option names in this text are typed in, not taken from Options or the parser,
// so a change to either has to be repeated here.
QString helpText()
{
    // The raw literal ends at the first closing parenthesis followed directly by a double quote,
    // so that pair must not occur in the text. Backslashes stay as written, which is why the
    // printf example shows \n instead of breaking the line.
    return QStringLiteral(R"(Usage: vscan [options]

A virtual barcode scanner on a virtual serial port, for trying the program without a scanner and
for testing it. vscan creates a pseudo-terminal in raw mode and links it as a serial port
(/dev/ttyVSCAN0 unless --link says otherwise), so the program lists it as ttyVSCAN0 and connects to
it. The link is removed when vscan ends, also on Ctrl-C or SIGTERM. Creating a link in /dev needs
root; without the right to create its link vscan says so and exits with status 1.

What the program sends is decoded and checked, byte by byte:
  - the 16-byte preamble 02 01 02 D0 07 08 AA 0A 0A 00 00 00 00 00 03 5B that starts every send;
  - each command frame 02 02 <L+1> 82 <command text> <00 padding up to 16 bytes when L <= 10> 03
    <check byte> (all bytes of a frame sum to a multiple of 256), and the pause of at least 200 ms
    before each frame and before the preamble of the next send, also when the program closed the
    port and opened it again in between. Packets may arrive split or joined.
Each decoded command is shown on one line: the time, the gap since the packet before it, the
command text with control characters by name (0212@<TAB>), its bytes in hex, and what it did to the
modelled settings. Anything malformed gets a line starting with FAULT that names the failed check
(header, length byte, command code 82, padding, end byte 03, check byte, incomplete packet, stray
bytes, a gap too short) and shows the offending bytes in hex; decoding goes on after it.
Gaps are measured on a monotonic clock to a tenth of a millisecond, from the last byte of one
packet to the first of the next, as vscan reads them. Its reading jitter is up to 50 ms: the
kernel passes the bytes on and vscan stamps them when it gets round to them, so on a busy machine
a packet stamped late makes the gap after it look shorter. A gap is a FAULT only when it is shorter
than 200 ms by more than that (below 150 ms); a gap from 150 to 200 ms gets a line
"note gap 199.6 ms, within reading jitter" instead.

The decoder settings the program can change are modelled:
  02240 / 02241 then code strings 1xxx   prefix / suffix (xxx: decimal character code)
  02340 / 02341 then two commands 10xx   cut digits from the front / back (10 + the decimal
                                         character code of a digit, tens first: 1049 1050 = 12)
  023400 then 023300                     restore: codes are sent whole again
  <code text><two digits>                minimum length of a symbology: Code 39 0032,
                                         Code128 0082, Code 93 0067, Codabar 0087, ITF-25 0097,
                                         Industrial-25 0107, Matrix-25 0148, Standard-25 0189,
                                         MSI_plessey 0118, Plessey 0119 (003205: Code 39, 5)
and the interface commands act as on a real scanner: after 000B0 (which also resets the settings
to their defaults), 000602 or 000601 the scanner leaves serial mode: the port goes away (link
removed, pseudo-terminal closed) and vscan ends. After 000603 the port goes away and comes back
under the same name one second later (--return-after changes that). Other commands are decoded
and shown, not modelled.
Defaults: no prefix or suffix, nothing cut, minimum length 1 for every symbology.

Scanning: each code is a line, optionally tagged with its symbology: "code39:12345". Tags:
code39, code128, code93, codabar, itf25, industrial25, matrix25, standard25, msi, plessey (the
names of the program's length window work too, e.g. "ITF-25:1234"). An untagged code is a Code 39
code. A code shorter than its symbology's minimum length is held back (not sent); otherwise the
digits to cut are removed from its front and back, the prefix and suffix are added, and the result
is sent followed by carriage return and line feed, as a scanner in serial mode does. Codes are
sent only while a program holds the port open; until then they wait. Codes come from standard
input (one per line) unless --scan, --scan-file, --read-image or --demo is given.

Options:
  --link PATH        where to link the port (default /dev/ttyVSCAN0). The program lists the
                     links in /dev whose name starts with tty.
  --scan CODE        scan CODE; may be given several times.
  --scan-file FILE   scan each line of FILE (blank lines and lines starting with # are skipped).
  --every MS         milliseconds between two scans, and from the moment a program opens the port
                     to the first scan (default 1000; with --demo 3000).
  --return-after MS  after 000603 the port comes back this many milliseconds after it went away
                     (default 1000), like a USB scanner that takes its time to re-enumerate.
  --unplug-after MS  pull the cable MS milliseconds after a program first opens the port: the
                     port goes away under the program (link removed, pseudo-terminal closed)
                     as when a USB scanner is unplugged. Once per run; SIGUSR1 pulls it at any
                     moment.
  --replug-after MS  a pulled cable goes back in MS milliseconds later: the port comes back, a new
                     pseudo-terminal behind the link. Without it the cable stays out until
                     SIGUSR2 plugs it back in.
  --replug-link PATH the port comes back under PATH instead, as a scanner the system names
                     afresh (ttyACM0 going, ttyACM1 coming), and stays there. vscan's port is a
                     pseudo-terminal, which the system knows by its name only: to a program the
                     port under PATH is another device.
  --read-image FILE  read every symbol of the picture FILE (PNG; a PDF page through pdftoppm),
                     top to bottom, as a scanner reading a setup sheet: a reader-initialisation
                     (programming) symbol is configuration, applied to the modelled settings and
                     shown as a command is (a FAULT for one vscan does not know); any other
                     symbol is data, scanned as a code of its symbology. May be given several
                     times; the pictures are read at the start, in order.
  --keyboard         the keyboard interface: no port is made, and each scanned code is shown as
                     the keys the scanner would type. 000B0 and 000602 keep it there; 000601
                     and 000603 take the scanner off it and vscan ends.
  --demo             scan a few sample codes of several symbologies over and over while a
                     program holds the port.
  --state            print the modelled settings at the start, after every change and at the end.
  -h, --help         show this help and exit.

Signals: SIGUSR1 pulls the cable, SIGUSR2 plugs it back in (--replug-link applies); the settings
the program sent are kept, as a scanner keeps them, and codes still to scan wait until a program
opens the port again.

Exit status: 0 when stopped (Ctrl-C, SIGTERM, SIGHUP) or after the scanner left serial
mode or the keyboard interface; 1 when the port cannot be created; 2 for a bad option or a
picture that cannot be read.

Example: sudo vscan --demo      (then connect the program to ttyVSCAN0)
         sudo vscan --demo --unplug-after 10000 --replug-after 3000
         printf 'code128:ABC123\nitf25:1234\n' | sudo vscan --every 500 --state
         varnox-sheet shop.profile -o sheet.png && vscan --keyboard --read-image sheet.png --state
)");
}

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Lets a long option be written with one dash: -demo is read as --demo and not as the short
    // options d, e, m and o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions are left empty here and below because the help comes from helpText() and
    // not from the parser. A value name such as PATH is still needed, as it is what makes the
    // parser expect a value.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption link(QStringLiteral("link"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption scan(QStringLiteral("scan"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption scanFile(QStringLiteral("scan-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption every(QStringLiteral("every"), QString(), QStringLiteral("MS"));
    const QCommandLineOption returnAfter(QStringLiteral("return-after"), QString(), QStringLiteral("MS"));
    const QCommandLineOption unplugAfter(QStringLiteral("unplug-after"), QString(), QStringLiteral("MS"));
    const QCommandLineOption replugAfter(QStringLiteral("replug-after"), QString(), QStringLiteral("MS"));
    const QCommandLineOption replugLink(QStringLiteral("replug-link"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption readImage(QStringLiteral("read-image"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption keyboard(QStringLiteral("keyboard"), QString());
    const QCommandLineOption demo(QStringLiteral("demo"), QString());
    const QCommandLineOption state(QStringLiteral("state"), QString());
    parser.addOptions({help, link, scan, scanFile, every, returnAfter, unplugAfter, replugAfter,
                       replugLink, readImage, keyboard, demo, state});

    // parse() reports errors through its result, where process() would print and exit by itself.
    // It skips the first element, so arguments must begin with the program name. An unknown option
    // or a missing value fails here, even when --help is given too.
    if (!parser.parse(arguments))
        return badUsage(parser.errorText());
    // Tested before the positional arguments and before any file is read, so "vscan --help extra"
    // still shows the help.
    if (parser.isSet(help)) {
        ParsedCommandLine parsed;
        parsed.run = false;
        parsed.output = helpText();
        return parsed;
    }
    // A code typed without --scan ends up here. Only the first stray argument is named.
    if (!parser.positionalArguments().isEmpty())
        return badUsage(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    ParsedCommandLine parsed;
    Options &options = parsed.options;
    // The parser accepts "--link=" as an option with an empty value, hence the test for an empty
    // path. When the option is repeated, value() gives the last one.
    if (parser.isSet(link)) {
        options.linkPath = parser.value(link);
        if (options.linkPath.isEmpty())
            return badUsage(QStringLiteral("--link needs a path"));
    }
    if (parser.isSet(replugLink)) {
        options.replugLinkPath = parser.value(replugLink);
        if (options.replugLinkPath.isEmpty())
            return badUsage(QStringLiteral("--replug-link needs a path"));
    }
    // The codes are queued before those of the scan files, wherever the options stand:
    // "--scan-file f --scan A" puts A first, then the lines of f.
    for (const QString &code : parser.values(scan)) {
        if (code.isEmpty())
            return badUsage(QStringLiteral("--scan needs a code"));
        options.scans << code.toUtf8();
    }
    for (const QString &path : parser.values(scanFile)) {
        QString error;
        if (!readScanFile(path, &options.scans, &error))
            return badUsage(error);
    }
    // Pictures are decoded now, in the order given, and one that cannot be read ends the parsing.
    // A readable picture without symbols is no error and adds nothing.
    for (const QString &path : parser.values(readImage)) {
        const vscan::ImageSymbolsOrError read = vscan::readSymbolFile(path);
        if (!read.error.isEmpty())
            return badUsage(read.error);
        options.imageSymbols += read.symbols;
    }
    options.keyboard = parser.isSet(keyboard);
    options.demo = parser.isSet(demo);
    options.printState = parser.isSet(state);
    // Goes by which options were given, not by what they delivered: a scan file with nothing but #
    // lines leaves scans empty, and standard input is still not read.
    options.readStandardInput = !options.demo && !parser.isSet(scan) && !parser.isSet(scanFile)
                                && !parser.isSet(readImage);
    // Must come before the loop below, so that an explicit --every replaces the demo interval:
    // "--demo --every 500" ends with 500.
    if (options.demo)
        options.everyMs = Options::DefaultDemoEveryMs;
    // Pairs each option with the field it fills, so the four share one check. The element type is
    // deduced from the list, so the four fields must have the same type. A further option in
    // milliseconds needs only another pair here, besides its definition and its help text.
    for (const auto &[option, target] : {std::pair{&every, &options.everyMs},
                                         std::pair{&returnAfter, &options.returnAfterMs},
                                         std::pair{&unplugAfter, &options.unplugAfterMs},
                                         std::pair{&replugAfter, &options.replugAfterMs}}) {
        // An option that was not given leaves its field alone, which keeps the default, or the
        // demo interval set above.
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        // toInt also clears ok when the number does not fit an int, so 3000000000 is refused just
        // as "1.5" or "abc" is. Zero passes the test below, while -1 does not.
        const int ms = parser.value(*option).toInt(&ok);
        if (!ok || ms < 0)
            return badUsage(QStringLiteral("--%1 needs a number of milliseconds (0 or more), not '%2'")
                                .arg(option->names().first(), parser.value(*option)));
        *target = ms;
    }
    return parsed;
}
