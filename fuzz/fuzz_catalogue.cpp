// The command catalogue reader on any file, and what sending a row does with its command text.
// Input: one byte for the number of items to read (0 for the program's limit), then the file.
#include "CommandCatalogue.h"
#include "CommandEffects.h"
#include "DecoderPacket.h"
#include "FuzzCheck.h"
#include "SelectedCommand.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int maxItems = data[0] == 0 ? MaxCatalogueItems : data[0];
    const QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QList<CatalogueRow> rows = readCommandCatalogue(file, maxItems);
    FUZZ_CHECK(rows.size() <= maxItems);
    // Every row but the last ends at a delimiter of its own.
    const qsizetype delimiters = file.count(',') + file.count('\r') + file.count('\n');
    FUZZ_CHECK(rows.size() <= delimiters + 1);
    // A file that holds nothing but a byte-order mark is empty.
    const bool empty = file.isEmpty() || file == QByteArrayView("\xEF\xBB\xBF");
    if (!empty && rows.size() < maxItems)
        FUZZ_CHECK(!rows.isEmpty());

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const CatalogueRow &row = rows[i];
        if (!row.isEntry) {
            FUZZ_CHECK(row.setting.isEmpty() && row.command.isEmpty());
            continue;
        }
        // An entry is split at its first ';' and comes whole out of the file.
        FUZZ_CHECK(!row.setting.contains(';'));
        if (i < 64)
            FUZZ_CHECK(file.contains(row.setting + ';' + row.command));

        const QByteArray trimmed = trimBlanks(row.command);
        FUZZ_CHECK(row.command.contains(trimmed));
        FUZZ_CHECK(!trimmed.startsWith(' ') && !trimmed.endsWith(' '));
        // The windows warn before exactly the commands that hand the port over.
        FUZZ_CHECK(interfaceResetWarning(row.command).has_value()
                   == (commandEffect(row.command) == CommandEffect::HandsOver));
        const QByteArray bytes = expandCommandNotation(trimmed);
        FUZZ_CHECK(bytes.size() <= trimmed.size());
        const std::optional<QByteArray> frame = BuildDecoderFrame(bytes);
        FUZZ_CHECK(frame.has_value() == (bytes.size() <= MaxDecoderCommandLength));
        if (frame) {
            FUZZ_CHECK(frame->mid(4, bytes.size()) == bytes);
            FUZZ_CHECK(DecoderChecksum(*frame) == 0);
        }
    }
    return 0;
}
