/*
 * Turns typed text into Latin-1 command bytes or a refusal to show the user, and words the notice
 * for a command over the length limit.
 */
#include "TypedCommand.h"

#include "DecoderPacket.h"
#include "SelectedCommand.h"

TypedCommand commandFromTypedText(const QString &typed)
{
    if (typed.isEmpty())
        return {{}, QStringLiteral("Set a correct value for Min Length")};

    // Going by whole code points names a character beyond U+FFFF as one, not as two surrogates.
    // After this check toLatin1 below loses nothing.
    for (const char32_t code : typed.toUcs4()) {
        if (code > 0xFF) {
            return {{},
                    QStringLiteral("The character \"%1\" (U+%2) cannot be sent: a command holds "
                                   "only characters with the codes 0 to 255.")
                        .arg(QString::fromUcs4(&code, 1),
                             QString::number(uint(code), 16).toUpper().rightJustified(4, u'0'))};
        }
    }
    return {trimBlanks(typed.toLatin1()), {}};
}

QString tooLongCommandMessage(qsizetype length)
{
    return QStringLiteral("The command is %1 characters long; a command can hold at most %2 "
                          "characters.")
        .arg(length)
        .arg(MaxDecoderCommandLength);
}
