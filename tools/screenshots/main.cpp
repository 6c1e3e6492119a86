// Shows each window of the program, connected to a running virtual scanner, and saves a picture
// of each: varnox-screenshots DEVICE_FOLDER PORT_NAME OUTPUT_FOLDER.
// The virtual scanner must already serve PORT_NAME in DEVICE_FOLDER and scan a few codes once
// the port is opened.

#include "Decoder.h"
#include "LENA.h"
#include "PREFSUFF.h"
#include "RIC.h"
#include "RX.h"
#include "ascii.h"
#include "cut.h"
#include "direct.h"
#include "wmode.h"

#include "Waits.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

namespace {

// Shows the window, waits 300 ms so that it can be laid out and painted, then writes it as
// name.png. grab() renders the widget itself, so other windows on the screen do not get into the
// picture. A failed write returns early and leaves the window shown.
bool save(QWidget &window, const QString &folder, const QString &name)
{
    window.show();
    window.raise();
    WaitMilliseconds(300);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    window.hide();
    return true;
}

void type(QWidget &window, const char *field, const QString &text)
{
    // A field name the window lacks is passed over silently, and the picture then lacks the text.
    if (auto *edit = window.findChild<QLineEdit *>(QString::fromLatin1(field)))
        edit->setText(text);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VARNOX"));
    if (argc != 4) {
        std::fprintf(stderr, "usage: varnox-screenshots DEVICE_FOLDER PORT_NAME OUTPUT_FOLDER\n");
        return 2;
    }
    const QString devices = QString::fromLocal8Bit(argv[1]);
    const QString port = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(out);

    RIC ric(PortEnumerator(devices, {}));
    ric.show();
    ric.findChild<QComboBox *>(QStringLiteral("Combo1"))->setEditText(port);
    // connectPort() gives a true value on failure. The name set in the box above is what the
    // picture shows; the connection is made here directly, without pressing Connect.
    if (ric.session().connectPort(port)) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(port));
        return 1;
    }
    // save() hides the main window afterwards, but ric and its session live on until main()
    // returns, as the windows below use them.
    bool ok = save(ric, out, QStringLiteral("main-window"));

    // The scan data window in serial mode, with what the scanner sends meanwhile.
    QTemporaryDir dataFolder;
    {
        // Each window sits in a block of its own and is destroyed before the next is made, so only
        // one of them at a time uses the session.
        RX rx(ric.session(), RX::Mode::Serial, dataFolder.path(), &ric);
        rx.show();
        WaitMilliseconds(4000);
        // &= does not short-circuit: after a failed picture the remaining ones are still taken,
        // and the exit code at the end is 1.
        ok &= save(rx, out, QStringLiteral("scan-data"));
    }
    {
        Decoder decoder(ric.session(), &ric);
        ok &= save(decoder, out, QStringLiteral("decoder-settings"));
    }
    {
        LENA lena(ric.session(), &ric);
        // Sample text for the picture; no button is pressed here.
        type(lena, "Text1", QStringLiteral("5"));
        ok &= save(lena, out, QStringLiteral("min-length"));
    }
    {
        cut cutWindow(ric.session(), &ric);
        type(cutWindow, "Text1", QStringLiteral("2"));
        ok &= save(cutWindow, out, QStringLiteral("cut-truncate"));
    }
    {
        PREFSUFF prefix(ric.session(), &ric);
        type(prefix, "Text1", QStringLiteral("3e"));
        type(prefix, "Text2", QStringLiteral("41"));
        ok &= save(prefix, out, QStringLiteral("prefix-suffix"));
    }
    {
        direct directWindow(ric.session(), &ric);
        type(directWindow, "Text1", QStringLiteral("003205"));
        ok &= save(directWindow, out, QStringLiteral("direct-command"));
    }
    {
        ascii table(&ric);
        ok &= save(table, out, QStringLiteral("ascii-table"));
    }
    {
        wmode page(ric.session(), &ric);
        ok &= save(page, out, QStringLiteral("working-mode"));
    }
    ric.session().disconnectPort();
    return ok ? 0 : 1;
}
