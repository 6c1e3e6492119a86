#pragma once

#include "PlatformFiles.h"

#include <QString>

#include <optional>
#include <string>

// Why what stands under a file's name is no file to read or write, in the words every notice uses;
// nothing for a regular file.
std::optional<QString> whyNotARegularFile(platform::FileKind kind);

// The system's own words for one of its error numbers.
QString systemErrorText(int error);

// A file name as the platform's half of the file calls takes it.
std::string platformPath(const QString &path);
