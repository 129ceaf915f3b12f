#pragma once

#include <OrvMonitorDLL.h>

#include <QDialog>
#include <QString>

#include <string>
#include <variant>
#include <vector>

class InputGate;
class IpAddressEdit;
class PanelListModel;
class PanelSearch;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

// The editor of one panel: address, remark, connection test, and a network
// search whose results can be picked or all added. Preset with setPanel (and
// setTable for Add), run modally, and read chosen() after it is accepted.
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
    static constexpr int kRemarkLimit = 20;

    explicit CHmiMsgDlg(QWidget* parent = nullptr);
    ~CHmiMsgDlg() override;
    CHmiMsgDlg(const CHmiMsgDlg&) = delete;
    CHmiMsgDlg& operator=(const CHmiMsgDlg&) = delete;

    // The panel shown on opening; without it, 192.168.1.1 and no remark.
    void setPanel(const HMIInfo& panel);
    // The table that panels are added to: OK and Add all keep to its panel limit.
    void setTable(const PanelListModel* table);
    // After OK, the panel; after Add all, the panels the search found.
    std::variant<HMIInfo, std::vector<ScanHmi>> chosen() const;

    bool searchRunning() const { return m_busy == Busy::Searching; }
    // OK's link or the connection test is under way.
    bool linkRunning() const { return m_busy == Busy::Linking; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Busy { Idle, Searching, Linking };
    enum class SearchState { Idle, Searching, Found, Failed, NoNetwork };

    void createControls();
    void onOpening();
    void onRemarkEdited(const QString& text);
    void onResultPicked();
    void onConnectionTest();
    void onSearch();
    void onAddAll();
    void showFound(const std::vector<ScanHmi>& panels);
    void searchFinished();
    bool refusedByPanelLimit(const std::vector<std::string>& addresses);
    void finishAccept(const std::string& address, bool linked, const PanelIdentity& identity);
    std::string typedAddress() const;
    void setBusy(Busy busy);
    void setSearchState(SearchState state);
    void listNetworks();
    void growForNetworks();

    IpAddressEdit* m_ipAddress = nullptr;
    QLineEdit* m_remarks = nullptr;
    QListWidget* m_results = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_resultsLabel = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_addAll = nullptr;
    // Shown only when the machine has more than one network to search.
    QComboBox* m_networks = nullptr;
    PanelSearch* m_search = nullptr;
    InputGate* m_inputGate = nullptr;
    const PanelListModel* m_table = nullptr;
    int m_networkCount = 0;
    QString m_resultsCaption;
    QString m_lastRemark;
    bool m_opened = false;
    Busy m_busy = Busy::Idle;
    HMIInfo m_preset{"192.168.1.1", "", "", ""};
    std::vector<ScanHmi> m_found;
    HMIInfo m_chosenPanel;
    bool m_addAllChosen = false;
};
