#pragma once

#include "ThreadHandoff.h"

class InputGate;

#include <OrvMonitorDLL.h>

#include <QDialog>
#include <QString>

#include <atomic>
#include <list>
#include <set>
#include <string>
#include <thread>

class IpAddressEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

// The editor of one panel: address, remark, connection test, and a network
// search whose results can be picked or all added. The caller presets the
// members, runs it modally and reads the members back after OK.
class CHmiMsgDlg final : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IdOk = 1,
        IdCancel = 2,
        IdIpAddress = 1002,
        IdTest = 1003,
        IdRemarks = 1004,
        IdResults = 1005,
        IdIpLabel = 1006,
        IdRemarksLabel = 1007,
        IdRemarksHint = 1008,
        IdResultsLabel = 1009,
        IdSearch = 1010,
        IdAddAll = 1011,
        IdProgress = 1013,
        IdSettingsGroup = 1022,
        IdNetworks = 1023,
    };
    enum class SearchState { Idle, Searching, Found, Failed, NoNetwork };
    static constexpr int kRemarkLimit = 20;
    static constexpr int kPanelLimit = 10;

    explicit CHmiMsgDlg(QWidget* parent = nullptr);
    ~CHmiMsgDlg() override;
    CHmiMsgDlg(const CHmiMsgDlg&) = delete;
    CHmiMsgDlg& operator=(const CHmiMsgDlg&) = delete;

    std::list<ScanHmi> m_listScanHmi;
    QString m_strIP = QStringLiteral("192.168.1.1");
    QString m_strRemarks;
    QString m_strMachineCode;
    QString m_strMD5Value;
    int m_bAddAll = 0;
    int m_nHmiCount = 0;

    // The addresses already in the table: the panel limit counts only new ones.
    void setListedAddresses(const std::set<std::string>& listed) { m_listedAddresses = listed; }
    bool searchRunning() const { return m_searchRunning; }
    // OK's link or the connection test is under way.
    bool linkRunning() const;

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void onOpening();
    void onRemarkEdited(const QString& text);
    void onResultPicked();
    void onConnectionTest();
    void onSearch();
    void onAddAll();
    bool refusedByPanelLimit(int added);
    int newAddressCount(const std::list<std::string>& addresses) const;
    void finishAccept(bool linked, const std::string& machineCode, const std::string& md5Value);
    void readIpControl();
    void setSearchState(SearchState state);
    void setButtonsEnabled(bool enabled);
    void listNetworks();
    void growForNetworks();
    void searchWorker();
    void progressWorker();
    // Runs f on the dialog's thread while the calling worker waits.
    template <typename F> void onDialogThread(F f);

    IpAddressEdit* m_ipAddress = nullptr;
    QLineEdit* m_remarks = nullptr;
    QListWidget* m_results = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_resultsLabel = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_search = nullptr;
    QPushButton* m_addAll = nullptr;
    // Shown only when the machine has more than one network to search.
    QComboBox* m_networks = nullptr;
    int m_networkCount = 0;
    std::string m_searchedNetwork;
    QString m_resultsCaption;
    QString m_lastRemark;
    SearchState m_state = SearchState::Idle;
    bool m_opened = false;
    std::atomic<bool> m_searchRunning{false};
    QString m_presetIP;
    std::set<std::string> m_listedAddresses;
    InputGate* m_inputGate = nullptr;
    ThreadHandoff m_handoff;
    std::thread m_searchWorker;
    std::thread m_progressWorker;
};
