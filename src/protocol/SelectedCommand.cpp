/*
 * Prepares and checks the command text of a selected row before it is sent: blanks are trimmed,
 * whole-text notations become control characters, and two checks return a message for the user or
 * nothing. The functions keep no state between calls. expandCommandNotation expects text that
 * trimBlanks has already trimmed, since it matches whole texts.
 */
#include "SelectedCommand.h"

#include "CommandEffects.h"

#include <QHash>

QByteArray trimBlanks(const QByteArray &command)
{
    qsizetype begin = 0;
    qsizetype end = command.size();
    while (begin < end && command[begin] == ' ')
        ++begin;
    while (end > begin && command[end - 1] == ' ')
        --end;
    // For text of blanks alone begin meets end, so the result is empty.
    return command.mid(begin, end - begin);
}

std::optional<QString> interfaceResetWarning(const QByteArray &command)
{
    const std::optional<QString> interface = handedOverInterface(command);
    if (!interface)
        return std::nullopt;
    return QStringLiteral("This command reset to %1 Interface, so after that you will need to "
                          "change interface to V COM, disconnect and connect again, to continue "
                          "configuring by this utility !")
        .arg(*interface);
}

QByteArray expandCommandNotation(const QByteArray &trimmedCommand)
{
    static const QHash<QByteArray, QByteArray> notations{
        {QByteArrayLiteral("0217@[STX]"), QByteArrayLiteral("0217@\x02")},
        {QByteArrayLiteral("0212@\\r"), QByteArrayLiteral("0212@\r")},
        {QByteArrayLiteral("0213@\\r\\n"), QByteArrayLiteral("0213@\r\n")},
        {QByteArrayLiteral("0212@<TAB>"), QByteArrayLiteral("0212@\t")},
        {QByteArrayLiteral("0211@[ETX]"), QByteArrayLiteral("0211@\x03")},
    };
    return notations.value(trimmedCommand, trimmedCommand);
}

std::optional<QString> unsendableCommandNotice(const QByteArray &command)
{
    // indexOf counts from 0 and the message from 1: in "0\0" the NUL is at index 1 and is reported
    // as character 2.
    const qsizetype nul = command.indexOf('\0');
    if (nul < 0)
        return std::nullopt;
    return QStringLiteral("The selected command holds a NUL byte (00) at character %1, which a "
                          "decoder command cannot carry: nothing was sent. A catalogue saved as "
                          "UTF-16 has such bytes in every command; save it as 8-bit text.")
        .arg(nul + 1);
}
