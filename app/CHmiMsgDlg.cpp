/*
 * Builds and runs the modal editor for one panel: address and remark fields, a connection test,
 * and a network search whose results fill a sorted list. Controls are placed in dialog units and
 * named by their control ids. The first show loads the preset panel, applies the language texts
 * and lists the local networks. The OK link and the connection test run through runOffWindow, and
 * searches run through PanelSearch's signals. m_busy records which is under way, and every button
 * handler, reject and closeEvent return early unless it is Idle. OK ends in finishAccept, Add all
 * in onAddAll, and chosen() reads whichever of them set m_addAllChosen last.
 */
#include "CHmiMsgDlg.h"

#include "DialogUnits.h"
#include "InputGate.h"
#include "IpAddressEdit.h"
#include "MessageBox.h"
#include "PanelListModel.h"
#include "PanelSearch.h"
#include "TextConversion.h"
#include "WindowHandover.h"

#include <LanguageAPI.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <array>

namespace {
// Pixels between the group box's frame line and the first row it frames.
constexpr int kGroupTitleGap = 6;
// Result lines keep their panel's address here; the text is only for the eye.
constexpr int kAddressRole = Qt::UserRole;

// The four numbers of a dotted address as the library reads addresses; anything
// that is not an address shows as all ones.
std::array<int, 4> addressFields(const std::string& address) {
    if (!IsPanelAddress(address))
        return {255, 255, 255, 255};
    const QStringList parts = QString::fromStdString(address).split(QLatin1Char('.'));
    // QString::toInt gives 0 for a part that is not a number.
    return {parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()};
}
} // namespace

CHmiMsgDlg::CHmiMsgDlg(QWidget* parent) : QDialog(parent) {
    createControls();
    // setBusy uses the gate only for links, which hold back input behind a wait cursor; searches
    // disable buttons instead.
    m_inputGate = new InputGate(this);
}

CHmiMsgDlg::~CHmiMsgDlg() = default;

void CHmiMsgDlg::createControls() {
    // Every rectangle below is given in dialog units derived from this 8-point font, so the layout
    // scales with the font. Object names carry the control ids, which growForNetworks uses to find
    // the group box again.
    setFont(dialogFont(8));
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("HMI信息编辑"));
    setFixedSize(units.size(350, 205));
    m_search = new PanelSearch(this);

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
    // Example: if the IP row's top is 30 px and the font is 13 px high, the box starts at 30 − 13
    // − 6 = 11. The result is clamped at 0, so a large font cannot push the box above the dialog.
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
    // Lines are shown sorted by their text, so their order differs from m_found. A pick therefore
    // reads the address stored under kAddressRole, not the row index.
    m_results->setSortingEnabled(true);
    label(IdRemarksHint, "(1~20个字符)", units.rect(203, 49, 123, 11));
    m_resultsLabel = label(IdResultsLabel, "HMI列表", units.rect(5, 74, 175, 11));
    m_searchButton = button(IdSearch, "搜索", units.rect(62, 183, 67, 16));
    m_addAll = button(IdAddAll, "全部添加", units.rect(133, 183, 67, 16));
    // Stays off until setBusy sees the dialog idle with at least one result line.
    m_addAll->setEnabled(false);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(IdProgress));
    m_progress->setGeometry(units.rect(5, 164, 337, 15));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_networks = new QComboBox(this);
    m_networks->setObjectName(QString::number(IdNetworks));
    // listNetworks shows it only when there are two or more networks.
    m_networks->hide();
    // The box is a sibling of the controls it frames, not their parent, so it must be stacked
    // below them to avoid covering them.
    group->lower();

    // Only these eight are chained; the labels, the progress bar and the network drop-down are
    // left out.
    QWidget* order[] = {m_ok, m_cancel, m_ipAddress, m_test, m_remarks, m_results, m_searchButton, m_addAll};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(m_ok, &QPushButton::clicked, this, &CHmiMsgDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CHmiMsgDlg::reject);
    connect(m_test, &QPushButton::clicked, this, &CHmiMsgDlg::onConnectionTest);
    connect(m_searchButton, &QPushButton::clicked, this, &CHmiMsgDlg::onSearch);
    connect(m_addAll, &QPushButton::clicked, this, &CHmiMsgDlg::onAddAll);
    connect(m_remarks, &QLineEdit::textEdited, this, &CHmiMsgDlg::onRemarkEdited);
    connect(m_search, &PanelSearch::found, this, &CHmiMsgDlg::showFound);
    // A failure only changes the caption; leaving the Searching state is left to finished.
    connect(m_search, &PanelSearch::failed, this, [this] { setSearchState(SearchState::Failed); });
    connect(m_search, &PanelSearch::progress, m_progress, &QProgressBar::setValue);
    connect(m_search, &PanelSearch::finished, this, &CHmiMsgDlg::searchFinished);
    connect(m_results, &QListWidget::itemSelectionChanged, this, &CHmiMsgDlg::onResultPicked);
}

void CHmiMsgDlg::setPanel(const HMIInfo& panel) {
    m_preset = panel;
}

void CHmiMsgDlg::setTable(const PanelListModel* table) {
    m_table = table;
}

// Until OK or Add all has run, this returns a default-constructed HMIInfo.
std::variant<HMIInfo, std::vector<ScanHmi>> CHmiMsgDlg::chosen() const {
    if (m_addAllChosen)
        return m_found;
    return m_chosenPanel;
}

void CHmiMsgDlg::showEvent(QShowEvent* event) {
    // Guarded so a second show neither reloads the preset over the operator's edits nor adds the
    // networks to the drop-down again.
    if (!m_opened) {
        m_opened = true;
        onOpening();
    }
    QDialog::showEvent(event);
}

void CHmiMsgDlg::onOpening() {
    const QString remarks = AnsiToWide(m_preset.Remarks);
    m_remarks->setText(remarks);
    // Seeds the length check in onRemarkEdited with the preset remark, so a preset longer than the
    // limit can still be shortened.
    m_lastRemark = remarks;
    LA_ApplyToDialog(this, 131, QStringLiteral("OrvMonitor"));
    // Saved after the language texts are applied, so SearchState::Idle restores the translated
    // caption and not the built-in one.
    m_resultsCaption = m_resultsLabel->text();
    m_ipAddress->setFields(addressFields(m_preset.IPAddr));
    listNetworks();
    m_ok->setFocus();
}

void CHmiMsgDlg::listNetworks() {
    // Reads the interfaces of this machine only: nothing that waits on the network.
    std::list<LocalNetwork> networks;
    LocalNetworks(networks);
    // The count steers onSearch: with 0 it does not search, with 1 it searches with an empty
    // network, and with 2 or more it uses the drop-down's choice. Each drop-down item keeps its
    // network string as item data.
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
    // QRect::right() is the last pixel inside the rectangle, so this gap is the distance between
    // the two buttons' left edges minus Search's width, plus one.
    const int gap = m_addAll->geometry().left() - m_searchButton->geometry().right();
    const int needed = m_networks->sizeHint().width() + gap;
    // Example: margin 8, gap 6 and a drop-down hint of 150 need 156 px. Search starting at 100
    // leaves 92 px of room, so the dialog grows by 64. After the move Search starts at 164, and
    // the drop-down gets 164 − 6 − 8 = 150 px.
    const int grow = std::max(0, needed - (m_searchButton->geometry().left() - margin));
    setFixedWidth(width() + grow);
    for (QWidget* moved : {static_cast<QWidget*>(m_searchButton), static_cast<QWidget*>(m_addAll),
                           static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_cancel)})
        moved->move(moved->x() + grow, moved->y());
    for (QWidget* widened : {static_cast<QWidget*>(m_results), static_cast<QWidget*>(m_progress),
                             findChild<QWidget*>(QString::number(IdSettingsGroup))})
        widened->resize(widened->width() + grow, widened->height());
    const QRect search = m_searchButton->geometry();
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
    // When the list has just been cleared, or the current line has been deselected, there is
    // nothing to pick.
    if (!item || !item->isSelected())
        return;
    m_ipAddress->setFields(addressFields(item->data(kAddressRole).toString().toStdString()));
}

std::string CHmiMsgDlg::typedAddress() const {
    return WideToAnsi(m_ipAddress->text());
}

void CHmiMsgDlg::onConnectionTest() {
    if (m_busy != Busy::Idle)
        return;
    setBusy(Busy::Linking);
    // The address is read once at click time and copied into the worker. The worker copies it
    // again because LinkEtherTest2 takes a pointer to the string. A non-zero result selects one
    // message id and zero selects the other.
    runOffWindow(
        this,
        [address = typedAddress()] {
            std::string tested = address;
            return LinkEtherTest2(&tested);
        },
        [this](int result) {
            setBusy(Busy::Idle);
            MessageBox::information(this, result != 0 ? QStringLiteral("STR_290014") : QStringLiteral("STR_290008"));
        });
}

bool CHmiMsgDlg::refusedByPanelLimit(const std::vector<std::string>& addresses) {
    // Without a table, as in Edit, nothing is refused. Otherwise the model decides whether the
    // addresses fit under its panel limit.
    if (!m_table || m_table->admits(addresses))
        return false;
    MessageBox::information(this, QStringLiteral("STR_290005"));
    return true;
}

// Overrides QDialog::accept, so OK and Enter on the default button first check the panel limit and
// then link to the panel. The dialog closes only in finishAccept, after the link's result is back.
void CHmiMsgDlg::accept() {
    if (m_busy != Busy::Idle)
        return;
    const std::string address = typedAddress();
    if (refusedByPanelLimit({address}))
        return;
    setBusy(Busy::Linking);
    runOffWindow(
        this,
        [address] {
            std::string linked = address;
            PanelIdentity identity;
            const bool answered = LinkPanelIdentity(&linked, identity) != 0;
            return std::make_pair(answered, identity);
        },
        [this, address](const std::pair<bool, PanelIdentity>& link) {
            setBusy(Busy::Idle);
            finishAccept(address, link.first, link.second);
        });
}

// Example: a panel at the preset address that answers and is accepted takes the new machine code
// and MD5 value. If it answers but is not accepted, a message is shown and the preset identity is
// kept. If it does not answer at all, there is no message and the preset identity is kept. In
// either case the identity is cleared if the address was changed.
void CHmiMsgDlg::finishAccept(const std::string& address, bool linked, const PanelIdentity& identity) {
    const bool accepted = PanelIdentityAccepted(identity);
    if (linked && !accepted)
        MessageBox::information(this, QStringLiteral("STR_290017"));
    HMIInfo panel = m_preset;
    panel.IPAddr = address;
    if (linked && accepted) {
        panel.MachineCode = identity.MachineCode;
        panel.MD5Value = identity.MD5Value;
    } else if (address != m_preset.IPAddr) {
        // The identity handed in describes the panel at the old address.
        panel.MachineCode.clear();
        panel.MD5Value.clear();
    }
    // The remark is read when the dialog closes, not when the link starts.
    panel.Remarks = WideToAnsi(m_remarks->text());
    m_chosenPanel = panel;
    m_addAllChosen = false;
    QDialog::accept();
}

void CHmiMsgDlg::onAddAll() {
    if (m_busy != Busy::Idle)
        return;
    std::vector<std::string> found;
    // All found addresses are checked against the limit together. A refusal leaves the dialog open
    // with its results.
    for (const ScanHmi& panel : m_found)
        found.push_back(panel.IPAddr);
    if (refusedByPanelLimit(found))
        return;
    m_addAllChosen = true;
    QDialog::accept();
}

void CHmiMsgDlg::reject() {
    // While a link or search runs, Cancel and a close from the window frame are both ignored. The
    // dialog then stays open until the work ends and setBusy returns it to Idle.
    if (m_busy != Busy::Idle)
        return;
    QDialog::reject();
}

void CHmiMsgDlg::closeEvent(QCloseEvent* event) {
    if (m_busy != Busy::Idle) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CHmiMsgDlg::setBusy(Busy busy) {
    const Busy was = m_busy;
    m_busy = busy;
    // A link drops the dialog's input behind the wait cursor; a search disables its buttons.
    if (busy == Busy::Linking || was == Busy::Linking) {
        if (busy == Busy::Linking)
            m_inputGate->close();
        else
            m_inputGate->open();
        return;
    }
    const bool idle = busy == Busy::Idle;
    for (QPushButton* button : {m_test, m_ok, m_cancel, m_searchButton})
        button->setEnabled(idle);
    m_networks->setEnabled(idle);
    // Add all comes back only when the finished search has left at least one line.
    m_addAll->setEnabled(idle && m_results->count() >= 1);
}

void CHmiMsgDlg::setSearchState(SearchState state) {
    switch (state) {
    case SearchState::Idle:
        // Restores the caption saved in onOpening; every other state shows a language string.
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

void CHmiMsgDlg::onSearch() {
    if (m_busy != Busy::Idle)
        return;
    if (m_networkCount == 0) {
        // Not "nothing found": there was nowhere to look.
        setSearchState(SearchState::NoNetwork);
        return;
    }
    // The old results are cleared before the sweep, so neither Add all nor a pick can reach panels
    // from a previous search.
    m_found.clear();
    m_results->clear();
    setBusy(Busy::Searching);
    setSearchState(SearchState::Searching);
    // With one network an empty string is passed and the search chooses where to look.
    m_search->start(m_networkCount > 1 ? m_networks->currentData().toString().toStdString() : std::string());
}

void CHmiMsgDlg::showFound(const std::vector<ScanHmi>& panels) {
    // m_found is replaced, not appended to, so Add all takes exactly this batch. Each line reads
    // as the address followed by the host name in parentheses.
    m_found = panels;
    for (const ScanHmi& panel : panels) {
        auto* line = new QListWidgetItem(AnsiToWide(panel.IPAddr) + '(' + AnsiToWide(panel.HostName) + ')');
        line->setData(kAddressRole, QString::fromStdString(panel.IPAddr));
        m_results->addItem(line);
    }
    setSearchState(SearchState::Found);
}

void CHmiMsgDlg::searchFinished() {
    // The bar is filled to the last sweep step whatever progress was last reported, and the dialog
    // then leaves Searching.
    m_progress->setValue(PanelSearch::kSweepSteps);
    setBusy(Busy::Idle);
}
