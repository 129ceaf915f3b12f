/*
 * Declares the main window class, which holds the panel table with its list model, a status
 * poller, an input gate, a monitor road, an operator watch, the legend swatches and the command
 * buttons. Every pointer member starts as null. Other code reaches the model, table, poller, watch
 * and progress line through the read-only accessors, and commandRunning reports whether a road is
 * under way. The ControlId values give each control a fixed number, with the swatch and caption
 * ids in matching online, offline and monitoring triples.
 */
#pragma once

#include <OrvMonitorDLL.h>

#include <QDialog>
#include <QIcon>
#include <QString>

#include <list>

class DialogUnits;
class InputGate;
class MonitorProgressLine;
class MonitorRoad;
class OperatorWatch;
class PanelListModel;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTableView;
class StatusPoller;

// The main window: the panel table, its legend, and the dispatch of the Add,
// Edit, Delete and Monitor commands. While a command's road runs, input meant
// for the window is dropped.
class COrvMonitorDlg final : public QDialog {
    Q_OBJECT
public:
    // The ids run 1000 to 1004 and then 1015 to 1022; this enum leaves 1005 to 1014 unused.
    enum ControlId {
        IdTable = 1000,
        IdAdd = 1001,
        IdMonitor = 1002,
        IdDelete = 1003,
        IdHistory = 1004,
        IdSwatchOnline = 1015,
        IdSwatchOffline = 1016,
        IdSwatchMonitoring = 1017,
        IdCaptionOnline = 1018,
        IdCaptionOffline = 1019,
        IdCaptionMonitoring = 1020,
        IdSinceText = 1021,
        IdNotifications = 1022,
    };
    // Rows the table shows without scrolling.
    static constexpr int kVisibleRows = 10;

    explicit COrvMonitorDlg(const QString& programFolder, QWidget* parent = nullptr);
    ~COrvMonitorDlg() override;
    // QDialog cannot be copied anyway; deleting these says so here too, since a copy would share
    // the raw child pointers.
    COrvMonitorDlg(const COrvMonitorDlg&) = delete;
    COrvMonitorDlg& operator=(const COrvMonitorDlg&) = delete;

    // Returns a reference to the list, not a copy of it.
    const std::list<HMIInfo>& panels() const;
    PanelListModel* panelModel() const { return m_panels; }
    QTableView* table() const { return m_table; }
    StatusPoller* poller() const { return m_poller; }
    OperatorWatch* operatorWatch() const { return m_watch; }
    MonitorProgressLine* progressLine() const { return m_progressLine; }
    bool commandRunning() const;

public slots:
    // Qt's accept and reject both end in done, so this override sees every way the dialog is
    // closed through them.
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void initialise();
    void readVersionIntoCaption(bool programFolderWritable);
    void FillTable();
    void sizeRowsToShowTen();
    void onTableClicked(const QPoint& position);
    void onMonitor();
    void finishMonitor();
    void cancelMonitor();
    void onDelete();
    void onAdd();
    void onEdit(int row, int column);
    void setRowButtonsEnabled(bool enabled);
    void createWatchControls(const DialogUnits& units);
    void showSinceText();
    void showNotAnsweringCount(int count);
    void onHistoryWriteFailed(const QString& reason);
    void onHistory();
    bool showTipOfRow(const QPoint& position, const QPoint& globalPosition);
    int firstSelectedRow() const;
    void saveList();

    QString m_programFolder;
    // The caption without the count of panels that do not answer.
    QString m_caption;
    QIcon m_appIcon;
    QTableView* m_table = nullptr;
    PanelListModel* m_panels = nullptr;
    StatusPoller* m_poller = nullptr;
    InputGate* m_inputGate = nullptr;
    MonitorRoad* m_monitorRoad = nullptr;
    OperatorWatch* m_watch = nullptr;
    bool m_historyFailureShown = false;
    QFrame* m_swatchOnline = nullptr;
    QFrame* m_swatchOffline = nullptr;
    QFrame* m_swatchMonitoring = nullptr;
    MonitorProgressLine* m_progressLine = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_monitorButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_historyButton = nullptr;
    QLabel* m_sinceText = nullptr;
    QCheckBox* m_notifications = nullptr;
};
