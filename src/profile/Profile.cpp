/*
 * Turns a profile's text into settings, or refuses all of it at the first bad line. For each line
 * parseProfile checks and decodes the bytes, has profileWords split them and settingFromWords
 * interpret the words. A setting that hands over must be the last one.
 */
#include "Profile.h"

#include <QStringDecoder>

namespace {

// The words of one line, the comment dropped; nothing when a quote is left open.
std::optional<QStringList> profileWords(const QString &line)
{
    QStringList words;
    QString word;
    // Kept apart from word, so that "" counts as an empty word instead of none.
    bool inWord = false;
    bool quoted = false;
    for (const QChar c : line) {
        if (quoted) {
            if (c == u'"')
                quoted = false;
            else
                word += c;
        } else if (c == u'"') {
            // A quote may open inside a word and joins it: ab"c d" is the one word abc d.
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t' || c == u'\r') {
            // A carriage return counts as a blank, so lines ending in CR LF read like the others.
            if (inWord)
                words << std::exchange(word, QString());
            inWord = false;
        } else if (c == u'#' && !inWord) {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

} // namespace

ProfileOrRefusal parseProfile(const QByteArray &text)
{
    ProfileOrRefusal profile;
    // Drops the lines gathered so far, so a refused profile never carries half its settings.
    const auto refuse = [&profile](int number, const QString &reason) {
        profile.lines.clear();
        profile.badLine = number;
        profile.refusal = reason;
        return profile;
    };
    const QList<QByteArray> lines = text.split('\n');
    // 0 while no line has handed over, which works because lines count from 1.
    int handedOverAt = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        // Refused before it reaches a message, where it would end the text early.
        if (lines.at(i).contains('\0'))
            return refuse(number, QStringLiteral("a NUL byte (00): a profile is text"));
        // Stateless, so a sequence cut off at the line's end is an error.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = utf8(lines.at(i));
        if (utf8.hasError())
            return refuse(number, QStringLiteral("not UTF-8 text"));
        const std::optional<QStringList> words = profileWords(line);
        if (!words)
            return refuse(number, QStringLiteral("a quote is not closed"));
        if (words->isEmpty())
            continue;
        // Checked after the empty test, so comments and blank lines may still follow the handover.
        if (handedOverAt)
            return refuse(number, QStringLiteral("nothing can be sent after line %1: it takes the "
                                                 "scanner off the serial line")
                                      .arg(handedOverAt));
        const SettingOrRefusal setting = settingFromWords(*words);
        if (!setting.setting)
            return refuse(number, setting.refusal);
        if (setting.setting->handsOver)
            handedOverAt = number;
        profile.lines.append({number, *setting.setting});
    }
    return profile;
}
