/*
 * Runs the main window: a table of panels read from the list file, online colours supplied by a
 * StatusPoller, and the Add, Edit, Delete, Monitor and History commands. One PanelListModel is
 * shared by the table, the poller, the operator watch and the CHmiMsgDlg editor. Each Add, Edit or
 * Delete ends in saveList. A monitor run is a MonitorRoad held in m_monitorRoad. While it exists,
 * the poller is stopped and the InputGate holds back input except for the progress line's Cancel.
 * Monitor and Delete stop the poller and cancel panel operations before they touch the panels;
 * done tears everything down without waiting.
 */
#include "COrvMonitorDlg.h"

#include "CHmiMsgDlg.h"
#include "DesktopNotifier.h"
#include "DialogUnits.h"
#include "InputGate.h"
#include "ListFileLocation.h"
#include "MessageBox.h"
#include "MonitorProgressLine.h"
#include "MonitorRoad.h"
#include "OperatorWatch.h"
#include "PanelHistory.h"
#include "PanelHistoryDialog.h"
#include "PanelListModel.h"
#include "PanelWatch.h"
#include "ProgramIcon.h"
#include "RowColours.h"
#include "StatusPoller.h"
#include "TextConversion.h"

#include <LanguageAPI.h>

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QToolTip>

#include <variant>

COrvMonitorDlg::COrvMonitorDlg(const QString& programFolder, QWidget* parent)
    : QDialog(parent), m_programFolder(programFolder), m_appIcon(ProgramIcon()) {
    // These flags give the window a minimize button and close button that a plain dialog frame
    // does not offer.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    createControls();
    // Must come after createControls: it sets texts on the controls and fills the model the table
    // shows.
    initialise();
}

COrvMonitorDlg::~COrvMonitorDlg() {
    delete m_monitorRoad;
    CancelPanelOperations();
}

void COrvMonitorDlg::createControls() {
    setFont(dialogFont(9));
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("HMI监控系统"));
    setFixedSize(units.size(385, 187));

    m_panels = new PanelListModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QString::number(IdTable));
    m_table->setGeometry(units.rect(7, 6, 370, 141));
    m_table->setModel(m_panels);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clicks and tool tips over the cells reach eventFilter through the viewport, not through the
    // table itself.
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
    // Both stay off until a click lands on a row outside the number column.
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
    // The monitoring caption and swatch are made but kept hidden.
    makeLabel(IdCaptionMonitoring, "监控中", units.rect(7, 166, 40, 9))->hide();
    m_swatchMonitoring = makeSwatch(IdSwatchMonitoring, units.rect(53, 167, 19, 7));
    m_swatchMonitoring->hide();

    connect(m_addButton, &QPushButton::clicked, this, &COrvMonitorDlg::onAdd);
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { onEdit(index.row(), index.column()); });
    connect(m_monitorButton, &QPushButton::clicked, this, &COrvMonitorDlg::onMonitor);
    connect(m_deleteButton, &QPushButton::clicked, this, &COrvMonitorDlg::onDelete);
    // The poller needs the model made above. The gate must exist before createWatchControls, which
    // lets the progress line through it.
    m_poller = new StatusPoller(m_panels, this);
    m_inputGate = new InputGate(this);
    createWatchControls(units);
}

void COrvMonitorDlg::createWatchControls(const DialogUnits& units) {
    m_watch = new OperatorWatch(*m_panels, this);
    m_historyButton = new QPushButton(this);
    m_historyButton->setObjectName(QString::number(IdHistory));
    m_historyButton->setGeometry(units.rect(172, 153, 47, 16));
    m_historyButton->setEnabled(false);
    setTabOrder(m_deleteButton, m_historyButton);
    m_sinceText = new QLabel(this);
    m_sinceText->setObjectName(QString::number(IdSinceText));
    m_sinceText->setTextFormat(Qt::PlainText);
    m_sinceText->setGeometry(units.rect(7, 174, 245, 9));
    m_notifications = new QCheckBox(this);
    m_notifications->setObjectName(QString::number(IdNotifications));
    m_notifications->setGeometry(units.rect(258, 173, 115, 10));
    // The check state is set before the toggled connection, so loading the saved setting does not
    // write it back.
    m_notifications->setChecked(DesktopNotifier::enabled());

    // After each shown pass the watch takes the statuses first, so the since line is drawn from
    // updated data.
    connect(m_poller, &StatusPoller::passShown, this, [this](const StatusPoller::Statuses& statuses) {
        m_watch->passShown(statuses);
        showSinceText();
    });
    connect(&m_watch->watch(), &PanelWatch::notAnsweringCountChanged, this, &COrvMonitorDlg::showNotAnsweringCount);
    connect(&m_watch->history(), &PanelHistory::writeFailed, this, &COrvMonitorDlg::onHistoryWriteFailed);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &COrvMonitorDlg::showSinceText);
    connect(m_historyButton, &QPushButton::clicked, this, &COrvMonitorDlg::onHistory);
    connect(m_notifications, &QCheckBox::toggled, this, &DesktopNotifier::setEnabled);

    // In the since line's place while a road runs; its Cancel takes input the gate holds back.
    m_progressLine = new MonitorProgressLine(this);
    m_progressLine->setGeometry(units.rect(7, 171, 245, 14));
    m_progressLine->setCursor(Qt::ArrowCursor);
    // Without this the Cancel button would be blocked by the same gate that blocks the rest of the
    // window while a road runs.
    m_inputGate->letThrough(m_progressLine);
    connect(m_progressLine, &MonitorProgressLine::cancelRequested, this, &COrvMonitorDlg::cancelMonitor);
}

void COrvMonitorDlg::initialise() {
    // The order matters: language texts first, then the version caption over the translated title,
    // then the list file's caption built on that title.
    LA_ApplyToDialog(this, 102, QStringLiteral("OrvMonitor"));
    m_historyButton->setText(LA_GetString(QStringLiteral("STR_290059")));
    m_notifications->setText(LA_GetString(QStringLiteral("STR_290066")));
    setWindowIcon(m_appIcon);
    const ListFileLocation listFile(m_programFolder);
    m_panels->setListFile(listFile.filePath());
    readVersionIntoCaption(listFile.programFolderWritable());
    // Kept so showNotAnsweringCount always rebuilds the title from this base instead of adding to
    // a title that already holds a count.
    m_caption = listFile.caption(windowTitle());
    setWindowTitle(m_caption);
    std::string path = WideToAnsi(listFile.filePath());
    std::list<HMIInfo> records;
    // A copy of the path is passed because the library takes a pointer to a string.
    LoadHMIInfoFromXml(&path, records);
    m_panels->setRecords(std::move(records));
    FillTable();
    // The first pass starts before the window shows; its colours come when it ends.
    m_poller->startPass();
    m_table->setFocus();
}

void COrvMonitorDlg::readVersionIntoCaption(bool programFolderWritable) {
    QFile version(m_programFolder + "/Version.INI");
    // NewOnly never overwrites a file that appears meanwhile. The title stays as the language
    // texts set it.
    if (!version.exists()) {
        // A portable copy gets an empty one to fill in; an installed copy writes nothing among its files.
        if (programFolderWritable)
            version.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        return;
    }
    if (!version.open(QIODevice::ReadOnly))
        return;
    QByteArray line = version.readLine();
    // Example: a first line "X\r\n" becomes "X"; an empty first line leaves the title unchanged.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    QString caption = LA_GetString(QStringLiteral("STR_290001"));
    const qsizetype placeholder = caption.indexOf(QLatin1String("%s"));
    // Only the first "%s" is replaced; a caption without one is shown unchanged.
    if (placeholder >= 0)
        caption.replace(placeholder, 2, QString::fromLatin1(line));
    setWindowTitle(caption);
}

void COrvMonitorDlg::FillTable() {
    m_table->setShowGrid(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The client width of the table as placed, before any layout pass.
    const int w = m_table->contentsRect().width();
    m_panels->setHeaders({LA_GetString(QStringLiteral("STR_290002")), LA_GetString(QStringLiteral("STR_290003")),
                          LA_GetString(QStringLiteral("STR_290004"))});
    m_table->horizontalHeader()->setStretchLastSection(false);
    // The widths take tenths of the client width in a 1:4:5 ratio. For 370 px that gives 37, 148
    // and 185, which fill it exactly. For 365 px it gives 36, 144 and 180, leaving 5 px unused.
    m_table->setColumnWidth(PanelListModel::ColumnNumber, w / 10);
    m_table->setColumnWidth(PanelListModel::ColumnRemarks, (w / 10) * 4);
    m_table->setColumnWidth(PanelListModel::ColumnAddress, (w / 10) * 5);
    sizeRowsToShowTen();
}

void COrvMonitorDlg::sizeRowsToShowTen() {
    // From the font: the rows share what the header leaves, so ten fit in
    // either language without a scroll bar.
    QHeaderView* rows = m_table->verticalHeader();
    // Example: a 240 px client area under a 20 px header leaves 220 px, which is 22 px per row for
    // ten rows. The integer division drops any remainder.
    const int available = m_table->contentsRect().height() - m_table->horizontalHeader()->sizeHint().height();
    // A minimum of 1 keeps the style's own minimum from raising small-font rows above the computed
    // height.
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(available / kVisibleRows);
}

bool COrvMonitorDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease)
        onTableClicked(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (watched == m_table->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The tip is consumed only when the row under the pointer has since text. Otherwise the
        // default tool-tip handling runs.
        if (showTipOfRow(help->pos(), help->globalPos()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool COrvMonitorDlg::showTipOfRow(const QPoint& position, const QPoint& globalPosition) {
    // Over empty space indexAt gives row -1, and sinceText then decides what is shown.
    const QString since = m_watch->sinceText(m_table->indexAt(position).row());
    if (since.isEmpty())
        return false;
    QToolTip::showText(globalPosition, since, m_table->viewport());
    return true;
}

void COrvMonitorDlg::showSinceText() {
    m_sinceText->setText(m_watch->sinceText(firstSelectedRow()));
}

void COrvMonitorDlg::showNotAnsweringCount(int count) {
    setWindowTitle(PanelWatch::captionWith(m_caption, count));
}

void COrvMonitorDlg::onHistoryWriteFailed(const QString& reason) {
    // Once a run: the panels are still watched and the list is untouched.
    if (m_historyFailureShown)
        return;
    // The flag is never reset, so later write failures in this run stay silent.
    m_historyFailureShown = true;
    MessageBox::information(this, QStringLiteral("STR_290052"), reason);
}

void COrvMonitorDlg::onHistory() {
    const HMIInfo* record = m_panels->record(firstSelectedRow());
    if (!record)
        return;
    PanelHistoryDialog dialog(this);
    const QString address = AnsiToWide(record->IPAddr);
    dialog.setPanel(address, AnsiToWide(record->Remarks));
    // The dialog is the connection's context, so the connection ends with the dialog. The address
    // check drops answers meant for other panels. The connection is made before requestRecent so
    // an answer that comes at once is not missed.
    connect(&m_watch->history(), &PanelHistory::recentRead, &dialog,
            [&dialog, address](const QString& readAddress, const QList<PanelChange>& changes) {
                if (readAddress == address)
                    dialog.setChanges(changes);
            });
    m_watch->history().requestRecent(address);
    dialog.exec();
}

void COrvMonitorDlg::onTableClicked(const QPoint& position) {
    const QModelIndex index = m_table->indexAt(position);
    // A click on the number column or below the last row turns the row buttons off.
    setRowButtonsEnabled(index.isValid() && index.row() < m_panels->rowCount() &&
                         index.column() != PanelListModel::ColumnNumber);
}

void COrvMonitorDlg::setRowButtonsEnabled(bool enabled) {
    m_deleteButton->setEnabled(enabled);
    m_monitorButton->setEnabled(enabled);
    m_historyButton->setEnabled(enabled);
}

void COrvMonitorDlg::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    // The online swatch is outlined in black and filled, shrunk by one pixel to fit inside the
    // frame's geometry. The offline swatch is only filled.
    painter.setBrush(toQColor(ColourOnline));
    painter.drawRect(m_swatchOnline->geometry().adjusted(0, 0, -1, -1));
    painter.fillRect(m_swatchOffline->geometry(), toQColor(ColourOffline));
    QDialog::paintEvent(event);
}

void COrvMonitorDlg::keyPressEvent(QKeyEvent* event) {
    // Enter ends the window unless a button has the focus and takes it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on a focused button is left to the dialog so that button is pressed.
    if (enter && !qobject_cast<QPushButton*>(focusWidget())) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool COrvMonitorDlg::commandRunning() const {
    return m_monitorRoad != nullptr;
}

void COrvMonitorDlg::done(int result) {
    // Closing waits for nothing: a road's or a pass's library calls still
    // running end by themselves and what they bring falls on the floor.
    delete m_monitorRoad;
    m_monitorRoad = nullptr;
    m_inputGate->open();
    m_poller->StopPoller();
    CancelPanelOperations();
    QDialog::done(result);
}

const std::list<HMIInfo>& COrvMonitorDlg::panels() const {
    return m_panels->records();
}

int COrvMonitorDlg::firstSelectedRow() const {
    // Returns the lowest selected row, not the row clicked first, or -1 when nothing is selected.
    for (int row = 0; row < m_panels->rowCount(); ++row) {
        if (m_table->selectionModel()->isRowSelected(row, QModelIndex()))
            return row;
    }
    return -1;
}

void COrvMonitorDlg::saveList() {
    // The table keeps what the operator did; the next change writes it again.
    m_panels->save([this](bool saved) {
        if (!saved)
            MessageBox::information(this, QStringLiteral("STR_290016"));
    });
}

void COrvMonitorDlg::onMonitor() {
    // A second Monitor while a road exists does nothing.
    if (m_monitorRoad)
        return;
    m_monitorButton->setEnabled(false);
    // Before the grace: a pass that ends meanwhile restarts no timer; its
    // probes in flight end now, before the road's own calls start.
    m_poller->StopPoller();
    CancelPanelOperations();
    m_inputGate->close();
    m_monitorRoad = new MonitorRoad(this, *m_panels, m_programFolder, firstSelectedRow());
    // The first step hides the since line so the progress line can take its place.
    connect(m_monitorRoad, &MonitorRoad::stepReached, this, [this](MonitorProgressLine::Step step) {
        m_sinceText->hide();
        m_progressLine->showStep(step);
    });
    connect(m_monitorRoad, &MonitorRoad::picturesArrived, m_progressLine, &MonitorProgressLine::showPictures);
    connect(m_monitorRoad, &MonitorRoad::stepsOver, this, [this] {
        m_progressLine->finish();
        m_sinceText->show();
    });
    connect(m_monitorRoad, &MonitorRoad::finished, this, &COrvMonitorDlg::finishMonitor);
    m_monitorRoad->start();
}

void COrvMonitorDlg::cancelMonitor() {
    if (!m_monitorRoad)
        return;
    // The library calls are cancelled before the road, so a call the road is waiting on returns.
    CancelPanelOperations();
    m_monitorRoad->cancel();
}

void COrvMonitorDlg::finishMonitor() {
    m_progressLine->finish();
    m_sinceText->show();
    // deleteLater because this runs from the road's own finished signal. The poller restarts only
    // its timer, not an immediate pass.
    m_monitorRoad->deleteLater();
    m_monitorRoad = nullptr;
    m_inputGate->open();
    m_monitorButton->setEnabled(true);
    m_poller->startTimer();
    // Not the button after the disabled Monitor (Delete): Enter must not ask to delete.
    m_table->setFocus();
}

void COrvMonitorDlg::onAdd() {
    // Checked before the editor opens. The editor checks again through setTable, because Add all
    // can add many panels at once.
    if (m_panels->atLimit()) {
        MessageBox::information(this, QStringLiteral("STR_290005"));
        return;
    }
    CHmiMsgDlg editor(this);
    editor.setTable(m_panels);
    if (editor.exec() != QDialog::Accepted)
        return;
    const auto chosen = editor.chosen();
    if (const auto* found = std::get_if<std::vector<ScanHmi>>(&chosen))
        m_panels->addUnlisted(*found);
    else
        m_panels->addOrReplace(std::get<HMIInfo>(chosen));
    saveList();
}

void COrvMonitorDlg::onEdit(int row, int column) {
    const HMIInfo* record = m_panels->record(row);
    if (!record || column == PanelListModel::ColumnNumber)
        return;
    CHmiMsgDlg editor(this);
    editor.setPanel(*record);
    // A cancelled edit writes nothing.
    if (editor.exec() != QDialog::Accepted || !m_panels->record(row))
        return;
    const auto chosen = editor.chosen();
    // An Add all chosen in the edit dialog replaces nothing, but the list is still saved.
    if (const auto* panel = std::get_if<HMIInfo>(&chosen))
        m_panels->replace(row, *panel);
    saveList();
}

void COrvMonitorDlg::onDelete() {
    if (!MessageBox::question(this, QStringLiteral("STR_290006")))
        return;
    // Waits for nothing: a pass still probing colours no row any more, and
    // its probes in flight end now.
    m_poller->StopPoller();
    CancelPanelOperations();
    // Only the first selected row is removed, even when several rows are selected.
    m_panels->remove(firstSelectedRow());
    saveList();
    m_poller->startTimer();
}
