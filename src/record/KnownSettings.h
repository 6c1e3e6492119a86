#pragma once

#include "Symbologies.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// What a scanner holds as far as this computer sent it: decoder commands are write-only, so this
// is folded from the sends made to it, never read from the scanner. Qt Core only.

// A send as the fold reads it: its commands in order (an empty place only paused) and how it
// ended.
struct FoldedSend
{
    enum class Outcome {
        Sent,    // every frame left the port
        Cut,     // the port went away during the send: the scanner may hold any part of it
        Refused, // nothing was written
    };
    QDateTime at;
    QList<std::optional<QByteArray>> commands;
    Outcome outcome = Outcome::Sent;
};

template <typename T>
struct KnownValue
{
    enum class State {
        NotSent, // this computer never sent it: the scanner holds what it held before
        Known,
        Unknown, // a send that would change it was cut
    };
    State state = State::NotSent;
    T value{};
    QDateTime at; // when it was sent (Known, Unknown)

    bool isKnown() const { return state == State::Known; }
};

struct KnownSettings
{
    static constexpr int DefaultMinimumLength = 1;

    KnownValue<QByteArray> prefix;
    KnownValue<QByteArray> suffix;
    KnownValue<int> cutFront; // digits cut from the front; 0 when whole codes are sent
    KnownValue<int> cutBack;
    std::array<KnownValue<int>, SymbologyCodeTable.size()> minimumLength;

    // A command the fold does not understand, at the last time it was sent.
    struct AlsoSent
    {
        QByteArray command;
        QDateTime at;
    };
    QList<AlsoSent> alsoSent;
    QDateTime lastSend; // invalid when nothing was sent

    bool operator==(const KnownSettings &) const = default;
};

template <typename T>
bool operator==(const KnownValue<T> &a, const KnownValue<T> &b)
{
    return a.state == b.state && a.value == b.value && a.at == b.at;
}
inline bool operator==(const KnownSettings::AlsoSent &a, const KnownSettings::AlsoSent &b)
{
    return a.command == b.command && a.at == b.at;
}

// The settings after the sends, oldest first.
KnownSettings foldSends(const QList<FoldedSend> &sends);

// The known settings for a person, one line each: "prefix: "Z-" (5A 2D), sent 2026-12-14 20:31 UTC".
QStringList describeKnownSettings(const KnownSettings &settings);

// The known settings as a profile that sets them again, ready for apply; what is not known is
// said in comments.
QByteArray profileFromKnownSettings(const KnownSettings &settings);
