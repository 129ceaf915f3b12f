/*
 * Builds a fixed-size prompt in dialog units and turns every way of closing it into an Answer.
 * Each button calls answerWith, which stores the answer and ends exec() with it. Escape and
 * closing the window go through reject, which records Cancel. setPanels fills the message with the
 * address and both machine codes.
 */
#include "PanelMismatchPrompt.h"

#include "DialogUnits.h"
#include "PlainText.h"

#include <LanguageAPI.h>

#include <QLabel>
#include <QPushButton>

PanelMismatchPrompt::PanelMismatchPrompt(QWidget* parent) : QDialog(parent) {
    setFont(dialogFont(8));
    const DialogUnits units(font());
    setFixedSize(units.size(304, 96));

    m_text = new QLabel(this);
    m_text->setObjectName(QString::number(IdText));
    m_text->setGeometry(units.rect(14, 10, 276, 40));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);

    // Each entry ties a button's control id, its place and the answer it gives.
    const struct {
        int id;
        QRect rect;
        Answer answer;
    } buttons[] = {
        {IdSearchStored, units.rect(14, 56, 276, 14), SearchForStoredPanel},
        {IdMonitorAnswering, units.rect(14, 74, 222, 14), MonitorAnsweringPanel},
        {IdCancel, units.rect(240, 74, 50, 14), Cancel},
    };
    for (const auto& button : buttons) {
        auto* push = new QPushButton(this);
        push->setObjectName(QString::number(button.id));
        push->setGeometry(button.rect);
        connect(push, &QPushButton::clicked, this, [this, answer = button.answer] { answerWith(answer); });
    }
    // Enter must not take the unknown panel by accident: the safe road is the default.
    auto* search = findChild<QPushButton*>(QString::number(IdSearchStored));
    search->setDefault(true);
    LA_ApplyToDialog(this, 134, QStringLiteral("OrvMonitor"));
    search->setFocus();
}

void PanelMismatchPrompt::setPanels(const QString& address, const QString& storedMachineCode,
                                    const QString& answeringMachineCode) {
    // The answering code fills the second placeholder and the stored code the third, the reverse
    // of the parameter order.
    m_text->setText(LA_GetString(QStringLiteral("STR_290053"))
                        .arg(plainText(address), plainText(answeringMachineCode), plainText(storedMachineCode)));
}

void PanelMismatchPrompt::reject() {
    // Set before QDialog::reject, so answer() reads Cancel however the dialog was dismissed.
    m_answer = Cancel;
    QDialog::reject();
}

void PanelMismatchPrompt::answerWith(Answer answer) {
    m_answer = answer;
    // exec() returns the enum value. Cancel is 0, the same as QDialog::Rejected.
    done(answer);
}
