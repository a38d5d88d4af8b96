#include "tarnwick/FileListExportWindow.h"

#include "core/folderinfo/ListFolderTree.h"
#include "core/system/LocaleCharset.h"
#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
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
    return QFileDialog::getExistingDirectory(
        owner, QStringLiteral("请选择存放路径："), QDir::homePath(), QFileDialog::ShowDirsOnly);
}

QString chooseSaveFile(QWidget *owner)
{
    // No question before replacing: the user named the file on purpose.
    return QFileDialog::getSaveFileName(owner, QString(), QDir::home().filePath(QStringLiteral("fileslist.txt")),
        QStringLiteral("文本文件 (*.txt)"), nullptr, QFileDialog::DontConfirmOverwrite);
}

} // namespace

FileListExportWindow::FileListExportWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_chooseFolder(chooseFolder)
    , m_chooseSaveFile(chooseSaveFile)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(kCaption);
    buildControls();
    resize(694, 487);
    m_fillTimer = new QTimer(this);
    m_fillTimer->setInterval(0);
    connect(m_fillTimer, &QTimer::timeout, this, &FileListExportWindow::fillMemo);
}

FileListExportWindow::~FileListExportWindow()
{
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

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(193);
    auto *panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(8, 8, 8, 8);

    GroupBox1 = new QGroupBox(QStringLiteral("过滤选项"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *group = new QVBoxLayout(GroupBox1);
    Label1 = new QLabel(QStringLiteral("显示指定类型文件："), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(QStringLiteral("*.*"), GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label1->setBuddy(Edit1);
    group->addWidget(Label1);
    group->addWidget(Edit1);
    auto check = [&](QCheckBox *&box, const char *name, const QString &text, bool checked, QWidget *owner) {
        box = new QCheckBox(text, owner);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        return box;
    };
    group->addWidget(check(CheckBox2, "CheckBox2", QStringLiteral("普通文件"), true, GroupBox1));
    group->addWidget(check(CheckBox3, "CheckBox3", QStringLiteral("只读文件"), false, GroupBox1));
    group->addWidget(check(CheckBox4, "CheckBox4", QStringLiteral("隐藏文件"), false, GroupBox1));
    group->addWidget(check(CheckBox5, "CheckBox5", QStringLiteral("系统文件"), false, GroupBox1));
    group->addWidget(check(CheckBox7, "CheckBox7", QStringLiteral("存档文件"), false, GroupBox1));
    panel->addWidget(GroupBox1);
    panel->addWidget(check(CheckBox1, "CheckBox1", QStringLiteral("列出完整路径"), false, Panel1));
    panel->addSpacing(8);

    Button1 = new QPushButton(QStringLiteral("列表"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("保存列表"), Panel1);
    Button3->setObjectName(QStringLiteral("Button3"));
    panel->addWidget(Button1);
    panel->addWidget(Button3);
    panel->addStretch(1);
    connect(Button1, &QPushButton::clicked, this, &FileListExportWindow::Button1Click);
    connect(Button3, &QPushButton::clicked, this, &FileListExportWindow::Button3Click);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    layout->addWidget(Panel1);
    layout->addWidget(Memo1, 1);
}

quint32 FileListExportWindow::attributeRequest() const
{
    quint32 request = 0;
    const std::pair<QCheckBox *, quint32> bits[] = {
        { CheckBox2, FileAttribute::Normal },
        { CheckBox3, FileAttribute::ReadOnly },
        { CheckBox4, FileAttribute::Hidden },
        { CheckBox5, FileAttribute::System },
        { CheckBox7, FileAttribute::Archive },
    };
    for (const auto &[box, bit] : bits) {
        if (box->isChecked())
            request |= bit;
    }
    return request;
}

void FileListExportWindow::Button1Click()
{
    if (isListing())
        return;
    const QString folder = m_chooseFolder(this);
    if (folder.isEmpty())
        return;
    setWindowTitle(QStringLiteral("文件列表：  ") + folder);

    m_job = std::make_shared<Job>();
    const QString pattern = Edit1->text();
    const quint32 request = attributeRequest();
    const ListLines lines = CheckBox1->isChecked() ? ListLines::FullPaths : ListLines::Names;
    m_worker = QThread::create([job = m_job, folder, pattern, request, lines] {
        ListFolderTree(folder, pattern, job->lines, request, lines, { &job->cancel, {} });
    });
    connect(m_worker, &QThread::finished, this, &FileListExportWindow::finishListing);
    Button1->setEnabled(false);
    Button3->setEnabled(false);
    setCursor(Qt::BusyCursor);
    Workers::track(m_worker, [job = m_job] { job->cancel = true; });
    m_worker->start();
}

void FileListExportWindow::finishListing()
{
    m_worker->deleteLater();
    m_worker = nullptr;
    m_fill = std::move(m_job->lines);
    m_job.reset();
    m_fillAt = 0;
    Memo1->clear();
    Memo1->setReadOnly(true);
    Memo1->document()->setUndoRedoEnabled(false);
    m_fillTimer->start();
}

void FileListExportWindow::fillMemo()
{
    constexpr qsizetype SliceLines = 5000;
    const qsizetype end = std::min(m_fillAt + SliceLines, m_fill.size());
    if (m_fillAt < end) {
        QString slice = m_fillAt > 0 ? QStringLiteral("\n") : QString();
        slice += m_fill.mid(m_fillAt, end - m_fillAt).join(QLatin1Char('\n'));
        QTextCursor cursor(Memo1->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(slice);
        m_fillAt = end;
    }
    if (m_fillAt < m_fill.size())
        return;
    m_fillTimer->stop();
    m_fill.clear();
    m_fillAt = -1;
    Memo1->document()->setUndoRedoEnabled(true);
    Memo1->setReadOnly(false);
    Memo1->moveCursor(QTextCursor::Start);
    unsetCursor();
    Button1->setEnabled(true);
    Button3->setEnabled(true);
    emit listed();
}

void FileListExportWindow::Button3Click()
{
    const QString path = m_chooseSaveFile(this);
    if (path.isEmpty())
        return;
    const QString text = Memo1->toPlainText();
    QString content;
    if (!text.isEmpty()) {
        content = text;
        content += QLatin1Char('\n');
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(LocaleCharset::encode(content)) < 0 || !file.commit()) {
        UserPrompts::instance().error(
            QStringLiteral("无法创建文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

void FileListExportWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
