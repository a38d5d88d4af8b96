#include "widgets/FileErrorDialog.h"

#include "core/FileOperation.h"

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
{
    setWindowTitle(fileOperationTitle(kind));
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto *label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(label, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : { m_retry, m_skip, m_cancel })
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    m_retry->setDefault(true);
    auto pick = [this](FileOperationPrompts::ErrorChoice c) {
        m_choice = c;
        accept();
    };
    connect(m_retry, &QPushButton::clicked, this, [pick] { pick(FileOperationPrompts::ErrorChoice::Retry); });
    connect(m_skip, &QPushButton::clicked, this, [pick] { pick(FileOperationPrompts::ErrorChoice::Skip); });
    connect(m_cancel, &QPushButton::clicked, this, [pick] { pick(FileOperationPrompts::ErrorChoice::Cancel); });
}
