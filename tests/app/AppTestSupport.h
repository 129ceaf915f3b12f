#pragma once

#include "TestSuites.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class QPushButton;

#include <SimulatedPanel.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class COrvMonitorDlg;
class QTableView;
class QWidget;

// Points the process's temporary directory (and that of the programs it starts)
// at a folder for the lifetime of the object.
class TemporaryDirectoryRedirect final {
public:
    explicit TemporaryDirectoryRedirect(const QString& folder);
    ~TemporaryDirectoryRedirect();
    TemporaryDirectoryRedirect(const TemporaryDirectoryRedirect&) = delete;
    TemporaryDirectoryRedirect& operator=(const TemporaryDirectoryRedirect&) = delete;

private:
    std::vector<std::pair<QString, QByteArray>> m_previous;
};

// A program folder of its own for each test: HMIInfo.xml, Version.INI and the
// built Telvane. The temporary directory points into it too.
class ProgramFolderFixture {
public:
    ProgramFolderFixture();
    ~ProgramFolderFixture();
    QString path() const { return m_folder.path(); }
    QString temporary() const { return m_folder.path() + "/tmp"; }
    // Takes Telvane out of the program folder, so that the viewer cannot start.
    void removeRemoteView() const;
    void writeList(const std::vector<std::pair<std::string, std::string>>& addressAndRemark) const;
    void writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;
    SimulatedPanel& startPanel(PanelConfig config);

private:
    QTemporaryDir m_folder;
    std::optional<TemporaryDirectoryRedirect> m_temporary;
    std::vector<std::unique_ptr<SimulatedPanel>> m_panels;
};

inline std::string panelAddress(int n) {
    return "10.77.0." + std::to_string(30 + n);
}

// Saves a picture of the widget as build/screenshots/<name>.png.
QString saveScreenshot(QWidget* widget, const QString& name);

// The text the table shows in a cell.
QString cellText(const COrvMonitorDlg& window, int row, int column);
void clickCell(QTableView* table, int row, int column);
void doubleClickCell(QTableView* table, int row, int column);
// Clicks a row's address cell, as the operator does before Monitor or Delete.
void pickRow(COrvMonitorDlg& window, int row);
// Shows the window and lets its first status pass end.
bool shownAfterFirstPass(COrvMonitorDlg& window);
// Starts one more status pass and lets it end.
bool passEnded(COrvMonitorDlg& window);
QPushButton* buttonOf(QWidget* dialog, int id);
// Input as the window system delivers it: queued, carried out when the
// window's thread next handles events.
void postClick(QWidget* widget, QPoint position);
void postDoubleClick(QWidget* widget, QPoint position);
void postKey(QWidget* widget, Qt::Key key);

// Records the longest pause of the event loop of the thread it lives on.
class StallWatch final : public QObject {
public:
    StallWatch();
    qint64 longestGapMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// For cleanup(): closes what a failed test left open; true when no top-level
// widget is left.
bool noWindowLeft();

// A second local network for the lifetime of the object: 10.88.0.1/24 on a
// veth of the private namespace, and 10.88.0.36 on lo for a panel there.
class SecondNetwork final {
public:
    SecondNetwork();
    ~SecondNetwork();
    SecondNetwork(const SecondNetwork&) = delete;
    SecondNetwork& operator=(const SecondNetwork&) = delete;
    bool ready() const { return m_ready; }

private:
    bool m_ready = false;
};

// Runs `ip` with the arguments (no shell); true when it succeeded.
bool runIp(const QStringList& arguments);
