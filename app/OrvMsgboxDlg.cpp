/*
 * Builds the re-search question with fixed geometry in dialog units. Its overridden accept and
 * reject end exec with ResultOk or ResultCancel.
 */
#include "OrvMsgboxDlg.h"

#include "DialogUnits.h"

#include <LanguageAPI.h>

#include <QLabel>
#include <QPushButton>

OrvMsgboxDlg::OrvMsgboxDlg(QWidget* parent) : QDialog(parent) {
    setFont(dialogFont(8));
    // Dialog units are measured from the font set just before, so the font has to come first.
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("提示"));
    setFixedSize(units.size(304, 76));

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QString::number(IdOk));
    ok->setGeometry(units.rect(165, 51, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QString::number(IdCancel));
    cancel->setGeometry(units.rect(219, 51, 50, 14));
    auto* question = new QLabel(QStringLiteral("是否重新搜索该机器码对应的IP？"), this);
    question->setObjectName(QString::number(IdQuestion));
    question->setGeometry(units.rect(19, 14, 271, 20));
    question->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    question->setWordWrap(true);

    connect(ok, &QPushButton::clicked, this, &OrvMsgboxDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &OrvMsgboxDlg::reject);
    // Runs once every control exists and carries its id as its object name.
    LA_ApplyToDialog(this, 133, QStringLiteral("OrvMonitor"));
    // Focus on OK, the default button, so Enter confirms.
    ok->setFocus();
}
