/*
 * Shows one panel's history in a fixed-size dialog laid out in dialog units. It holds a read-only
 * three-column table of time, state and previous state, a label shown when there is nothing to
 * list, and a close button. setPanel builds the title from the remarks or the address. setChanges
 * refills the table from a list given oldest first.
 */
#include "PanelHistoryDialog.h"

#include "DialogUnits.h"
#include "PlainText.h"

#include <LanguageAPI.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

PanelHistoryDialog::PanelHistoryDialog(QWidget* parent) : QDialog(parent) {
    setFont(dialogFont(8));
    const DialogUnits units(font());
    setFixedSize(units.size(300, 200));

    // The table starts empty with three columns, one for each item a row in setChanges appends.
    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels({LA_GetString(QStringLiteral("STR_290054")),
                                        LA_GetString(QStringLiteral("STR_290055")),
                                        LA_GetString(QStringLiteral("STR_290056"))});
    m_table = new QTableView(this);
    m_table->setObjectName(QString::number(IdTable));
    m_table->setGeometry(units.rect(7, 7, 286, 164));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // Each row is the font's height plus 6 pixels.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Widths are given in dialog units and turned into pixels through a rect of that width. The
    // third column stretches to fill what is left.
    m_table->setColumnWidth(0, units.rect(0, 0, 150, 0).width());
    m_table->setColumnWidth(1, units.rect(0, 0, 60, 0).width());

    m_empty = new QLabel(LA_GetString(QStringLiteral("STR_290057")), this);
    m_empty->setObjectName(QString::number(IdEmpty));
    m_empty->setGeometry(units.rect(7, 179, 220, 14));

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QString::number(IdClose));
    close->setGeometry(units.rect(243, 179, 50, 14));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    LA_ApplyToDialog(this, 135, QStringLiteral("OrvMonitor"));
    // Clears the table and shows the empty label until the first changes arrive.
    setChanges({});
}

void PanelHistoryDialog::setPanel(const QString& address, const QString& remarks) {
    // With no remarks, the address serves as the name too.
    const QString name = remarks.isEmpty() ? address : remarks;
    setWindowTitle(LA_GetString(QStringLiteral("STR_290058")).arg(plainText(name), plainText(address)));
}

void PanelHistoryDialog::setChanges(const QList<PanelChange>& changes) {
    // Emptied first, so repeated calls replace the rows instead of stacking them.
    m_model->removeRows(0, m_model->rowCount());
    // Walks the list backwards: it comes oldest first, and the table shows newest first.
    for (auto change = changes.crbegin(); change != changes.crend(); ++change) {
        // The format's t appends the time zone; the value is converted to local time before
        // formatting.
        QList<QStandardItem*> row{
            new QStandardItem(change->time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"))),
            new QStandardItem(panelStatusText(change->status)),
            new QStandardItem(change->previous ? panelStatusText(*change->previous) : QString()),
        };
        // The tooltip holds the full ISO time with its offset from UTC.
        row[0]->setData(isoTimeWithOffset(change->time), Qt::ToolTipRole);
        m_model->appendRow(row);
    }
    m_empty->setVisible(changes.isEmpty());
}

// The number of rows equals the size of the last list given to setChanges.
int PanelHistoryDialog::shownChanges() const {
    return m_model->rowCount();
}
