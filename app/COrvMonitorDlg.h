#pragma once

#include <OrvMonitorDLL.h>

#include <QDialog>
#include <QIcon>
#include <QString>

#include <list>

class QFrame;
class QLabel;
class QPushButton;
class QTableWidget;
class StatusPoller;

// The main window: the panel table, its legend and the Add, Delete and
// Monitor commands. Record n of m_panels is row n of the table.
class COrvMonitorDlg final : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdTable = 1000,
        IdAdd = 1001,
        IdMonitor = 1002,
        IdDelete = 1003,
        IdSwatchOnline = 1015,
        IdSwatchOffline = 1016,
        IdSwatchMonitoring = 1017,
        IdCaptionOnline = 1018,
        IdCaptionOffline = 1019,
        IdCaptionMonitoring = 1020,
    };

    explicit COrvMonitorDlg(const QString& programFolder, QWidget* parent = nullptr);
    ~COrvMonitorDlg() override;
    COrvMonitorDlg(const COrvMonitorDlg&) = delete;
    COrvMonitorDlg& operator=(const COrvMonitorDlg&) = delete;

    const std::list<HMIInfo>& panels() const { return m_panels; }
    QTableWidget* table() const { return m_table; }
    StatusPoller* poller() const { return m_poller; }
    QString listFilePath() const { return m_listFilePath; }

public slots:
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void initialise();
    void readVersionIntoCaption();
    void FillTable();
    void onTableClicked(const QPoint& position);
    void onMonitor();
    void onDelete();
    void onAdd();
    void onEdit(int row, int column);
    void addOnePanel();
    void addPickedPanels();
    void appendRow(const QString& remark, const QString& address);
    void setRowButtonsEnabled(bool enabled);
    int firstSelectedRow() const;
    HMIInfo* recordAt(int index);
    QString cellText(int row, int column) const;
    void saveList();
    // The Monitor road's two halves.
    void linkAndStartRemoteView(int row, const std::string& address, std::string (&out)[4]);
    void researchPanel(int row, const std::string& machineCode, std::string (&out)[4]);
    void finishMonitor();

    QString m_programFolder;
    QIcon m_appIcon;
    QString m_listFilePath;
    QTableWidget* m_table = nullptr;
    QString m_rowRemarks;
    QString m_rowIpAddr;
    QString m_rowMachineCode;
    QString m_rowMD5Value;
    std::list<ScanHmi> m_pickedPanels;
    int m_addAllPicked = 0;
    std::list<HMIInfo> m_panels;
    HMIInfo m_workRecord;
    StatusPoller* m_poller = nullptr;
    QFrame* m_swatchOnline = nullptr;
    QFrame* m_swatchOffline = nullptr;
    QFrame* m_swatchMonitoring = nullptr;
    int m_linkBusy = 0;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_monitorButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
};
