#pragma once

#include <QString>

#include <optional>

class QCommandLineParser;

// One varnoxctl command: its name and help, its options on a QCommandLineParser, its words read
// into arguments of its own, and its run. The list in CommandList.h is every command there is.
class Command
{
public:
    // What the program's help and the command's own help say of it.
    struct Words
    {
        const char *name;
        const char *summary;     // a few words for the program's list of commands
        const char *syntax;      // the arguments, as the usage line shows them
        const char *description; // what --help says first
        bool takesPort;          // --port NAME, required
        const char *options = ""; // the options besides --port, as the program's help lists them
    };

    explicit Command(const Words &words) : m_words(words) {}
    virtual ~Command() = default;

    QString name() const { return QString::fromLatin1(m_words.name); }
    // The command's line in the program's help.
    QString listing() const;
    // "varnoxctl help NAME": the usage line, the description and the options.
    QString help() const;

    // --help, --port where the command takes it, then the command's own options.
    void setUpParser(QCommandLineParser &parser) const;
    static bool helpAsked(const QCommandLineParser &parser);
    // Reads the parsed words into the command's arguments; the usage error when they make none.
    std::optional<QString> parse(const QCommandLineParser &parser);

    // Runs to the end on the event loop; the result is the exit status.
    virtual int run() const = 0;

protected:
    virtual void addOptions(QCommandLineParser &parser) const;
    virtual std::optional<QString> readArguments(const QCommandLineParser &parser) = 0;

    // The refusal of any argument, for a command that takes none.
    static std::optional<QString> noArguments(const QCommandLineParser &parser);
    const QString &port() const { return m_port; }

private:
    Words m_words;
    QString m_port;
};
