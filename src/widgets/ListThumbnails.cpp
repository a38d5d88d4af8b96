#include "widgets/ListThumbnails.h"

#include "core/namespace/PathParts.h"
#include "widgets/TShellListView.h"
#include "widgets/ThumbnailProvider.h"

#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {

// Pictures kept at once: some screens of the largest view, a few megabytes.
constexpr int kKept = 3000;
// How long to wait for the view to lay out rows that have come.
constexpr int kLayoutWaitMs = 25;

// The picture in the middle of a square the size of a type icon, so that pictures of any
// shape stand where the icons of the other rows stand, with a thin frame that keeps a pale
// picture apart from the background.
QPixmap framed(const QImage &image, const QSize &box, qreal ratio)
{
    const QSize square = box.isValid() ? box : image.size();
    QImage canvas(square, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QImage picture = image.width() > square.width() || image.height() > square.height()
        ? image.scaled(square, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    const QPoint at((square.width() - picture.width()) / 2, (square.height() - picture.height()) / 2);
    QPainter painter(&canvas);
    painter.drawImage(at, picture);
    painter.setPen(QColor(0, 0, 0, 60));
    painter.drawRect(QRect(at, picture.size()).adjusted(0, 0, -1, -1));
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(canvas);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

ListThumbnails::ListThumbnails(TShellListView *list, QListView *view)
    : QObject(list)
    , m_list(list)
    , m_view(view)
    , m_askTimer(new QTimer(this))
{
    m_askTimer->setSingleShot(true);
    m_askTimer->setInterval(0);
    connect(m_askTimer, &QTimer::timeout, this, &ListThumbnails::ask);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ListThumbnails::schedule);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ListThumbnails::schedule);
    QAbstractItemModel *model = m_list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListThumbnails::schedule);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListThumbnails::schedule);
    connect(model, &QAbstractItemModel::modelReset, this, &ListThumbnails::schedule);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ListThumbnails::schedule);
}

void ListThumbnails::setProvider(ThumbnailProvider *provider)
{
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    if (m_provider)
        connect(m_provider, &ThumbnailProvider::ready, this, &ListThumbnails::take);
    folderChanged();
}

bool ListThumbnails::active() const
{
    const auto style = m_list->viewStyle();
    return m_provider
        && (style == TShellListView::ViewStyle::vsIcon || style == TShellListView::ViewStyle::vsSmallIcon);
}

void ListThumbnails::schedule()
{
    if (m_provider && !m_askTimer->isActive())
        m_askTimer->start(0);
}

void ListThumbnails::folderChanged()
{
    ++m_wish;
    m_kept.clear();
    m_asked.clear();
    m_wanted.clear();
    if (m_provider)
        m_provider->want(m_wish, {}, m_box);
    schedule();
}

bool ListThumbnails::current(const Kept &kept, int row) const
{
    const auto stat = m_list->model()->statAt(row);
    return !stat.known() || (stat.modifiedMs == kept.modifiedMs && stat.size == kept.size);
}

QPixmap ListThumbnails::pixmapFor(int row)
{
    if (!active())
        return {};
    const QString path = m_list->pathAt(row);
    auto it = m_kept.find(path);
    if (it == m_kept.end() || !current(*it, row)) {
        schedule();
        return {};
    }
    it->used = ++m_uses;
    return it->pixmap;
}

// The rows that lie in the viewport. Both icon views lay rows out left to right and then
// down, so the rows on screen are one run, found by halving: no row is measured but the
// few the search looks at.
std::vector<int> ListThumbnails::rowsOnScreen() const
{
    std::vector<int> rows;
    const int count = m_list->count();
    const QRect area = m_view->viewport()->rect();
    if (count == 0 || area.isEmpty())
        return rows;
    const QAbstractItemModel *model = m_list->model();
    auto rect = [&](int row) { return m_view->visualRect(model->index(row, 0)); };
    if (!rect(0).isValid() || !rect(count - 1).isValid())
        return rows; // not laid out yet
    // The first row that ends below the top, the first that begins below the bottom.
    auto firstWhere = [&](auto below) {
        int low = 0;
        int high = count;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (below(rect(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const int first = firstWhere([&](const QRect &r) { return r.bottom() >= area.top(); });
    const int end = firstWhere([&](const QRect &r) { return r.top() > area.bottom(); });
    for (int row = first; row < end; ++row) {
        if (rect(row).intersects(area))
            rows.push_back(row);
    }
    return rows;
}

void ListThumbnails::ask()
{
    if (!m_provider)
        return;
    std::vector<QString> paths;
    QHash<QString, std::pair<int, Kept>> asked;
    const qreal ratio = m_view->devicePixelRatioF();
    const QSize box = m_view->iconSize() * ratio;
    if (active()) {
        std::vector<int> rows = rowsOnScreen();
        if (rows.empty() && m_list->count() > 0 && m_view->isVisible()) {
            // The view lays its rows out in batches after they come: asked again once it has.
            m_askTimer->start(kLayoutWaitMs);
            return;
        }
        if (!rows.empty()) {
            // The next screenful, then the one before: where a scroll goes next.
            const int screen = int(rows.size());
            const int first = rows.front();
            const int last = rows.back();
            for (int r = last + 1; r <= std::min(m_list->count() - 1, last + screen); ++r)
                rows.push_back(r);
            for (int r = first - 1; r >= std::max(0, first - screen); --r)
                rows.push_back(r);
        }
        for (int row : rows) {
            TShellFolder *item = m_list->FolderAt(row);
            if (!item || item->IsFolderItem())
                continue;
            const QString path = m_list->pathAt(row);
            if (!path.startsWith(QLatin1Char('/')) || !m_provider->handles(PathParts::nameOf(path)))
                continue;
            const auto kept = m_kept.constFind(path);
            if (kept != m_kept.constEnd() && current(*kept, row))
                continue;
            const auto stat = m_list->model()->statAt(row);
            Kept stamp;
            stamp.modifiedMs = stat.modifiedMs;
            stamp.size = stat.size;
            asked.insert(path, { row, stamp });
            paths.push_back(path);
        }
    }
    m_asked = std::move(asked);
    if (paths == m_wanted && box == m_box)
        return;
    m_wanted = std::move(paths);
    m_box = box;
    m_provider->want(m_wish, m_wanted, m_box);
}

void ListThumbnails::take(quint64 wish, const QString &path, const QImage &image)
{
    if (wish != m_wish)
        return;
    const auto asked = m_asked.constFind(path);
    Kept kept = asked != m_asked.constEnd() ? asked->second : Kept();
    if (!image.isNull())
        kept.pixmap = framed(image, m_box, m_view->devicePixelRatioF());
    kept.used = ++m_uses;
    m_kept.insert(path, kept);
    if (m_kept.size() > kKept)
        trim();
    const int row = asked != m_asked.constEnd() ? asked->first : -1;
    if (row >= 0 && row < m_list->count() && m_list->pathAt(row) == path)
        m_view->update(m_list->model()->index(row, 0));
    else
        m_view->viewport()->update();
}

// The pictures used longest ago go, a tenth at a time.
void ListThumbnails::trim()
{
    std::vector<quint64> uses;
    uses.reserve(size_t(m_kept.size()));
    for (const Kept &kept : std::as_const(m_kept))
        uses.push_back(kept.used);
    auto cut = uses.begin() + std::ptrdiff_t(uses.size() / 10);
    std::nth_element(uses.begin(), cut, uses.end());
    const quint64 oldest = *cut;
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->used <= oldest)
            it = m_kept.erase(it);
        else
            ++it;
    }
}
