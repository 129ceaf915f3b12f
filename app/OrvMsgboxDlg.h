#pragma once

#include <QDialog>

// Asks whether to search the network again for the panel's machine code.
// exec() gives 1 for OK or Enter, 2 for Cancel, Esc or the close box.
class OrvMsgboxDlg final : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IdOk = 1, IdCancel = 2, IdQuestion = 1021 };
    enum Result { ResultOk = 1, ResultCancel = 2 };

    explicit OrvMsgboxDlg(QWidget* parent = nullptr);

public slots:
    void accept() override { done(ResultOk); }
    void reject() override { done(ResultCancel); }
};
