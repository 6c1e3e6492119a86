#pragma once

#include "PortClaim.h"

#include <QString>

#include <optional>

class QWidget;

// Why a port did not open and what to do about it, in plain words, as the windows tell it: the
// port list to choose from and Connect to press again.
QString portErrorText(const PortOpenFailure &failure);

// The "Com Port Error" notice over parent, with the reason in words; without one, the title alone.
void showPortError(QWidget *parent, const std::optional<PortOpenFailure> &failure);
