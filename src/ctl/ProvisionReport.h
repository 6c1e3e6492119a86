#pragma once

#include "PortIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

// What provisioning did to one scanner, done or not: the record a script keeps
// ("varnoxctl provision --each P | tee provisioned.txt").
struct ProvisionReport
{
    QDateTime startedAt;   // local time
    PortIdentity identity; // its name is the port's
    QStringList sent;      // the settings that went out whole, in order
    qint64 elapsedMs = 0;
    QString failedSetting; // empty when done; otherwise the one that did not go out ("line 4: ...")
    QString reason;        // why it did not; empty when done

    bool isDone() const { return failedSetting.isEmpty() && reason.isEmpty(); }

    // One line without its line end:
    // "2026-12-14 14:03:22 ttyACM0 (0483:5740, serial 0042): prefix 5A 2D; min-length code39 6; 2.01 s; done"
    // or, where it was not set up, "...; 0.40 s; not done: line 4: min-length code39 6: why".
    QByteArray asText() const;
    // One JSON object on one line with the keys time, port, vid, pid, manufacturer, product,
    // serial (null where unknown), sent (an array), seconds, done, failed and reason (null when done).
    QByteArray asJson() const;
};
