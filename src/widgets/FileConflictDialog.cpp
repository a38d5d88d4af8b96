/*
 * Builds the dialog that asks what to do when the target of a file operation already exists. The
 * constructor turns the conflict into texts that set the existing item beside the new one, and
 * connects each of the four buttons to choose. That method stores the choice together with the
 * state of the check box and ends the dialog, after which whoever opened it can read the answer.
 */
#include "widgets/FileConflictDialog.h"

#include "core/fileops/FileOperation.h"
#include "core/namespace/NameDisplay.h"
#include "widgets/FileOperationDialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Gives one line about an item, with the time in local time. A folder's line leaves out the size.
QString describe(const FileSystemOps::Entry &e)
{
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(e.mtimeSeconds);
    const QString when = QLocale().toString(modified, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (e.type == FileSystemOps::EntryType::Folder)
        return QStringLiteral("文件夹，修改日期：%1").arg(when);
    return QStringLiteral("大小：%1，修改日期：%2").arg(fileSizeText(e.size), when);
}

} // namespace

FileConflictDialog::FileConflictDialog(
    FileOperationKind kind, const FileOperationPrompts::Conflict &conflict, QWidget *parent)
    : QDialog(parent)
    , m_replace(new QPushButton(QStringLiteral("替换"), this))
    , m_skip(new QPushButton(QStringLiteral("跳过"), this))
    , m_keepBoth(new QPushButton(QStringLiteral("保留两者"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
    , m_all(new QCheckBox(QStringLiteral("对所有冲突执行此操作"), this))
{
    setWindowTitle(fileOperationTitle(kind));
    // For a target of /a/b/c.txt, fileName() gives c.txt and path() gives /a/b. A target ending in
    // a slash would give an empty name.
    const QString name = NameDisplay::shown(QFileInfo(conflict.target).fileName());
    const bool targetIsFolder = conflict.targetEntry.type == FileSystemOps::EntryType::Folder;
    const QString folder = NameDisplay::shown(QFileInfo(conflict.target).path());

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    // All three values go into one arg call, which fills the places in a single pass. With chained
    // calls, a folder named "100%2" would have its own %2 replaced by the next value.
    auto *question = new QLabel(
        QStringLiteral("目标文件夹“%1”中已有名为“%2”的%3。").arg(folder, name, targetIsFolder ? "文件夹" : "文件"),
        this);
    question->setWordWrap(true);
    auto *existing = new QLabel(QStringLiteral("现有项目：") + describe(conflict.targetEntry), this);
    auto *incoming = new QLabel(QStringLiteral("新项目：") + describe(conflict.sourceEntry), this);
    // The name comes ready-made with the conflict. The extra warning below appears only when a
    // folder would give way to something that is not a folder.
    QString note = QStringLiteral("“保留两者”会把新项目命名为“%1”。").arg(NameDisplay::shown(conflict.keepBothName));
    // A folder is never merged into a file's place unannounced: all it holds goes with it.
    if (targetIsFolder && conflict.sourceEntry.type != FileSystemOps::EntryType::Folder)
        note += QStringLiteral("\n“替换”会把现有的文件夹连同其中的全部内容移到回收站。");
    auto *keepBothNote = new QLabel(note, this);
    keepBothNote->setWordWrap(true);

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(question);
    texts->addWidget(existing);
    texts->addWidget(incoming);
    texts->addWidget(keepBothNote);
    top->addLayout(texts, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_all);
    buttons->addStretch();
    for (QPushButton *b : { m_replace, m_skip, m_keepBoth, m_cancel })
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    // Enter presses this button unless another one has the focus, so a hasty Enter does not
    // replace anything.
    m_keepBoth->setDefault(true);
    connect(m_replace, &QPushButton::clicked, this, [this] { choose(FileOperationPrompts::ConflictChoice::Replace); });
    connect(m_skip, &QPushButton::clicked, this, [this] { choose(FileOperationPrompts::ConflictChoice::Skip); });
    connect(
        m_keepBoth, &QPushButton::clicked, this, [this] { choose(FileOperationPrompts::ConflictChoice::KeepBoth); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { choose(FileOperationPrompts::ConflictChoice::Cancel); });
}

// Cancel drops the check box: ticked with Skip it stores Skip and true, ticked with Cancel it
// stores Cancel and false.
void FileConflictDialog::choose(FileOperationPrompts::ConflictChoice choice)
{
    m_answer = { choice, m_all->isChecked() && choice != FileOperationPrompts::ConflictChoice::Cancel };
    // Every choice ends in accept, even Cancel, so the dialog's result code does not tell them
    // apart. The answer has to be stored first, because accept emits finished and askConflict
    // reads the answer in that signal.
    accept();
}
