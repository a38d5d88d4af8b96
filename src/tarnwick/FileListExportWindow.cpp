#include "tarnwick/FileListExportWindow.h"

#include "core/fileops/FileSystemOps.h"
#include "core/folderinfo/ListFolderTree.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/system/FileContent.h"
#include "core/system/LocaleCharset.h"
#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"
#include "widgets/Accessibility.h"
#include "widgets/Announcer.h"
#include "widgets/FolderChooser.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("文件列表");

QString chooseFolder(QWidget *owner)
{
    return FolderChooser::choose(owner, QStringLiteral("请选择要列出的文件夹："), QDir::homePath());
}

// Qt's save dialog left out folders whose names are not UTF-8 and drew the others with their
// direction controls at work.
QString chooseSaveFile(QWidget *owner)
{
    return FolderChooser::chooseFile(
        owner, QStringLiteral("请选择保存列表的位置："), QString(), QStringLiteral("fileslist.txt"));
}

} // namespace

FileListExportWindow::FileListExportWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_chooseFolder(chooseFolder)
    , m_chooseSaveFile(chooseSaveFile)
{
    Accessibility::install();
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(kCaption);
    buildControls();
    resize(694, 487);
    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, &FileListExportWindow::fillText);
}

FileListExportWindow::~FileListExportWindow()
{
    // m_worker is set only between listFolder() and finishListing(), and m_job is set for that
    // same span. The wait is required because a QThread must not be destroyed while it runs.
    if (m_worker) {
        m_job->cancel = true;
        m_worker->wait();
        // Its finished signal is never delivered now: nothing else frees it.
        delete m_worker;
    }
}

void FileListExportWindow::buildControls()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *sidePanel = new QWidget(this);
    sidePanel->setObjectName(QStringLiteral("Panel1"));
    sidePanel->setFixedWidth(193);
    auto *panel = new QVBoxLayout(sidePanel);
    panel->setContentsMargins(8, 8, 8, 8);

    auto *filters = new QGroupBox(QStringLiteral("过滤选项"), sidePanel);
    filters->setObjectName(QStringLiteral("GroupBox1"));
    auto *group = new QVBoxLayout(filters);
    auto *patternLabel = new QLabel(QStringLiteral("显示指定类型文件："), filters);
    patternLabel->setObjectName(QStringLiteral("Label1"));
    m_pattern = new QLineEdit(QStringLiteral("*.*"), filters);
    m_pattern->setObjectName(QStringLiteral("Edit1"));
    patternLabel->setBuddy(m_pattern);
    group->addWidget(patternLabel);
    group->addWidget(m_pattern);
    auto check = [&](QCheckBox *&box, const char *name, const QString &text, bool checked, QWidget *owner) {
        box = new QCheckBox(text, owner);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        return box;
    };
    group->addWidget(check(m_normalFiles, "CheckBox2", QStringLiteral("普通文件"), true, filters));
    group->addWidget(check(m_readOnlyFiles, "CheckBox3", QStringLiteral("只读文件"), false, filters));
    group->addWidget(check(m_hiddenFiles, "CheckBox4", QStringLiteral("隐藏文件"), false, filters));
    group->addWidget(check(m_systemFiles, "CheckBox5", QStringLiteral("系统文件"), false, filters));
    group->addWidget(check(m_archiveFiles, "CheckBox7", QStringLiteral("存档文件"), false, filters));
    panel->addWidget(filters);
    panel->addWidget(check(m_fullPaths, "CheckBox1", QStringLiteral("列出完整路径"), false, sidePanel));
    panel->addSpacing(8);

    m_listButton = new QPushButton(QStringLiteral("列表"), sidePanel);
    m_listButton->setObjectName(QStringLiteral("Button1"));
    m_saveButton = new QPushButton(QStringLiteral("保存列表"), sidePanel);
    m_saveButton->setObjectName(QStringLiteral("Button3"));
    panel->addWidget(m_listButton);
    panel->addWidget(m_saveButton);
    panel->addStretch(1);
    connect(m_listButton, &QPushButton::clicked, this, &FileListExportWindow::listFolder);
    connect(m_saveButton, &QPushButton::clicked, this, &FileListExportWindow::saveList);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Memo1"));
    m_text->setAccessibleName(QStringLiteral("文件列表"));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The list stays the user's to edit before it is saved, but Tab goes on to the next control:
    // a keyboard user could not leave it, and each Tab typed a tab into what is saved.
    m_text->setTabChangesFocus(true);

    layout->addWidget(sidePanel);
    layout->addWidget(m_text, 1);
}

// Combines the bits of the ticked boxes with OR: as built, only Normal is set, and ticking the
// hidden box as well gives Normal | Hidden. With no box ticked the request is 0.
quint32 FileListExportWindow::attributeRequest() const
{
    quint32 request = 0;
    const std::pair<QCheckBox *, quint32> bits[] = {
        { m_normalFiles, FileAttribute::Normal },
        { m_readOnlyFiles, FileAttribute::ReadOnly },
        { m_hiddenFiles, FileAttribute::Hidden },
        { m_systemFiles, FileAttribute::System },
        { m_archiveFiles, FileAttribute::Archive },
    };
    for (const auto &[box, bit] : bits) {
        if (box->isChecked())
            request |= bit;
    }
    return request;
}

// Button1Click
void FileListExportWindow::listFolder()
{
    if (isListing())
        return;
    const QString folder = m_chooseFolder(this);
    // Back to this window whichever window the desktop gave the focus to as the chooser closed.
    comeBackTo(m_listButton);
    if (folder.isEmpty())
        return;
    setWindowTitle(QStringLiteral("文件列表：  ") + NameDisplay::shown(folder));

    m_job = std::make_shared<Job>();
    const QString pattern = m_pattern->text();
    const quint32 request = attributeRequest();
    const ListLines lines = m_fullPaths->isChecked() ? ListLines::FullPaths : ListLines::Names;
    m_worker = QThread::create([job = m_job, folder, pattern, request, lines] {
        ListFolderTree(folder, pattern, job->lines, request, lines, { &job->cancel, {} });
        // Names show as the file list shows them: bytes that are not text as escapes, no
        // direction control at work, a GBK name noted. The list is saved as it shows. The indent
        // of an entry is the list's, not the name's.
        const QString indent = QStringLiteral("    ");
        for (QString &line : job->lines)
            line = line.startsWith(indent) ? indent + NameDisplay::shown(QStringView(line).sliced(indent.size()))
                                           : NameDisplay::shown(line);
    });
    connect(m_worker, &QThread::finished, this, &FileListExportWindow::finishListing);
    m_listButton->setEnabled(false);
    m_saveButton->setEnabled(false);
    setCursor(Qt::BusyCursor);
    Workers::track(m_worker, [job = m_job] { job->cancel = true; });
    m_worker->start();
}

void FileListExportWindow::finishListing()
{
    m_worker->deleteLater();
    // Cleared so that the destructor does not wait for or delete a thread already handed to
    // deleteLater().
    m_worker = nullptr;
    // The worker has ended by now, so its lines can be moved out without a lock.
    m_fill = std::move(m_job->lines);
    m_job.reset();
    m_fillAt = 0;
    m_text->clear();
    // Read-only keeps typing out of a half-filled text, and undo is off so that the slices do not
    // pile up in the undo history.
    m_text->setReadOnly(true);
    m_text->document()->setUndoRedoEnabled(false);
    m_fillTimer->start();
}

void FileListExportWindow::fillText()
{
    constexpr qsizetype SliceLines = 5000;
    const qsizetype end = std::min(m_fillAt + SliceLines, m_fill.size());
    if (m_fillAt < end) {
        QString slice = m_fillAt > 0 ? QStringLiteral("\n") : QString();
        slice += m_fill.mid(m_fillAt, end - m_fillAt).join(QLatin1Char('\n'));
        QTextCursor cursor(m_text->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(slice);
        m_fillAt = end;
    }
    if (m_fillAt < m_fill.size())
        return;
    m_fillTimer->stop();
    m_fill.clear();
    m_fillAt = -1;
    m_text->document()->setUndoRedoEnabled(true);
    m_text->setReadOnly(false);
    m_text->moveCursor(QTextCursor::Start);
    unsetCursor();
    m_listButton->setEnabled(true);
    m_saveButton->setEnabled(!m_saving);
    Announcer::tell(this, QStringLiteral("已列出 %1 行").arg(m_text->document()->blockCount()));
    emit listed();
}

// Button3Click
void FileListExportWindow::saveList()
{
    if (m_saving)
        return;
    const QString path = m_chooseSaveFile(this);
    comeBackTo(m_saveButton);
    if (path.isEmpty()) {
        emit saveEnded();
        return;
    }
    // Whether a file is there already is asked of the disk on a worker: a folder on the network
    // may take its time to answer.
    m_saving = true;
    m_saveButton->setEnabled(false);
    QPointer<FileListExportWindow> self(this);
    QThread *worker = QThread::create([self, path] {
        FileContent::Identity identity;
        const bool exists = FileContent::identify(FileName::encode(path), identity);
        QMetaObject::invokeMethod(
            qApp,
            [self, path, exists] {
                if (self)
                    self->confirmSave(path, exists);
            },
            Qt::QueuedConnection);
    });
    worker->setObjectName(QStringLiteral("ExportSaveCheck"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

// A file of that name is replaced only once the user says so.
void FileListExportWindow::confirmSave(const QString &path, bool exists)
{
    if (!exists) {
        writeList(path);
        return;
    }
    QPointer<FileListExportWindow> self(this);
    UserPrompts::instance().chooseLater(
        QStringLiteral("“%1”已存在。要替换它吗？").arg(NameDisplay::shown(path)),
        { QStringLiteral("替换"), QStringLiteral("取消") },
        [self, path](int choice) {
            if (!self)
                return;
            if (choice == 0) {
                self->writeList(path);
                return;
            }
            self->endSave();
        },
        this);
}

void FileListExportWindow::writeList(const QString &path)
{
    // The text as it stands: the box's plain text would write U+00A0 as a plain space, and a
    // name as the name of another file. Its blocks end with U+2029, which no shown name holds.
    QString text = m_text->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QString content;
    if (!text.isEmpty()) {
        content = text;
        content += QLatin1Char('\n');
    }
    // By the path's bytes: Qt's own file would write a name that is not UTF-8 with U+FFFD.
    int error = 0;
    if (!FileContent::writeUserFile(FileName::encode(path), LocaleCharset::encode(content), &error)) {
        UserPrompts::instance().error(QStringLiteral("无法创建文件“%1”：%2")
                                          .arg(NameDisplay::shown(path), FileSystemOps::Result { error }.reason()));
    }
    endSave();
}

void FileListExportWindow::endSave()
{
    m_saving = false;
    if (!isListing())
        m_saveButton->setEnabled(true);
    emit saveEnded();
}

void FileListExportWindow::comeBackTo(QWidget *control)
{
    raise();
    activateWindow();
    control->setFocus(Qt::OtherFocusReason);
}

void FileListExportWindow::keyPressEvent(QKeyEvent *event)
{
    // A tool window closes on Escape; the main window takes the keys again.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FileListExportWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centred on the first showing only; later ones leave the window where the user put it.
    if (m_centred)
        return;
    m_centred = true;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
