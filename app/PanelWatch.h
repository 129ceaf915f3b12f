#pragma once

#include "PanelChange.h"
#include "PanelStatus.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// Watches the panels' states across poll passes: which results are changes
// (the first result of a panel is one), since when each panel is in its
// state, how many do not answer, and when to tell the operator: a panel that
// answered misses two passes in a row, or answers again after that was told.
// A panel is told about at most once per kNotifyGapSeconds; what was held back
// is told once the gap has passed, if it is still true.
class PanelWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMissedPassesToTell = 2;
    static constexpr qint64 kNotifyGapSeconds = 30;
    using Clock = std::function<QDateTime()>;

    struct Result {
        QString address;
        QString machineCode;
        QString remarks;
        PanelStatus status = PanelStatus::Offline;
    };

    explicit PanelWatch(Clock clock = &QDateTime::currentDateTime, QObject* parent = nullptr);

    // The results of one poll pass.
    void passFinished(const QList<Result>& results);
    // Where "now" comes from from here on (a test's clock skips the gap between notes).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // A panel taken off the list.
    void forget(const QString& address);

    bool reached(const QString& address) const { return m_panels.contains(address); }
    QStringList addresses() const { return m_panels.keys(); }
    PanelStatus status(const QString& address) const;
    QDateTime since(const QString& address) const;
    // "Online since 10:32:05, 2 h 3 min", or that no pass has reached the panel yet.
    QString sinceText(const QString& address) const;
    int notAnsweringCount() const;
    // The window's caption with the count of panels that do not answer, while any do not.
    static QString captionWith(const QString& caption, int notAnswering);

signals:
    void changed(const PanelChange& change);
    void stoppedAnswering(const QString& address, const QString& remarks);
    void answersAgain(const QString& address, const QString& remarks);
    void notAnsweringCountChanged(int count);

private:
    struct Panel {
        PanelStatus status = PanelStatus::Offline;
        QDateTime since;
        QString remarks;
        int missedPasses = 0;
        bool hasAnswered = false;
        bool toldDown = false;
        QDateTime lastTold;
    };
    void take(const Result& result, const QDateTime& now);
    void tellIfDue(const QString& address, Panel& panel, const QDateTime& now);

    Clock m_clock;
    QHash<QString, Panel> m_panels;
};

// "2 h 3 min", "5 min", "40 s", in the language of the language file.
QString durationText(qint64 seconds);
