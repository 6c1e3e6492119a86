/*
 * Looks a command text up in a small fixed table to tell whether sending it reopens the port or
 * gives up the serial line.
 */
#include "CommandEffects.h"

#include "SelectedCommand.h"

#include <array>

namespace {

struct SpecialCommand
{
    QByteArrayView text;
    CommandEffect effect;
    const char *interface; // the one a hand-over switches to
};

constexpr std::array<SpecialCommand, 4> SpecialCommands{{
    {"000603", CommandEffect::Reopens, nullptr},
    {"000B0", CommandEffect::HandsOver, "DEFAULT and KW"},
    {"000602", CommandEffect::HandsOver, "KW"},
    {"000601", CommandEffect::HandsOver, "RS232"},
}};

// The result points into the constant table, so it stays valid; null means an ordinary command.
// Only the comparison uses the trimmed text.
const SpecialCommand *special(const QByteArray &command)
{
    const QByteArray sent = trimBlanks(command);
    for (const SpecialCommand &candidate : SpecialCommands) {
        if (sent == candidate.text)
            return &candidate;
    }
    return nullptr;
}

} // namespace

CommandEffect commandEffect(const QByteArray &command)
{
    const SpecialCommand *found = special(command);
    return found ? found->effect : CommandEffect::Ordinary;
}

std::optional<QString> handedOverInterface(const QByteArray &command)
{
    const SpecialCommand *found = special(command);
    // A command that reopens the port is in the table too, but with no interface.
    if (!found || !found->interface)
        return std::nullopt;
    return QString::fromLatin1(found->interface);
}
