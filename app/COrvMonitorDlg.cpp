#include "COrvMonitorDlg.h"

#include "CHmiMsgDlg.h"
#include "DialogUnits.h"
#include "ListFileLocation.h"
#include "MessageBox.h"
#include "OrvMsgboxDlg.h"
#include "ProgramIcon.h"
#include "RemoteView.h"
#include "RowColourDelegate.h"
#include "RowColours.h"
#include "StatusPoller.h"
#include "TextConversion.h"
#include "WaitCursor.h"

#include <LanguageAPI.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kMonitorGraceMs = 1000;
constexpr int kMonitorSettleMs = 1000;
constexpr const char* kPanelPortText = "9001";

// Waits on the window's thread without taking user input meanwhile.
void pauseWithoutInput(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QString temporaryFolderWithSeparator() {
    QString folder = QDir::tempPath();
    return folder.endsWith('/') ? folder : folder + '/';
}

} // namespace

COrvMonitorDlg::COrvMonitorDlg(const QString& programFolder, QWidget* parent)
    : QDialog(parent), m_programFolder(programFolder), m_appIcon(ProgramIcon()) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    createControls();
    initialise();
}

COrvMonitorDlg::~COrvMonitorDlg() {
    m_poller->StopPoller(0);
}

void COrvMonitorDlg::createControls() {
    setFont(dialogFont(9));
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("HMI监控系统"));
    setFixedSize(units.size(385, 179));

    m_table = new QTableWidget(this);
    m_table->setObjectName(QString::number(IdTable));
    m_table->setGeometry(units.rect(7, 6, 370, 141));
    m_table->setItemDelegate(new RowColourDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->viewport()->installEventFilter(this);

    auto makeButton = [this, &units](int id, const char* caption, QRect rect) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QString::number(id));
        button->setGeometry(rect);
        return button;
    };
    m_addButton = makeButton(IdAdd, "添加", units.rect(223, 153, 47, 16));
    m_monitorButton = makeButton(IdMonitor, "监控", units.rect(326, 153, 47, 16));
    m_deleteButton = makeButton(IdDelete, "删除", units.rect(274, 153, 47, 16));
    m_monitorButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
    setTabOrder(m_table, m_addButton);
    setTabOrder(m_addButton, m_monitorButton);
    setTabOrder(m_monitorButton, m_deleteButton);

    auto makeLabel = [this](int id, const char* caption, QRect rect) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setObjectName(QString::number(id));
        label->setGeometry(rect);
        return label;
    };
    auto makeSwatch = [this](int id, QRect rect) {
        auto* swatch = new QFrame(this);
        swatch->setObjectName(QString::number(id));
        swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        swatch->setGeometry(rect);
        return swatch;
    };
    makeLabel(IdCaptionOnline, "在线", units.rect(7, 152, 40, 9));
    m_swatchOnline = makeSwatch(IdSwatchOnline, units.rect(53, 153, 19, 7));
    makeLabel(IdCaptionOffline, "离线", units.rect(94, 152, 40, 9));
    m_swatchOffline = makeSwatch(IdSwatchOffline, units.rect(140, 153, 19, 7));
    makeLabel(IdCaptionMonitoring, "监控中", units.rect(7, 166, 40, 9))->hide();
    m_swatchMonitoring = makeSwatch(IdSwatchMonitoring, units.rect(53, 167, 19, 7));
    m_swatchMonitoring->hide();

    connect(m_addButton, &QPushButton::clicked, this, &COrvMonitorDlg::onAdd);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &COrvMonitorDlg::onEdit);
    connect(m_monitorButton, &QPushButton::clicked, this, &COrvMonitorDlg::onMonitor);
    connect(m_deleteButton, &QPushButton::clicked, this, &COrvMonitorDlg::onDelete);
    m_poller = new StatusPoller(m_table, this);
}

void COrvMonitorDlg::initialise() {
    LA_ApplyToDialog(this, 102, QStringLiteral("OrvMonitor"));
    setWindowIcon(m_appIcon);
    const ListFileLocation listFile(m_programFolder);
    m_listFilePath = listFile.filePath();
    readVersionIntoCaption();
    setWindowTitle(listFile.caption(windowTitle()));
    std::string path = WideToAnsi(m_listFilePath);
    LoadHMIInfoFromXml(&path, m_panels);
    FillTable();
    m_poller->startTimer();
    m_poller->runPass();
    m_table->setFocus();
}

void COrvMonitorDlg::readVersionIntoCaption() {
    QFile version(m_programFolder + "/Version.INI");
    // Opened for reading and created empty when missing, never truncated.
    if (!version.open(QIODevice::ReadWrite) && !version.open(QIODevice::ReadOnly))
        return;
    QByteArray line = version.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    QString caption = LA_GetString(QStringLiteral("STR_290001"));
    const qsizetype placeholder = caption.indexOf(QLatin1String("%s"));
    if (placeholder >= 0)
        caption.replace(placeholder, 2, QString::fromLatin1(line));
    setWindowTitle(caption);
}

void COrvMonitorDlg::FillTable() {
    m_table->setShowGrid(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The client width of the table as placed, before any layout pass.
    const int w = m_table->contentsRect().width();
    m_table->setColumnCount(0);
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({LA_GetString(QStringLiteral("STR_290002")),
                                        LA_GetString(QStringLiteral("STR_290003")),
                                        LA_GetString(QStringLiteral("STR_290004"))});
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setColumnWidth(0, w / 10);
    m_table->setColumnWidth(1, (w / 10) * 4);
    m_table->setColumnWidth(2, (w / 10) * 5);
    int n = 0;
    for (const HMIInfo& record : m_panels) {
        m_table->insertRow(n);
        m_table->setItem(n, 0, new QTableWidgetItem(QString::number(n + 1)));
        m_table->setItem(n, 1, new QTableWidgetItem(AnsiToWide(record.Remarks)));
        m_table->setItem(n, 2, new QTableWidgetItem(AnsiToWide(record.IPAddr)));
        ++n;
    }
}

bool COrvMonitorDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease)
        onTableClicked(static_cast<QMouseEvent*>(event)->position().toPoint());
    return QDialog::eventFilter(watched, event);
}

void COrvMonitorDlg::onTableClicked(const QPoint& position) {
    const QModelIndex index = m_table->indexAt(position);
    setRowButtonsEnabled(index.isValid() && index.row() < m_table->rowCount() && index.column() != 0);
}

void COrvMonitorDlg::setRowButtonsEnabled(bool enabled) {
    m_deleteButton->setEnabled(enabled);
    m_monitorButton->setEnabled(enabled);
}

void COrvMonitorDlg::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(toQColor(ColourOnline));
    painter.drawRect(m_swatchOnline->geometry().adjusted(0, 0, -1, -1));
    painter.fillRect(m_swatchOffline->geometry(), toQColor(ColourOffline));
    QDialog::paintEvent(event);
}

void COrvMonitorDlg::keyPressEvent(QKeyEvent* event) {
    // Enter ends the window unless a button has the focus and takes it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !qobject_cast<QPushButton*>(focusWidget())) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void COrvMonitorDlg::done(int result) {
    // No pass may go on using the window once it closes.
    m_poller->StopPoller(0);
    QDialog::done(result);
}

int COrvMonitorDlg::firstSelectedRow() const {
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->selectionModel()->isRowSelected(row, QModelIndex()))
            return row;
    }
    return -1;
}

HMIInfo* COrvMonitorDlg::recordAt(int index) {
    if (index < 0)
        return nullptr;
    int k = 0;
    for (HMIInfo& record : m_panels) {
        if (k++ == index)
            return &record;
    }
    return nullptr;
}

QString COrvMonitorDlg::cellText(int row, int column) const {
    QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text() : QString();
}

void COrvMonitorDlg::saveList() {
    ListFileLocation::makeFolderFor(m_listFilePath);
    std::string path = WideToAnsi(m_listFilePath);
    SaveHMIInfoToXml(&path, m_panels);
}

void COrvMonitorDlg::onMonitor() {
    m_monitorButton->setEnabled(false);
    m_poller->StopPoller(kMonitorGraceMs);
    const int selected = firstSelectedRow();
    const int row = selected >= 0 ? selected : m_table->rowCount();
    if (selected >= 0)
        m_rowRemarks = cellText(row, 1);
    m_rowIpAddr = cellText(row, 2);
    std::string address = WideToAnsi(m_rowIpAddr);
    const HMIInfo* record = recordAt(row);
    const std::string storedMachineCode = record ? record->MachineCode : std::string();
    std::string out[4];

    WaitCursor wait;
    if (LinkEtherTest(&address) == 2) {
        wait.end();
        MessageBox::information(this, QStringLiteral("STR_290007"));
        finishMonitor();
        return;
    }
    if (m_linkBusy != 0)
        return;
    m_linkBusy = 1;
    if (LinkEther(&address, out[0], out[1], out[2], out[3]) == 0) {
        wait.end();
        researchPanel(selected, storedMachineCode, out);
    } else {
        wait.end();
        linkAndStartRemoteView(row, address, out);
    }
    finishMonitor();
}

void COrvMonitorDlg::linkAndStartRemoteView(int row, const std::string& address, std::string (&out)[4]) {
    if (out[1].empty()) {
        // Keep the stored identity: a later re-search still has its machine code.
        MessageBox::information(this, QStringLiteral("STR_290011"));
        return;
    }
    if (HMIInfo* record = recordAt(row)) {
        record->MachineCode = out[0];
        record->MD5Value = out[1];
        saveList();
    }
    {
        WaitCursor wait;
        std::string addressCopy = address;
        std::string folder = out[1];
        SavePicToFolder(&addressCopy, &folder);
    }
    const QString pictureFolder = temporaryFolderWithSeparator() + AnsiToWide(out[1]);
    if (m_rowRemarks.isEmpty())
        m_rowRemarks = m_rowIpAddr;
    const QStringList words = {AnsiToWide(out[3]), AnsiToWide(out[2]), m_rowIpAddr, QString::fromLatin1(kPanelPortText),
                               pictureFolder,      m_rowRemarks};
    StartRemoteView(remoteViewProgramPath(m_programFolder), words.join(QLatin1Char(' ')));
}

void COrvMonitorDlg::researchPanel(int row, const std::string& machineCode, std::string (&out)[4]) {
    MessageBox::information(this, QStringLiteral("STR_290008"));
    OrvMsgboxDlg prompt(this);
    if (prompt.exec() != OrvMsgboxDlg::ResultOk)
        return;
    WaitCursor wait;
    std::list<ScanHmi> found;
    SacnEthDevice(found);
    for (ScanHmi& panel : found) {
        if (LinkEther(&panel.IPAddr, out[0], out[1], out[2], out[3]) == 0)
            continue;
        // A panel never linked has no machine code to recognise it by.
        if (machineCode.empty() || out[0] != machineCode)
            continue;
        HMIInfo* record = recordAt(row);
        if (!record) {
            MessageBox::information(this, QStringLiteral("STR_290010"));
            return;
        }
        MessageBox::information(this, QStringLiteral("STR_29000"));
        m_table->item(row, 2)->setText(AnsiToWide(panel.IPAddr));
        record->IPAddr = panel.IPAddr;
        saveList();
        return;
    }
    MessageBox::information(this, QStringLiteral("STR_290010"));
}

void COrvMonitorDlg::finishMonitor() {
    m_linkBusy = 0;
    pauseWithoutInput(kMonitorSettleMs);
    m_monitorButton->setEnabled(true);
    m_poller->startTimer();
}

void COrvMonitorDlg::appendRow(const QString& remark, const QString& address) {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    m_table->setItem(row, 1, new QTableWidgetItem(remark));
    m_table->setItem(row, 2, new QTableWidgetItem(address));
}

void COrvMonitorDlg::onAdd() {
    CHmiMsgDlg editor(this);
    const int n = m_table->rowCount();
    if (n == CHmiMsgDlg::kPanelLimit) {
        MessageBox::information(this, QStringLiteral("STR_290005"));
        return;
    }
    editor.m_nHmiCount = n;
    if (editor.exec() != QDialog::Accepted)
        return;
    m_rowRemarks = editor.m_strRemarks;
    m_rowIpAddr = editor.m_strIP;
    m_rowMachineCode = editor.m_strMachineCode;
    m_rowMD5Value = editor.m_strMD5Value;
    m_addAllPicked = editor.m_bAddAll;
    if (m_addAllPicked != 0) {
        m_pickedPanels = editor.m_listScanHmi;
        addPickedPanels();
    } else {
        addOnePanel();
    }
    saveList();
}

void COrvMonitorDlg::addOnePanel() {
    const std::string ip = WideToAnsi(m_rowIpAddr);
    int k = 0;
    for (HMIInfo& record : m_panels) {
        if (record.IPAddr == ip) {
            m_table->item(k, 1)->setText(m_rowRemarks);
            record = HMIInfo{WideToAnsi(m_rowIpAddr), WideToAnsi(m_rowMachineCode), WideToAnsi(m_rowMD5Value),
                             WideToAnsi(m_rowRemarks)};
            return;
        }
        ++k;
    }
    appendRow(m_rowRemarks, m_rowIpAddr);
    m_workRecord = HMIInfo{WideToAnsi(m_rowIpAddr), WideToAnsi(m_rowMachineCode), WideToAnsi(m_rowMD5Value),
                           WideToAnsi(m_rowRemarks)};
    m_panels.push_back(m_workRecord);
}

void COrvMonitorDlg::addPickedPanels() {
    for (const ScanHmi& picked : m_pickedPanels) {
        const bool listed = std::any_of(m_panels.begin(), m_panels.end(),
                                        [&picked](const HMIInfo& record) { return record.IPAddr == picked.IPAddr; });
        if (listed)
            continue;
        m_rowIpAddr = AnsiToWide(picked.IPAddr);
        appendRow(QString(), m_rowIpAddr);
        m_workRecord = HMIInfo{picked.IPAddr, "", "", ""};
        m_panels.push_back(m_workRecord);
    }
}

void COrvMonitorDlg::onEdit(int row, int column) {
    if (row < 0 || row >= m_table->rowCount() || column == 0)
        return;
    CHmiMsgDlg editor(this);
    {
        WaitCursor wait;
        m_rowRemarks = cellText(row, 1);
        m_rowIpAddr = cellText(row, 2);
        const HMIInfo* record = recordAt(row);
        m_rowMachineCode = record ? AnsiToWide(record->MachineCode) : QString();
        m_rowMD5Value = record ? AnsiToWide(record->MD5Value) : QString();
        editor.m_strRemarks = m_rowRemarks;
        editor.m_strIP = m_rowIpAddr;
        editor.m_strMachineCode = m_rowMachineCode;
        editor.m_strMD5Value = m_rowMD5Value;
    }
    if (editor.exec() == QDialog::Accepted) {
        m_rowRemarks = editor.m_strRemarks;
        m_rowIpAddr = editor.m_strIP;
        m_rowMachineCode = editor.m_strMachineCode;
        m_rowMD5Value = editor.m_strMD5Value;
        m_table->item(row, 1)->setText(m_rowRemarks);
        m_table->item(row, 2)->setText(m_rowIpAddr);
    }
    if (HMIInfo* record = recordAt(row))
        *record = HMIInfo{WideToAnsi(m_rowIpAddr), WideToAnsi(m_rowMachineCode), WideToAnsi(m_rowMD5Value),
                          WideToAnsi(m_rowRemarks)};
    saveList();
}

void COrvMonitorDlg::onDelete() {
    if (!MessageBox::question(this, QStringLiteral("STR_290006")))
        return;
    m_poller->StopPoller(0);
    const int deleted = firstSelectedRow();
    if (deleted >= 0) {
        m_rowRemarks = cellText(deleted, 1);
        m_rowIpAddr = cellText(deleted, 2);
        m_table->removeRow(deleted);
    }
    for (int k = 0; k < m_table->rowCount(); ++k) {
        if (QTableWidgetItem* number = m_table->item(k, 0))
            number->setText(QString::number(k + 1));
    }
    if (deleted >= 0) {
        auto record = std::next(m_panels.begin(), std::min<std::ptrdiff_t>(deleted, m_panels.size()));
        if (record != m_panels.end() && AnsiToWide(record->IPAddr) == m_rowIpAddr &&
            AnsiToWide(record->Remarks) == m_rowRemarks)
            m_panels.erase(record);
    }
    saveList();
    m_poller->startTimer();
}
