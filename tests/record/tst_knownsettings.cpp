// The fold of known settings: sequences of sends, made with the same setting commands varnoxctl
// and the windows send, and what the scanner holds after them as far as they tell.

#include "KnownSettings.h"
#include "SettingCommands.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

namespace {

// Fixed base for the made-up times: a send's index in its list is added to it in seconds, so
// times() can name exact moments.
const QDateTime Start = QDateTime(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC);

// A send written as a setting command line; "!" before it marks a send that was cut, "x" one
// that was refused.
FoldedSend sendOf(QString line, int index)
{
    FoldedSend send;
    send.at = Start.addSecs(index);
    // The mark has to go before the line is split, or "!prefix" would reach the parser as the
    // command's first word. One mark is read per line; without one the outcome stays as FoldedSend
    // sets it.
    if (line.startsWith(u'!')) {
        send.outcome = FoldedSend::Outcome::Cut;
        line.remove(0, 1);
    } else if (line.startsWith(u'x')) {
        send.outcome = FoldedSend::Outcome::Refused;
        line.remove(0, 1);
    }
    // Split at single spaces, so "prefix 5A 2D" becomes three words and a doubled space would give
    // an empty word.
    const SettingOrRefusal setting = settingFromWords(line.split(u' '));
    // A line the parser refuses is a mistake in the test table, so the run ends here with the
    // parser's reason. This also guards the dereference below.
    if (!setting.setting)
        qFatal("bad test line %s: %s", qPrintable(line), qPrintable(setting.refusal));
    send.commands = setting.setting->commands;
    return send;
}

// The state is looked at first and the value is turned into text just for Known. The text argument
// is a callable, so the same code serves byte strings and numbers. There is no default case, which
// lets a compiler point out a state added later.
template <typename T>
QString shown(const KnownValue<T> &known, auto text)
{
    switch (known.state) {
    case KnownValue<T>::State::NotSent:
        return QStringLiteral("-");
    case KnownValue<T>::State::Unknown:
        return QStringLiteral("?");
    case KnownValue<T>::State::Known:
        break;
    }
    return text(known.value);
}

// "prefix=Z- suffix=- front=2 back=- code39=6 also=0001A": minimum lengths only where sent.
QString summary(const KnownSettings &settings)
{
    // A known empty value is written as two quotes to tell it from "-", not sent. Percent-encoding
    // turns CR into %0D, a space into %20 and a question mark into %3F, so a value can neither
    // split the summary nor pass for the "?" of an unknown one.
    const auto bytes = [](const QByteArray &value) {
        return value.isEmpty() ? QStringLiteral("\"\"") : QString::fromLatin1(value.toPercentEncoding("-"));
    };
    const auto number = [](int value) { return QString::number(value); };
    QStringList parts{QStringLiteral("prefix=") + shown(settings.prefix, bytes),
                      QStringLiteral("suffix=") + shown(settings.suffix, bytes),
                      QStringLiteral("front=") + shown(settings.cutFront, number),
                      QStringLiteral("back=") + shown(settings.cutBack, number)};
    // minimumLength runs parallel to SymbologyCodeTable, so the same index serves both, and
    // lengths come out in table order, not in the order sent. An unknown length is still listed,
    // as in 0032=?.
    for (size_t i = 0; i < SymbologyCodeTable.size(); ++i) {
        if (settings.minimumLength[i].state != KnownValue<int>::State::NotSent)
            parts << QStringLiteral("%1=%2").arg(QLatin1String(SymbologyCodeTable[i].code),
                                                 shown(settings.minimumLength[i], number));
    }
    QStringList also;
    for (const KnownSettings::AlsoSent &sent : settings.alsoSent)
        also << QString::fromLatin1(sent.command);
    // Has to stay the last part: profileRoundTrip() cuts the text from " also=" to its end.
    if (!also.isEmpty())
        parts << QStringLiteral("also=") + also.join(u',');
    return parts.join(u' ');
}

// Takes lines through the parser and the fold in one go; the position of a line is also its time,
// so list order and time order agree.
KnownSettings folded(const QStringList &lines)
{
    QList<FoldedSend> sends;
    for (qsizetype i = 0; i < lines.size(); ++i)
        sends << sendOf(lines.at(i), int(i));
    return foldSends(sends);
}

// The summary after a factory default: empty prefix and suffix, no cuts and a minimum length of 1
// for the ten codes listed. The codes must follow the order of SymbologyCodeTable, because the
// summary is compared as one string.
const QString AllDefaults = QStringLiteral("prefix=\"\" suffix=\"\" front=0 back=0 0032=1 0082=1 0067=1 "
                                           "0087=1 0097=1 0107=1 0148=1 0189=1 0118=1 0119=1");

} // namespace

class KnownSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void fold_data()
    {
        QTest::addColumn<QStringList>("sends");
        QTest::addColumn<QString>("known");
        const auto row = [](const char *name, QStringList sends, QString known) {
            QTest::newRow(name) << sends << known;
        };
        row("nothing sent", {}, QStringLiteral("prefix=- suffix=- front=- back=-"));
        // 5A and 2D are the hex codes of "Z" and "-".
        row("prefix", {"prefix 5A 2D"}, QStringLiteral("prefix=Z- suffix=- front=- back=-"));
        row("a later prefix replaces it", {"prefix 5A 2D", "prefix 41"},
            QStringLiteral("prefix=A suffix=- front=- back=-"));
        row("suffix beside prefix", {"prefix 5A 2D", "suffix 0D"},
            QStringLiteral("prefix=Z- suffix=%0D front=- back=-"));
        // Sending "none" is knowledge too: the prefix is known to be empty, not back to "not
        // sent".
        row("prefix none", {"prefix 41", "prefix none"}, QStringLiteral("prefix=\"\" suffix=- front=- back=-"));
        row("cut from the front", {"cut front 2"}, QStringLiteral("prefix=- suffix=- front=2 back=-"));
        row("both ends, then restore", {"cut front 2", "cut back 13", "restore"},
            QStringLiteral("prefix=- suffix=- front=0 back=0"));
        row("minimum length", {"min-length code39 6", "min-length msi 12"},
            QStringLiteral("prefix=- suffix=- front=- back=- 0032=6 0118=12"));
        // 0001A went out before the factory default and is missing from the expected text, so the
        // default also empties the list of other commands sent.
        row("factory default", {"prefix 41", "cut front 2", "send 0001A", "send --yes 000B0"}, AllDefaults);
        row("settings after the factory default", {"send --yes 000B0", "prefix 41"},
            QString(AllDefaults).replace(QStringLiteral("prefix=\"\""), QStringLiteral("prefix=A")));
        // The cut send may or may not have replaced 41 by 42 43, so neither value can be claimed.
        // The suffix was not part of it and stays known.
        row("a cut send leaves what it touched unknown", {"prefix 41", "suffix 0D", "!prefix 42 43"},
            QStringLiteral("prefix=? suffix=%0D front=- back=-"));
        row("a cut restore: both ends unknown", {"cut front 2", "!restore"},
            QStringLiteral("prefix=- suffix=- front=? back=?"));
        row("a cut length: that symbology only", {"min-length code39 6", "!min-length code39 8", "min-length code93 3"},
            QStringLiteral("prefix=- suffix=- front=- back=- 0032=? 0067=3"));
        row("known again once sent whole", {"!prefix 41", "prefix 42"}, QStringLiteral("prefix=B suffix=- front=- back=-"));
        // The pattern replaces whatever follows an equals sign up to the next space, so each
        // default, the quoted empty ones included, becomes "?".
        row("a cut factory default: everything unknown", {"prefix 41", "!send --yes 000B0"},
            QString(AllDefaults).replace(QRegularExpression(QStringLiteral("=[^ ]+")), QStringLiteral("=?")));
        row("a refused send changes nothing", {"prefix 41", "xprefix 42"}, QStringLiteral("prefix=A suffix=- front=- back=-"));
        // The second 0001A moves the command to the end instead of listing it twice.
        row("unknown commands: also sent, latest last", {"send 0001A", "send 0002B", "send 0001A"},
            QStringLiteral("prefix=- suffix=- front=- back=- also=0002B,0001A"));
        row("a code string outside a sequence is not a setting", {"send 1065"},
            QStringLiteral("prefix=- suffix=- front=- back=- also=1065"));
        // 02340 1049 opens a sequence that its send does not finish. The front cut stays 12, and
        // the 1050 of the next send does not complete it but counts as a command of its own.
        row("a cut sequence ends with its send", {"cut front 12", "send 02340 1049", "send 1050"},
            QStringLiteral("prefix=- suffix=- front=12 back=- also=1050"));
        // In 1090 and 1045 the digits after 10 are decimal character codes: 90 is "Z", 45 is "-".
        // 0032 and 06 sent as two commands set no length, unlike the joined 003208 in the row
        // below.
        row("typed commands fold as the windows' own", {"send 02240 1090 1045", "send 0032 06"},
            QStringLiteral("prefix=Z- suffix=- front=- back=- also=0032,06"));
        // 1048 and 1051 are the digits "0" and "3", hence back=3. The length command behind the
        // finished sequence is still taken from the same send.
        row("one send of several settings", {"send 02341 1048 1051 003208"},
            QStringLiteral("prefix=- suffix=- front=- back=3 0032=8"));
        row("the restart command is also sent", {"prefix 41", "send 000603"},
            QStringLiteral("prefix=A suffix=- front=- back=- also=000603"));
    }

    void fold()
    {
        QFETCH(QStringList, sends);
        QFETCH(QString, known);
        // Comparing the whole summary also catches a send that changes a setting it should leave
        // alone.
        QCOMPARE(summary(folded(sends)), known);
    }

    // Each setting keeps the time of the send that set it; the record's last send is the latest.
    void times()
    {
        // The four sends lie at seconds 0 to 3, the third cut and the fourth refused.
        const KnownSettings settings = folded({"prefix 41", "suffix 0D", "!cut back 2", "xprefix 42"});
        QCOMPARE(settings.prefix.at, Start);
        QCOMPARE(settings.suffix.at, Start.addSecs(1));
        // A value made unknown carries the time of the cut send that made it so.
        QCOMPARE(settings.cutBack.at, Start.addSecs(2));
        // Second 2, not 3: the refused send does not count as the last one, and the prefix above
        // keeps its first time for the same reason.
        QCOMPARE(settings.lastSend, Start.addSecs(2));
    }

    // The profile written from known settings sets the same again when applied to a scanner of
    // unknown state; what is not known stays out of it.
    void profileRoundTrip_data()
    {
        QTest::addColumn<QStringList>("sends");
        QTest::newRow("prefix, cut, lengths") << QStringList{"prefix 5A 2D", "cut front 2", "min-length code39 6"};
        QTest::newRow("after a factory default") << QStringList{"send --yes 000B0", "suffix 0D 0A", "cut back 4"};
        QTest::newRow("no prefix, restore") << QStringList{"prefix 41", "prefix none", "cut front 3", "restore"};
        // Covers both things a profile has to leave out: the suffix is unknown, and 0001A is not
        // one of the known settings.
        QTest::newRow("unknown and also sent") << QStringList{"prefix 41", "!suffix 42", "send 0001A"};
    }

    void profileRoundTrip()
    {
        QFETCH(QStringList, sends);
        const KnownSettings settings = folded(sends);
        QStringList lines;
        // Comments and blank lines are dropped because sendOf() would end the run on them. What
        // remains must be lines the setting parser accepts.
        for (const QByteArray &line : profileFromKnownSettings(settings).split('\n')) {
            if (!line.isEmpty() && !line.startsWith('#'))
                lines << QString::fromUtf8(line);
        }
        const KnownSettings again = folded(lines);
        // Compared as known or not: what was not known is not sent again.
        QString expected = summary(settings).replace(u'?', u'-');
        // For the last row, "prefix=A suffix=? front=- back=- also=0001A" becomes "prefix=A
        // suffix=- front=- back=-".
        expected.remove(QRegularExpression(QStringLiteral(" also=.*")));
        QCOMPARE(summary(again), expected);
    }
};

QTEST_GUILESS_MAIN(KnownSettingsTest)
#include "tst_knownsettings.moc"
