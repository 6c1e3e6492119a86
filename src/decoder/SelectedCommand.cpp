/*
 * Prepares the text of a selected command for sending and recognises the texts that need special
 * handling. Trimming comes first, since the other functions compare the whole text byte for byte
 * and a blank left at either end would make them miss a match.
 */
#include "SelectedCommand.h"

#include <array>
#include <utility>

QByteArray trimBlanks(const QByteArray &command)
{
    // For " 000603 " begin stops at 1 and end at 7, which leaves the six digits. In a text of
    // blanks only, begin meets end and the result is empty.
    qsizetype begin = 0;
    qsizetype end = command.size();
    while (begin < end && command[begin] == ' ')
        ++begin;
    while (end > begin && command[end - 1] == ' ')
        --end;
    return command.mid(begin, end - begin);
}

std::optional<QString> interfaceResetWarning(const QByteArray &command)
{
    if (command == "000B0")
        return QStringLiteral("This command reset to DEFAULT and KW Interface, so after that you will "
                              "need to change interface to V COM, disconnect and connect again, to "
                              "continue configuring by this utility !");
    if (command == "000602")
        return QStringLiteral("This command reset to KW Interface, so after that you will need to "
                              "change interface to V COM, disconnect and connect again, to continue "
                              "configuring by this utility !");
    if (command == "000601")
        return QStringLiteral("This command reset to RS232 Interface, so after that you will need to "
                              "change interface to V COM, disconnect and connect again, to continue "
                              "configuring by this utility !");
    return std::nullopt;
}

bool isReopenCommand(const QByteArray &command)
{
    return command == "000603";
}

QByteArray expandCommandNotation(const QByteArray &trimmedCommand)
{
    static const std::array<std::pair<QByteArray, QByteArray>, 5> notations {{
        {QByteArrayLiteral("0217@[STX]"), QByteArrayLiteral("0217@\x02")},
        {QByteArrayLiteral("0212@\\r"), QByteArrayLiteral("0212@\r")},
        {QByteArrayLiteral("0213@\\r\\n"), QByteArrayLiteral("0213@\r\n")},
        {QByteArrayLiteral("0212@<TAB>"), QByteArrayLiteral("0212@\t")},
        {QByteArrayLiteral("0211@[ETX]"), QByteArrayLiteral("0211@\x03")},
    }};
    // Only a whole text matches: the seven characters of "0212@\r" as written become six bytes
    // ending in a carriage return, while "0212@[STX]" is in no pair and goes out as typed.
    for (const auto &[notation, bytes] : notations) {
        if (trimmedCommand == notation)
            return bytes;
    }
    return trimmedCommand;
}
