#include "CHmiMsgDlg.h"

#include "DialogUnits.h"
#include "IdentityCheck.h"
#include "InputGate.h"
#include "IpAddressEdit.h"
#include "MessageBox.h"
#include "OffThread.h"
#include "TextConversion.h"
#include "ThreadHandoff.h"

#include <LanguageAPI.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <cstdio>

namespace {
constexpr int kSweepSteps = 100;
constexpr std::chrono::milliseconds kSweepStep{50};
// Pixels between the group box's frame line and the first row it frames.
constexpr int kGroupTitleGap = 6;
} // namespace

CHmiMsgDlg::CHmiMsgDlg(QWidget* parent) : QDialog(parent) {
    createControls();
    m_inputGate = new InputGate(this);
}

CHmiMsgDlg::~CHmiMsgDlg() {
    // Both workers have made their last access by the time a close is allowed.
    if (m_searchWorker.joinable())
        m_searchWorker.join();
    if (m_progressWorker.joinable())
        m_progressWorker.join();
}

void CHmiMsgDlg::createControls() {
    setFont(dialogFont(8));
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("HMI信息编辑"));
    setFixedSize(units.size(350, 205));

    auto button = [this](int id, const char* caption, QRect rect) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::number(id));
        b->setGeometry(rect);
        return b;
    };
    auto label = [this](int id, const char* caption, QRect rect) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(QString::number(id));
        l->setGeometry(rect);
        return l;
    };
    auto* group = new QGroupBox(QStringLiteral("设置"), this);
    group->setObjectName(QString::number(IdSettingsGroup));
    // Qt draws the frame below the title, not through it: the box starts a
    // title's height higher, so its frame line runs above the IP row.
    QRect groupRect = units.rect(5, 10, 337, 58);
    groupRect.setTop(std::max(0, units.rect(79, 17, 121, 16).top() - group->fontMetrics().height() - kGroupTitleGap));
    group->setGeometry(groupRect);
    m_ok = button(IdOk, "确定", units.rect(204, 183, 67, 16));
    m_ok->setDefault(true);
    m_cancel = button(IdCancel, "取消", units.rect(275, 183, 67, 16));
    label(IdIpLabel, "IP", units.rect(21, 22, 54, 11));
    label(IdRemarksLabel, "备注", units.rect(19, 47, 54, 13));
    m_ipAddress = new IpAddressEdit(this);
    m_ipAddress->setObjectName(QString::number(IdIpAddress));
    m_ipAddress->setGeometry(units.rect(79, 17, 121, 16));
    m_test = button(IdTest, "连接测试", units.rect(203, 17, 92, 16));
    m_remarks = new QLineEdit(this);
    m_remarks->setObjectName(QString::number(IdRemarks));
    m_remarks->setGeometry(units.rect(78, 47, 121, 15));
    m_results = new QListWidget(this);
    m_results->setObjectName(QString::number(IdResults));
    m_results->setGeometry(units.rect(5, 88, 337, 72));
    m_results->setSortingEnabled(true);
    label(IdRemarksHint, "(1~20个字符)", units.rect(203, 49, 123, 11));
    m_resultsLabel = label(IdResultsLabel, "HMI列表", units.rect(5, 74, 175, 11));
    m_search = button(IdSearch, "搜索", units.rect(62, 183, 67, 16));
    m_addAll = button(IdAddAll, "全部添加", units.rect(133, 183, 67, 16));
    m_addAll->setEnabled(false);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(IdProgress));
    m_progress->setGeometry(units.rect(5, 164, 337, 15));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_networks = new QComboBox(this);
    m_networks->setObjectName(QString::number(IdNetworks));
    m_networks->hide();
    group->lower();

    QWidget* order[] = {m_ok, m_cancel, m_ipAddress, m_test, m_remarks, m_results, m_search, m_addAll};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(m_ok, &QPushButton::clicked, this, &CHmiMsgDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CHmiMsgDlg::reject);
    connect(m_test, &QPushButton::clicked, this, &CHmiMsgDlg::onConnectionTest);
    connect(m_search, &QPushButton::clicked, this, &CHmiMsgDlg::onSearch);
    connect(m_addAll, &QPushButton::clicked, this, &CHmiMsgDlg::onAddAll);
    connect(m_remarks, &QLineEdit::textEdited, this, &CHmiMsgDlg::onRemarkEdited);
    connect(m_results, &QListWidget::itemSelectionChanged, this, &CHmiMsgDlg::onResultPicked);
}

void CHmiMsgDlg::showEvent(QShowEvent* event) {
    if (!m_opened) {
        m_opened = true;
        onOpening();
    }
    QDialog::showEvent(event);
}

void CHmiMsgDlg::onOpening() {
    m_remarks->setText(m_strRemarks);
    m_lastRemark = m_strRemarks;
    m_presetIP = m_strIP;
    LA_ApplyToDialog(this, 131, QStringLiteral("OrvMonitor"));
    m_resultsCaption = m_resultsLabel->text();
    // inet_addr rules: anything that is not an address reads as all ones.
    m_ipAddress->setAddress(ntohl(::inet_addr(WideToAnsi(m_strIP).c_str())));
    listNetworks();
    m_ok->setFocus();
}

void CHmiMsgDlg::listNetworks() {
    // Reads the interfaces of this machine only: nothing that waits on the network.
    std::list<LocalNetwork> networks;
    LocalNetworks(networks);
    m_networkCount = static_cast<int>(networks.size());
    if (m_networkCount < 2)
        return;
    for (const LocalNetwork& network : networks)
        m_networks->addItem(AnsiToWide(network.Name) + QStringLiteral(" — ") + AnsiToWide(network.Network),
                            QString::fromStdString(network.Network));
    m_networks->setCurrentIndex(0);
    growForNetworks();
    m_networks->show();
}

void CHmiMsgDlg::growForNetworks() {
    // The drop-down goes left of Search; the dialog widens only by what the
    // room there lacks, and the bottom row and the full-width controls follow.
    const int margin = m_results->geometry().left();
    const int gap = m_addAll->geometry().left() - m_search->geometry().right();
    const int needed = m_networks->sizeHint().width() + gap;
    const int grow = std::max(0, needed - (m_search->geometry().left() - margin));
    setFixedWidth(width() + grow);
    for (QWidget* moved : {static_cast<QWidget*>(m_search), static_cast<QWidget*>(m_addAll),
                           static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_cancel)})
        moved->move(moved->x() + grow, moved->y());
    for (QWidget* widened : {static_cast<QWidget*>(m_results), static_cast<QWidget*>(m_progress),
                             findChild<QWidget*>(QString::number(IdSettingsGroup))})
        widened->resize(widened->width() + grow, widened->height());
    const QRect search = m_search->geometry();
    m_networks->setGeometry(margin, search.top(), search.left() - gap - margin, search.height());
}

void CHmiMsgDlg::onRemarkEdited(const QString& text) {
    // Like an edit box's text limit: no growth past 20 characters, while a
    // longer remark handed in stays whole until edited.
    if (text.size() > kRemarkLimit && text.size() > m_lastRemark.size()) {
        const int cursor = m_remarks->cursorPosition() - static_cast<int>(text.size() - m_lastRemark.size());
        m_remarks->setText(m_lastRemark);
        m_remarks->setCursorPosition(qMax(0, cursor));
        return;
    }
    m_lastRemark = text;
}

void CHmiMsgDlg::onResultPicked() {
    QListWidgetItem* item = m_results->currentItem();
    if (!item || !item->isSelected())
        return;
    const std::string line = WideToAnsi(item->text().left(511));
    int f[4] = {0, 0, 0, 0};
    if (line.find('(') != std::string::npos)
        std::sscanf(line.substr(0, 63).c_str(), "%d.%d.%d.%d", &f[0], &f[1], &f[2], &f[3]);
    m_ipAddress->setFields({f[0] & 0xff, f[1] & 0xff, f[2] & 0xff, f[3] & 0xff});
}

void CHmiMsgDlg::readIpControl() {
    m_strIP = m_ipAddress->text();
}

bool CHmiMsgDlg::linkRunning() const {
    return m_inputGate->isClosed();
}

void CHmiMsgDlg::onConnectionTest() {
    if (linkRunning())
        return;
    readIpControl();
    m_inputGate->close();
    awaitOffThread(
        this,
        [address = WideToAnsi(m_strIP)] {
            std::string tested = address;
            return LinkEtherTest2(&tested);
        },
        [this](int result) {
            m_inputGate->open();
            MessageBox::information(this, result != 0 ? QStringLiteral("STR_290014") : QStringLiteral("STR_290008"));
        });
}

int CHmiMsgDlg::newAddressCount(const std::list<std::string>& addresses) const {
    std::set<std::string> added;
    for (const std::string& address : addresses) {
        if (m_listedAddresses.count(address) == 0)
            added.insert(address);
    }
    return static_cast<int>(added.size());
}

bool CHmiMsgDlg::refusedByPanelLimit(int added) {
    // Only panels that would be added count: new, distinct addresses.
    if (added == 0 || m_nHmiCount + added <= kPanelLimit)
        return false;
    MessageBox::information(this, QStringLiteral("STR_290005"));
    return true;
}

void CHmiMsgDlg::accept() {
    if (m_searchRunning || linkRunning())
        return;
    readIpControl();
    const std::string address = WideToAnsi(m_strIP);
    if (refusedByPanelLimit(newAddressCount({address})))
        return;
    m_inputGate->close();
    awaitOffThread(
        this,
        [address]() {
            std::string linkedAddress = address;
            std::array<std::string, 4> out;
            const bool linked = LinkEther(&linkedAddress, out[0], out[1], out[2], out[3]) != 0;
            return std::make_pair(linked, out);
        },
        [this](const std::pair<bool, std::array<std::string, 4>>& link) {
            m_inputGate->open();
            finishAccept(link.first, link.second[0], link.second[1]);
        });
}

void CHmiMsgDlg::finishAccept(bool linked, const std::string& machineCode, const std::string& md5Value) {
    const bool safe = isSafeWord(machineCode) && (md5Value.empty() || isPlainName(md5Value));
    if (linked && !safe)
        MessageBox::information(this, QStringLiteral("STR_290017"));
    if (linked && safe) {
        m_strMachineCode = AnsiToWide(machineCode);
        m_strMD5Value = AnsiToWide(md5Value);
    } else if (m_strIP != m_presetIP) {
        // The identity handed in describes the panel at the old address.
        m_strMachineCode.clear();
        m_strMD5Value.clear();
    }
    m_bAddAll = 0;
    m_strRemarks = m_remarks->text();
    QDialog::accept();
}

void CHmiMsgDlg::onAddAll() {
    if (m_searchRunning || linkRunning())
        return;
    std::list<std::string> found;
    for (const ScanHmi& panel : m_listScanHmi)
        found.push_back(panel.IPAddr);
    if (refusedByPanelLimit(newAddressCount(found)))
        return;
    m_bAddAll = 1;
    m_strRemarks = m_remarks->text();
    QDialog::accept();
}

void CHmiMsgDlg::reject() {
    if (m_searchRunning || linkRunning())
        return;
    QDialog::reject();
}

void CHmiMsgDlg::closeEvent(QCloseEvent* event) {
    if (m_searchRunning || linkRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CHmiMsgDlg::setButtonsEnabled(bool enabled) {
    for (QPushButton* button : {m_test, m_ok, m_cancel, m_search})
        button->setEnabled(enabled);
    m_networks->setEnabled(enabled);
}

void CHmiMsgDlg::setSearchState(SearchState state) {
    m_state = state;
    switch (state) {
    case SearchState::Idle:
        m_resultsLabel->setText(m_resultsCaption);
        break;
    case SearchState::Searching:
        m_resultsLabel->setText(LA_GetString(QStringLiteral("STR_290015")));
        break;
    case SearchState::Found:
        m_resultsLabel->setText(LA_GetString(QStringLiteral("STR_290012")));
        break;
    case SearchState::Failed:
        m_resultsLabel->setText(LA_GetString(QStringLiteral("STR_290013")));
        break;
    case SearchState::NoNetwork:
        m_resultsLabel->setText(LA_GetString(QStringLiteral("STR_290021")));
        break;
    }
}

template <typename F> void CHmiMsgDlg::onDialogThread(F f) {
    runOnThreadOf(m_handoff, f);
}

void CHmiMsgDlg::onSearch() {
    if (m_networkCount == 0) {
        // Not "nothing found": there was nowhere to look.
        setSearchState(SearchState::NoNetwork);
        return;
    }
    m_searchedNetwork = m_networkCount > 1 ? m_networks->currentData().toString().toStdString() : std::string();
    setButtonsEnabled(false);
    m_addAll->setEnabled(false);
    setSearchState(SearchState::Searching);
    m_searchRunning = true;
    // The workers of an earlier search have ended: their last access came
    // before the buttons that start a search were enabled again.
    if (m_searchWorker.joinable())
        m_searchWorker.join();
    if (m_progressWorker.joinable())
        m_progressWorker.join();
    m_searchWorker = std::thread([this] { searchWorker(); });
    m_progressWorker = std::thread([this] { progressWorker(); });
}

void CHmiMsgDlg::searchWorker() {
    m_listScanHmi.clear();
    onDialogThread([this] { m_results->clear(); });
    std::string network = m_searchedNetwork;
    const int found = network.empty() ? SacnEthDevice(m_listScanHmi) : SacnEthDeviceOn(&network, m_listScanHmi);
    if (found == 0) {
        onDialogThread([this] { setSearchState(SearchState::Failed); });
        return;
    }
    onDialogThread([this] {
        for (const ScanHmi& panel : m_listScanHmi)
            m_results->addItem(AnsiToWide(panel.IPAddr) + '(' + AnsiToWide(panel.HostName) + ')');
        setSearchState(SearchState::Found);
    });
}

void CHmiMsgDlg::progressWorker() {
    auto searchEnded = [this] {
        bool ended = false;
        onDialogThread([this, &ended] { ended = m_state == SearchState::Found || m_state == SearchState::Failed; });
        return ended;
    };
    while (!searchEnded()) {
        for (int position = 0; position <= kSweepSteps; ++position) {
            std::this_thread::sleep_for(kSweepStep);
            onDialogThread([this, position] { m_progress->setValue(position); });
        }
    }
    onDialogThread([this] {
        m_progress->setValue(100);
        m_addAll->setEnabled(m_results->count() >= 1);
        setButtonsEnabled(true);
        m_searchRunning = false;
    });
}
