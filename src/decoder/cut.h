#pragma once

#include "CutCommands.h"

#include <QDialog>

#include <memory>

class ScannerSession;
class QLineEdit;

namespace Ui {
class cut;
}

// The cut and truncate window: cuts digits from the front or the back of every code the scanner
// reads, or restores the complete code.
class cut : public QDialog
{
    Q_OBJECT

public:
    explicit cut(ScannerSession &session, QWidget *parent = nullptr);
    ~cut() override;

private:
    void cutDigits(CutEnd end, QLineEdit &field, const QString &question);

    std::unique_ptr<Ui::cut> ui;
    ScannerSession &m_session;
};
