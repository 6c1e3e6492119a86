#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// Why what stands under a file's name is no file to read or write, in the words every notice uses;
// nothing for a regular file.
std::optional<QString> whyNotARegularFile(mode_t mode);

// The system's own words for an errno value.
QString systemErrorText(int error);
