/*
 * Works out a scanner's settings by replaying the sends made to it, then words them for a person
 * or as a profile. foldSends passes the sends through one Fold, which reads a command as the start
 * of a sequence, its continuation or a setting complete in itself. A cut send is replayed on a
 * copy to learn which settings it would touch, and those become unknown. Commands that match
 * nothing are listed with their last time. describeKnownSettings and profileFromKnownSettings read
 * the folded result without changing it.
 */
#include "KnownSettings.h"

#include "PrefixSuffix.h"
#include "SettingCommands.h"

#include <algorithm>

namespace {

bool allDigits(const QByteArray &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The settings in one list, so that a cut send can mark what it touched.
enum SettingSlot { PrefixSlot, SuffixSlot, CutFrontSlot, CutBackSlot, FirstLengthSlot };
// The lengths take the slots from FirstLengthSlot on in the order of SymbologyCodeTable, so slot -
// FirstLengthSlot is an index into minimumLength: Code 39 has slot 4, index 0, and SlotCount is 4
// + 10 = 14.
constexpr int SlotCount = FirstLengthSlot + int(SymbologyCodeTable.size());

// Reads commands as the scanner does: a prefix, suffix or cut is a sequence of commands, each in
// a frame of its own, that ends at the first command not continuing it or at the next send.
class Fold
{
public:
    KnownSettings settings;

    void fold(const FoldedSend &send)
    {
        if (send.outcome == FoldedSend::Outcome::Refused)
            return;
        settings.lastSend = send.at;
        if (send.outcome == FoldedSend::Outcome::Sent) {
            apply(send, settings);
            return;
        }
        // Any part of a cut send may have arrived: what the whole of it would have set is unknown.
        KnownSettings trial = settings;
        // apply fills m_touched as it writes to the copy; the copy's values are then thrown away,
        // apart from its alsoSent list.
        apply(send, trial);
        settings.alsoSent = trial.alsoSent;
        // A cut send that holds a prefix makes the prefix unknown even if it was known before,
        // while a suffix it does not mention keeps its value and time.
        for (int slot = 0; slot < SlotCount; ++slot) {
            if (m_touched[size_t(slot)])
                markUnknown(slot, send.at);
        }
    }

private:
    enum class Sequence { None, Prefix, Suffix, CutFront, CutBack, Restore };

    void apply(const FoldedSend &send, KnownSettings &target)
    {
        m_touched.fill(false);
        m_sequence = Sequence::None;
        // An empty place is skipped without ending a sequence, so a pause between a prefix command
        // and its codes changes nothing.
        for (const std::optional<QByteArray> &command : send.commands) {
            if (command)
                applyCommand(*command, send.at, target);
        }
        m_sequence = Sequence::None;
    }

    // The type of value picks the fields: a QByteArray goes to the prefix or suffix, an int to a
    // cut or a length. This needs if constexpr, because assign would not compile with the other
    // type. An int must never come with PrefixSlot or SuffixSlot: the index would fall outside
    // minimumLength.
    void set(KnownSettings &target, int slot, auto value, const QDateTime &at)
    {
        m_touched[size_t(slot)] = true;
        auto assign = [&](auto &known) {
            known.state = std::remove_reference_t<decltype(known)>::State::Known;
            known.value = value;
            known.at = at;
        };
        if constexpr (std::is_same_v<decltype(value), QByteArray>) {
            assign(slot == PrefixSlot ? target.prefix : target.suffix);
        } else {
            if (slot == CutFrontSlot)
                assign(target.cutFront);
            else if (slot == CutBackSlot)
                assign(target.cutBack);
            else
                assign(target.minimumLength[size_t(slot - FirstLengthSlot)]);
        }
    }

    // Clearing the value as well keeps two settings lost in the same send equal under operator==,
    // whatever was known before.
    void markUnknown(int slot, const QDateTime &at)
    {
        const auto mark = [&](auto &known) {
            known.state = std::remove_reference_t<decltype(known)>::State::Unknown;
            known.value = {};
            known.at = at;
        };
        if (slot == PrefixSlot)
            mark(settings.prefix);
        else if (slot == SuffixSlot)
            mark(settings.suffix);
        else if (slot == CutFrontSlot)
            mark(settings.cutFront);
        else if (slot == CutBackSlot)
            mark(settings.cutBack);
        else
            mark(settings.minimumLength[size_t(slot - FirstLengthSlot)]);
    }

    // A repeated command moves to the end with its new time, so the list holds it once and runs in
    // order of last sending.
    void alsoSent(KnownSettings &target, const QByteArray &command, const QDateTime &at)
    {
        target.alsoSent.removeIf([&](const KnownSettings::AlsoSent &sent) { return sent.command == command; });
        target.alsoSent.append({command, at});
    }

    // The open sequence has the first claim on a command. One that does not continue it ends it
    // and is then read afresh, as a new start or a setting by itself.
    void applyCommand(const QByteArray &command, const QDateTime &at, KnownSettings &target)
    {
        // After a prefix command, "1090" and "1045" give the codes 90 and 45, the prefix "Z-".
        // With no sequence open the same text is an ordinary command and lands in alsoSent.
        const bool codeString = command.size() == 4 && command.startsWith('1') && allDigits(command);
        if (codeString && m_sequence != Sequence::None && m_sequence != Sequence::Restore) {
            continueSequence(command.mid(1).toInt(), at, target);
            return;
        }
        // 023300 counts only right after 023400; alone, or with another command between them, it
        // goes to alsoSent.
        if (command == "023300" && m_sequence == Sequence::Restore) {
            m_sequence = Sequence::None;
            set(target, CutFrontSlot, 0, at);
            set(target, CutBackSlot, 0, at);
            return;
        }
        m_sequence = Sequence::None;
        m_digits.clear();
        if (command == PrefixPayload || command == SuffixPayload) {
            const bool prefix = command == PrefixPayload;
            m_sequence = prefix ? Sequence::Prefix : Sequence::Suffix;
            // The command by itself already empties the affix; the codes that follow build it up
            // again.
            m_affix.clear();
            set(target, prefix ? PrefixSlot : SuffixSlot, QByteArray(), at);
        } else if (command == "02340" || command == "02341") {
            m_sequence = command == "02340" ? Sequence::CutFront : Sequence::CutBack;
        } else if (command == "023400") {
            m_sequence = Sequence::Restore;
        } else if (command == "000B0") {
            // The factory default: every setting back to the scanner's own.
            set(target, PrefixSlot, QByteArray(), at);
            set(target, SuffixSlot, QByteArray(), at);
            set(target, CutFrontSlot, 0, at);
            set(target, CutBackSlot, 0, at);
            for (int slot = FirstLengthSlot; slot < SlotCount; ++slot)
                set(target, slot, int(KnownSettings::DefaultMinimumLength), at);
            target.alsoSent.clear();
        } else if (const std::optional<int> slot = lengthSlot(command)) {
            set(target, *slot, command.mid(4).toInt(), at);
        } else {
            alsoSent(target, command, at);
        }
    }

    // The affix is set anew after each code, so it is right wherever the sequence ends; a cut is
    // set only once both its digits are there. A code out of range is passed over and leaves the
    // sequence open.
    void continueSequence(int code, const QDateTime &at, KnownSettings &target)
    {
        if (m_sequence == Sequence::Prefix || m_sequence == Sequence::Suffix) {
            if (code < 1 || code > 255)
                return;
            m_affix += char(code);
            set(target, m_sequence == Sequence::Prefix ? PrefixSlot : SuffixSlot, m_affix, at);
            return;
        }
        if (code < '0' || code > '9')
            return;
        m_digits += char(code);
        // The codes 49 and 50 are the characters 1 and 2 and give a cut of 12. The second digit
        // closes the sequence, so a third code string is an ordinary command.
        if (m_digits.size() < 2)
            return;
        set(target, m_sequence == Sequence::CutFront ? CutFrontSlot : CutBackSlot, m_digits.toInt(), at);
        m_sequence = Sequence::None;
        m_digits.clear();
    }

    // Finds the length a command sets: "003205" starts with 0032, so it gives the slot of Code 39,
    // and the caller reads 05 as 5. The size check keeps out longer commands that start alike.
    static std::optional<int> lengthSlot(const QByteArray &command)
    {
        if (command.size() != 6 || !allDigits(command.mid(4)))
            return std::nullopt;
        for (size_t i = 0; i < SymbologyCodeTable.size(); ++i) {
            if (command.startsWith(SymbologyCodeTable[i].code))
                return FirstLengthSlot + int(i);
        }
        return std::nullopt;
    }

    Sequence m_sequence = Sequence::None;
    QByteArray m_affix;
    QByteArray m_digits;
    // Slots written by the current apply; fold reads them after a cut send.
    std::array<bool, SlotCount> m_touched{};
};

QString when(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

QString hexCodes(const QByteArray &bytes)
{
    QStringList codes;
    for (const char byte : bytes)
        codes << QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    return codes.join(u' ');
}

QString readable(const QByteArray &bytes)
{
    return readableCommands({bytes});
}

template <typename T>
QString describe(const KnownValue<T> &known, auto valueText)
{
    switch (known.state) {
    case KnownValue<T>::State::NotSent:
        return QStringLiteral("not sent");
    case KnownValue<T>::State::Unknown:
        return QStringLiteral("unknown: the send of %1 was cut").arg(when(known.at));
    case KnownValue<T>::State::Known:
        break;
    }
    return QStringLiteral("%1, sent %2").arg(valueText(known.value), when(known.at));
}

QString affixText(const QByteArray &affix)
{
    return affix.isEmpty() ? QStringLiteral("none")
                           : QStringLiteral("\"%1\" (%2)").arg(readable(affix), hexCodes(affix));
}

// The names stand in the order of SymbologyCodeTable. The static_assert catches a missing name,
// but not two in the wrong order.
QString shortName(size_t symbology)
{
    static const char *const names[] = {"code39",       "code128",  "code93",     "codabar", "itf25",
                                        "industrial25", "matrix25", "standard25", "msi",     "plessey"};
    static_assert(std::size(names) == SymbologyCodeTable.size());
    return QLatin1String(names[symbology]);
}

} // namespace

KnownSettings foldSends(const QList<FoldedSend> &sends)
{
    Fold fold;
    for (const FoldedSend &send : sends)
        fold.fold(send);
    return fold.settings;
}

QStringList describeKnownSettings(const KnownSettings &settings)
{
    const auto count = [](int value) { return QString::number(value); };
    QStringList lines;
    lines << QStringLiteral("prefix: ") + describe(settings.prefix, affixText);
    lines << QStringLiteral("suffix: ") + describe(settings.suffix, affixText);
    lines << QStringLiteral("cut from the front: ") + describe(settings.cutFront, count);
    lines << QStringLiteral("cut from the back: ") + describe(settings.cutBack, count);
    bool someNotSent = false;
    for (size_t i = 0; i < SymbologyCodeTable.size(); ++i) {
        if (settings.minimumLength[i].state == KnownValue<int>::State::NotSent)
            someNotSent = true;
        else
            lines << QStringLiteral("minimum length %1: ").arg(QLatin1String(SymbologyCodeTable[i].name))
                         + describe(settings.minimumLength[i], count);
    }
    if (someNotSent)
        lines << QStringLiteral("minimum lengths of the other symbologies: not sent");
    for (const KnownSettings::AlsoSent &sent : settings.alsoSent)
        lines << QStringLiteral("also sent: %1, %2").arg(readable(sent.command), when(sent.at));
    return lines;
}

QByteArray profileFromKnownSettings(const KnownSettings &settings)
{
    QStringList lines{QStringLiteral("# The settings this computer sent to the scanner, not read from it.")};
    // Returns true for a setting that is not known and, as it does so, writes the comment line
    // that says why.
    const auto unknown = [&lines](const QString &what, const auto &known) {
        if (!known.isKnown())
            lines << QStringLiteral("# %1: %2").arg(what, known.state == std::remove_cvref_t<decltype(known)>::State::NotSent
                                                              ? QStringLiteral("not sent")
                                                              : QStringLiteral("unknown"));
        return !known.isKnown();
    };
    for (const auto &[name, affix] : {std::pair{QStringLiteral("prefix"), &settings.prefix},
                                      std::pair{QStringLiteral("suffix"), &settings.suffix}}) {
        if (unknown(name, *affix))
            continue;
        lines << name + u' ' + (affix->value.isEmpty() ? QStringLiteral("none") : hexCodes(affix->value));
    }
    // restore gives back whole codes at both ends; a cut follows it.
    const bool cutsKnown = !unknown(QStringLiteral("cut from the front"), settings.cutFront)
                           & !unknown(QStringLiteral("cut from the back"), settings.cutBack);
    // restore sets both ends, so it is written only when both cuts are known; otherwise it would
    // overwrite the one that is not. With front 0 and back 3 the profile gets restore, then cut
    // back 3. The & above, instead of &&, gives each unknown cut its comment line.
    if (cutsKnown && (settings.cutFront.value == 0 || settings.cutBack.value == 0))
        lines << QStringLiteral("restore");
    if (settings.cutFront.isKnown() && settings.cutFront.value > 0)
        lines << QStringLiteral("cut front %1").arg(settings.cutFront.value);
    if (settings.cutBack.isKnown() && settings.cutBack.value > 0)
        lines << QStringLiteral("cut back %1").arg(settings.cutBack.value);
    // A length of 5 for Code 39 becomes "min-length code39 5"; a length of 0 becomes "send
    // 003200", the command itself.
    for (size_t i = 0; i < SymbologyCodeTable.size(); ++i) {
        const KnownValue<int> &length = settings.minimumLength[i];
        if (unknown(QStringLiteral("minimum length %1").arg(shortName(i)), length))
            continue;
        // A typed command may have set a length min-length does not take.
        if (length.value >= 1 && length.value <= 99)
            lines << QStringLiteral("min-length %1 %2").arg(shortName(i)).arg(length.value);
        else
            lines << QStringLiteral("send %1%2").arg(QLatin1String(SymbologyCodeTable[i].code))
                         .arg(length.value, 2, 10, QLatin1Char('0'));
    }
    // These stay comments, so applying the profile does not repeat them.
    for (const KnownSettings::AlsoSent &sent : settings.alsoSent)
        lines << QStringLiteral("# also sent %1: %2").arg(when(sent.at), readable(sent.command));
    return lines.join(u'\n').toUtf8() + '\n';
}
