#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The line under the table while Monitor or the re-search runs: the step it
// is at and a Cancel button; Esc in the window cancels too. Hidden between
// roads. It only shows and asks: the road itself does the cancelling.
class MonitorProgressLine final : public QWidget {
    Q_OBJECT
public:
    enum ControlId { IdStep = 1050, IdCancel = 1051 };
    enum class Step { Probing, ReadingIdentity, Pictures, StartingViewer, Searching };

    explicit MonitorProgressLine(QWidget* parent = nullptr);

    void showStep(Step step);
    void showPictures(int files, qint64 bytes);
    // The road is over: hidden again, Cancel ready for the next one.
    void finish();
    QString stepText() const;
    // Bytes in the program's language, not the system's: 96 bytes, 3.29 MiB.
    static QString dataSizeText(qint64 bytes);

signals:
    void cancelRequested();

private:
    void showText(const QString& text);
    void cancel();

    QLabel* m_step = nullptr;
    QPushButton* m_cancel = nullptr;
};
