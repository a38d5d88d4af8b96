/*
 * Shows one running file operation in a modeless dialog and passes the user's wishes back.
 * Progress reports come in through showPreparing and showProgress, which only write to the
 * widgets. Pause, resume and the cancelling of waiting operations go straight to OperationQueue,
 * while the operation's own cancel goes out as the cancelRequested signal. Once cancel has been
 * asked for, the disabled cancel button serves as the flag that makes later reports do nothing.
 * The queue part stays hidden until setQueueId gives a nonzero id and something waits behind it.
 */
#include "widgets/FileOperationDialog.h"

#include "core/fileops/FileOperation.h"
#include "core/fileops/OperationQueue.h"
#include "core/namespace/NameDisplay.h"
#include "core/system/ElideText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Divides by 1024 until the value fits its unit, with two decimals below 10 and one from there on:
// 1536 gives "1.50 KB", 10240 gives "10.0 KB".
QString fileSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    const char *units[] = { "KB", "MB", "GB", "TB" };
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // The bound on unit keeps the index inside the four names, so sizes past 1024 TB stay in TB
    // with a larger number.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', value < 10 ? 2 : 1).arg(QLatin1String(units[unit]));
}

// Projects the average rate so far onto the work left; done and total may be in any unit as long
// as it is the same one. With 25 of 100 done after 10000 ms, 10000 * 75 / 25 / 1000 gives 30
// seconds. An empty result means that no estimate can be given.
QString timeLeftText(qint64 elapsedMs, qint64 done, qint64 total)
{
    // The first second's rate says little: file opening and caches dominate it.
    if (done <= 0 || total <= done || elapsedMs < 1000)
        return QString();
    const qint64 seconds = qMax<qint64>(1, elapsedMs * (total - done) / done / 1000);
    if (seconds < 60)
        return QStringLiteral("约 %1 秒").arg(seconds);
    // Minutes round to the nearest, so 89 seconds read as 1 and 90 as 2; the hours form below cuts
    // the odd seconds off.
    if (seconds < 3600)
        return QStringLiteral("约 %1 分钟").arg((seconds + 30) / 60);
    return QStringLiteral("约 %1 小时 %2 分钟").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

FileOperationDialog::FileOperationDialog(FileOperationKind kind, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_current(new QLabel(this))
    , m_route(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_count(new QLabel(this))
    , m_time(new QLabel(this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
    , m_pause(new QPushButton(QStringLiteral("暂停"), this))
    , m_queue(new QWidget(this))
    , m_queueTitle(new QLabel(QStringLiteral("等待此操作完成后开始："), m_queue))
    , m_queueRows(new QVBoxLayout)
{
    setWindowTitle(fileOperationTitle(kind));
    setModal(false);
    setMinimumWidth(440);
    m_route->setWordWrap(false);
    m_route->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The bar counts in thousandths of the work, the scale showProgress computes its value in.
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_current);
    layout->addWidget(m_route);
    layout->addWidget(m_bar);
    layout->addWidget(m_count);
    layout->addWidget(m_time);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pause);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    auto *queueLayout = new QVBoxLayout(m_queue);
    queueLayout->setContentsMargins(0, 6, 0, 0);
    queueLayout->addWidget(m_queueTitle);
    queueLayout->addLayout(m_queueRows);
    layout->addWidget(m_queue);
    m_queue->hide();
    // Only an operation that has its place in the queue can pause.
    m_pause->hide();
    connect(m_cancel, &QPushButton::clicked, this, &FileOperationDialog::reject);
    connect(m_pause, &QPushButton::clicked, this, &FileOperationDialog::togglePause);
    m_current->setText(QStringLiteral("正在准备……"));
    // Started here so that elapsed() is valid even if showProgress comes without a showPreparing
    // before it.
    m_clock.start();
}

void FileOperationDialog::setQueueId(quint64 id)
{
    m_queueId = id;
    m_pause->setVisible(id != 0);
    // The unique connection lets this be called again without showQueue running twice for one
    // change.
    if (id)
        connect(&OperationQueue::instance(), &OperationQueue::changed, this, &FileOperationDialog::showQueue,
            Qt::UniqueConnection);
    showQueue();
}

void FileOperationDialog::togglePause()
{
    if (!m_queueId)
        return;
    m_paused = !m_paused;
    if (m_paused)
        OperationQueue::instance().pause(m_queueId);
    else
        OperationQueue::instance().resume(m_queueId);
    // The texts change at once here, since a paused operation may send no report that would
    // refresh them.
    m_pause->setText(m_paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    if (m_paused)
        m_time->setText(QStringLiteral("已暂停"));
}

void FileOperationDialog::showQueue()
{
    const std::vector<OperationQueue::Item> waiting
        = m_queueId ? OperationQueue::instance().waitingBehind(m_queueId) : std::vector<OperationQueue::Item> {};
    QStringList labels;
    for (const OperationQueue::Item &item : waiting)
        labels << item.label;
    // With the same labels the rows stay as they are, and a cancel button already pressed stays
    // disabled.
    if (labels == m_waitingLabels)
        return;
    m_waitingLabels = labels;
    while (QLayoutItem *row = m_queueRows->takeAt(0)) {
        if (row->layout()) {
            // A layout doesn't own the widgets in it: deleting the row alone would leave its label
            // and button behind as children of m_queue.
            while (QLayoutItem *part = row->layout()->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete row;
    }
    m_waitingCancels.clear();
    for (const OperationQueue::Item &item : waiting) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(item.label, m_queue);
        label->setTextFormat(Qt::PlainText);
        auto *cancel = new QPushButton(QStringLiteral("取消"), m_queue);
        // The id is captured by value because item ends with this function, long before a click.
        connect(cancel, &QPushButton::clicked, this, [id = item.id, cancel] {
            cancel->setEnabled(false);
            OperationQueue::instance().cancel(id);
        });
        row->addWidget(label, 1);
        row->addWidget(cancel);
        m_queueRows->addLayout(row);
        m_waitingCancels << cancel;
    }
    m_queue->setVisible(!waiting.empty());
    adjustSize();
}

QStringList FileOperationDialog::waitingLabels() const
{
    return m_waitingLabels;
}

// Gives null for a row out of range. The button lives only until showQueue next rebuilds the rows,
// so don't keep the pointer.
QPushButton *FileOperationDialog::waitingCancelButton(int row) const
{
    return m_waitingCancels.value(row);
}

// Escape and the window's close button end up here too, through QDialog. The base reject isn't
// called, so the dialog stays open, showing that it is cancelling, until its owner closes it.
void FileOperationDialog::reject()
{
    m_cancel->setEnabled(false);
    m_pause->setEnabled(false);
    // A paused operation has to run on to notice its cancel.
    if (m_paused && m_queueId)
        OperationQueue::instance().resume(m_queueId);
    m_current->setText(QStringLiteral("正在取消……"));
    emit cancelRequested();
}

void FileOperationDialog::showPreparing(const FileOperationProgress &p)
{
    // A report that was already on its way must not overwrite the cancelling text.
    if (!m_cancel->isEnabled())
        return;
    const QString verb = m_kind == FileOperationKind::Copy ? QStringLiteral("复制")
        : m_kind == FileOperationKind::Move                ? QStringLiteral("移动")
        : m_kind == FileOperationKind::Restore             ? QStringLiteral("还原")
                                                           : QStringLiteral("删除");
    m_current->setText(QStringLiteral("正在准备%1 %2 项……").arg(verb).arg(p.itemsTotal));
    m_clock.restart(); // the time left counts from the work, not from the plan
    // No share of the work is known yet: the bar only says that something goes on.
    m_bar->setRange(0, 0);
    m_count->setText(
        p.itemsDone > 0 ? QStringLiteral("已查看 %1 / %2 项").arg(p.itemsDone).arg(p.itemsTotal) : QString());
    m_time->clear();
}

void FileOperationDialog::showProgress(const FileOperationProgress &p)
{
    if (!m_cancel->isEnabled())
        return;
    // Leaves the busy state that showPreparing set with an empty range; without this the value
    // below would have no scale.
    m_bar->setRange(0, 1000);
    const QString verb = m_kind == FileOperationKind::Copy ? QStringLiteral("复制")
        : m_kind == FileOperationKind::Move                ? QStringLiteral("移动")
        : m_kind == FileOperationKind::Restore             ? QStringLiteral("还原")
                                                           : QStringLiteral("删除");
    if (!p.currentName.isEmpty())
        m_current->setText(
            QStringLiteral("正在%1“%2”").arg(verb, NameDisplay::shown(ElideText::capped(p.currentName))));
    const QFontMetrics metrics(m_route->font());
    const QString from = NameDisplay::shown(ElideText::capped(p.from));
    // Before the first item (still planning, or a question came first) there is no route yet.
    const QString route = from.isEmpty() ? QString()
        : p.to.isEmpty()                 ? QStringLiteral("从“%1”").arg(from)
                         : QStringLiteral("从“%1”到“%2”").arg(from, NameDisplay::shown(ElideText::capped(p.to)));
    // Elided in the middle so that the start of the source and the end of the target stay
    // readable.
    m_route->setText(metrics.elidedText(route, Qt::ElideMiddle, qMax(200, width() - 40)));
    // Work is bytes and items: each item costs about as much as this many bytes (making it,
    // setting its attributes), so thousands of small files move the bar as one big file does.
    constexpr qint64 kItemCost = 64 * 1024;
    const bool byBytes = p.bytesTotal > 0;
    const qint64 done = p.bytesDone + p.itemsDone * kItemCost;
    const qint64 total = p.bytesTotal + p.itemsTotal * kItemCost;
    // Ten items of 1 MB (1048576 bytes) in all make a total of 1703936; with five items and half
    // the bytes done, 851968 * 1000 / 1703936 gives 500. Without any bytes the items alone move
    // the bar. The cap holds it at 1000 if more gets done than was planned.
    m_bar->setValue(total > 0 ? int(qMin<qint64>(1000, done * 1000 / total)) : 0);
    QString count = QStringLiteral("已完成 %1 / %2 项").arg(p.itemsDone).arg(p.itemsTotal);
    if (byBytes)
        count += QStringLiteral("，%1 / %2").arg(fileSizeText(p.bytesDone), fileSizeText(p.bytesTotal));
    m_count->setText(count);
    // The estimate uses the same weighted work as the bar, so the two agree on how far things are.
    const QString left = timeLeftText(m_clock.elapsed(), done, total);
    if (m_paused)
        m_time->setText(QStringLiteral("已暂停"));
    else
        m_time->setText(left.isEmpty() ? QStringLiteral("剩余时间：正在计算……") : QStringLiteral("剩余时间：") + left);
}

QString FileOperationDialog::currentText() const
{
    return m_current->text();
}

QString FileOperationDialog::countText() const
{
    return m_count->text();
}

QString FileOperationDialog::routeText() const
{
    return m_route->text();
}

QString FileOperationDialog::timeText() const
{
    return m_time->text();
}
