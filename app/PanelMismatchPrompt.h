#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// Asked when the panel at a row's address answers with another machine code
// than the row stores: nothing is stored, fetched or started before the
// operator picks one of three answers. exec() gives the answer.
class PanelMismatchPrompt final : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IdCancel = 2, IdText = 1031, IdSearchStored = 1032, IdMonitorAnswering = 1033 };
    enum Answer { Cancel = 0, SearchForStoredPanel = 1, MonitorAnsweringPanel = 2 };

    explicit PanelMismatchPrompt(QWidget* parent = nullptr);

    void setPanels(const QString& address, const QString& storedMachineCode, const QString& answeringMachineCode);
    Answer answer() const { return m_answer; }

public slots:
    void reject() override;

private:
    void answerWith(Answer answer);

    QLabel* m_text = nullptr;
    Answer m_answer = Cancel;
};
