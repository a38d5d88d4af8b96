/*
 * Builds the window that reports a failed item and turns the pressed button into an answer. The
 * constructor does all the work: it lays out icon, text, check box and buttons, then connects the
 * buttons to one handler that stores m_answer and closes the dialog. The answer is to be read once
 * the dialog has closed.
 */
#include "widgets/FileErrorDialog.h"

#include "core/fileops/FileOperation.h"
#include "core/system/ElideText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

FileErrorDialog::FileErrorDialog(FileOperationKind kind, const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_retry(new QPushButton(QStringLiteral("重试"), this))
    , m_skip(new QPushButton(QStringLiteral("跳过"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
    , m_all(new QCheckBox(QStringLiteral("对所有错误执行此操作"), this))
{
    setWindowTitle(fileOperationTitle(kind));
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    // A long name gets places to break, or the line breaks inside the words before it.
    auto *label = new QLabel(ElideText::breakableLongRuns(ElideText::capped(text)), this);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(label, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_all);
    buttons->addStretch();
    for (QPushButton *b : { m_retry, m_skip, m_cancel })
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(520);
    // Retrying every error at once would never end; the box is for skipping the rest.
    connect(m_all, &QCheckBox::toggled, m_retry, &QPushButton::setDisabled);
    m_retry->setDefault(true);
    // Stores the answer before accept() ends the dialog. All three buttons accept, so the dialog's
    // result code doesn't tell them apart; m_answer does.
    auto pick = [this](FileOperationPrompts::ErrorChoice c) {
        // The tick counts for Skip alone: Cancel with the box ticked gives { Cancel, false }.
        m_answer = { c, m_all->isChecked() && c == FileOperationPrompts::ErrorChoice::Skip };
        accept();
    };
    connect(m_retry, &QPushButton::clicked, this, [pick] { pick(FileOperationPrompts::ErrorChoice::Retry); });
    connect(m_skip, &QPushButton::clicked, this, [pick] { pick(FileOperationPrompts::ErrorChoice::Skip); });
    connect(m_cancel, &QPushButton::clicked, this, [pick] { pick(FileOperationPrompts::ErrorChoice::Cancel); });
}
