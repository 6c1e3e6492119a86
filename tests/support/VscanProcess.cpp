/*
 * Runs vscan as a child process and judges it by its printed text. output() moves what has arrived
 * into m_output, which only grows, and the other queries search that text. mark() remembers its
 * length, so waitFor() and scansReported() look only at what came later, while lastState() and
 * faults() search everything.
 */
#include "VscanProcess.h"

#include <QTest>

VscanProcess::VscanProcess(const QString &linkPath, const QStringList &options)
{
    m_process.setProgram(program());
    m_process.setArguments(QStringList{QStringLiteral("--link"), linkPath} + options);
}

VscanProcess::~VscanProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Asks vscan to end by itself first and kills it only after 3 seconds.
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

QString VscanProcess::program()
{
    return QStringLiteral(VSCAN_PATH);
}

bool VscanProcess::start()
{
    m_process.start();
    return m_process.waitForStarted(5000) && waitFor(QStringLiteral("ready: connect the program"));
}

void VscanProcess::scan(const QByteArray &code)
{
    m_process.write(code + '\n');
}

bool VscanProcess::waitFor(const QString &text, int timeoutMs)
{
    const auto printed = [&] { return output().indexOf(text, m_mark) >= 0; };
    // Ends early when vscan has ended; what it printed before still counts.
    const bool printedOrEnded = QTest::qWaitFor(
        [&] { return printed() || m_process.state() == QProcess::NotRunning; }, timeoutMs);
    // Looks once more, because the wait also succeeds when vscan has ended without printing the
    // text.
    return printedOrEnded && printed();
}

void VscanProcess::mark()
{
    m_mark = output().size();
}

QString VscanProcess::output()
{
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_output;
}

QString VscanProcess::errors()
{
    return QString::fromUtf8(m_process.readAllStandardError());
}

QString VscanProcess::lastState(const QString &setting)
{
    const QString key = QLatin1String("state ") + setting;
    const QStringList lines = output().split(QLatin1Char('\n'));
    // Goes from the last line back, so the first hit is the latest state.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype at = line->indexOf(key);
        // For "cut:" the key "state cut:" has 10 characters, so the text is taken from 10 - 4 = 6
        // places after the hit, where the setting begins.
        if (at >= 0)
            return line->mid(at + key.size() - setting.size());
    }
    return QString();
}

QStringList VscanProcess::faults()
{
    return output().split(QLatin1Char('\n')).filter(QStringLiteral("FAULT"));
}

int VscanProcess::scansReported()
{
    const QStringList lines = output().mid(m_mark).split(QLatin1Char('\n'));
    return int(lines.filter(QStringLiteral("\" sent \"")).size()
               + lines.filter(QStringLiteral("\" held back: ")).size());
}
