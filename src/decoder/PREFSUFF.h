#pragma once

#include "PrefixSuffix.h"

#include <QDialog>

#include <array>
#include <memory>

class ScannerSession;
class QLabel;
class QLineEdit;

namespace Ui {
class PREFSUFF;
}

// The prefix and suffix window: six rows, each a box for a hexadecimal character code and a
// display of the character it names; the displays are the rows' values, sent in row order.
class PREFSUFF : public QDialog
{
    Q_OBJECT

public:
    PREFSUFF(ScannerSession &session, QWidget *parent = nullptr);
    ~PREFSUFF() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRow1CodeString();
    void updateDisplay(int row);
    void sendRows(const QByteArray &payload, const QString &question);
    PrefixSuffixRows rows() const;

    std::unique_ptr<Ui::PREFSUFF> ui;
    ScannerSession &m_session;
    std::array<QLineEdit *, PrefixSuffixRowCount> m_boxes;
    std::array<QLabel *, PrefixSuffixRowCount> m_displays;
};
