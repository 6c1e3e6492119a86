// Links the Windows half of the platform calls into one program with MinGW-w64, so that it stays
// buildable on a machine without Windows. Run, it appends to a file, reads it back and says what
// it found; here it is only built.
#include "PlatformFiles.h"
#include "PlatformSignals.h"

#include <cstdio>
#include <string>

int main(int argc, char *argv[])
{
    const std::string path = argc > 1 ? argv[1] : "windows-half.txt";
    const std::string block = "123\r\n";
    const platform::Appended appended = platform::appendDurably(path, block.data(), block.size());
    if (appended.error != 0) {
        std::fprintf(stderr, "%s\n", platform::errorText(appended.error).c_str());
        return 1;
    }
    platform::FileReader reader;
    platform::FileKind opened = platform::FileKind::Missing;
    if (const int error = reader.open(path, opened)) {
        std::fprintf(stderr, "%s\n", platform::errorText(error).c_str());
        return 1;
    }
    char bytes[64];
    const platform::FileReader::Read read = reader.read(bytes, sizeof bytes);
    std::printf("%d %td %d %d\n", int(platform::kindOf(path).kind), read.count, int(reader.endsHere()),
                int(platform::isSystemFile(path)));
    if (platform::startCatchingTerminations() != -1) {
        std::printf("%d\n", platform::takeTermination());
        platform::stopCatchingTerminations();
    }
    platform::endProcessBy(0);
}
