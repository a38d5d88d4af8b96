// Another program on the X server, for the tests of drags between programs: a small window
// at a given place that starts a drag of a URI list when the mouse is pressed and dragged on it,
// and takes drops, printing what it was given. Lines on standard output:
//   ready            the window is on the screen
//   dragged ACTION   its drag ended, with the action the target answered (copy, move, link, none)
//   dropped HEX      a drop arrived: the bytes of its text/uri-list, in hexadecimal
// Usage: drag_peer X Y [URI-LIST-FILE]
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

class Peer final : public QWidget
{
public:
    explicit Peer(QByteArray offer)
        : m_offer(std::move(offer))
    {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("drag peer"));
        setFixedSize(80, 80);
    }

protected:
    void showEvent(QShowEvent *) override
    {
        QTimer::singleShot(200, [] { say("ready"); });
    }
    void mousePressEvent(QMouseEvent *event) override { m_pressedAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_offer.isEmpty() || !(event->buttons() & Qt::LeftButton) || m_dragging
            || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        auto *drag = new QDrag(this);
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("text/uri-list"), m_offer);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        say(QByteArray("dragged ")
            + (action == Qt::CopyAction        ? "copy"
                    : action == Qt::MoveAction ? "move"
                    : action == Qt::LinkAction ? "link"
                                               : "none"));
        m_dragging = false;
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        say("dropped " + event->mimeData()->data(QStringLiteral("text/uri-list")).toHex());
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    QByteArray m_offer;
    QPoint m_pressedAt;
    bool m_dragging = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QByteArray offer;
    if (argc > 3) {
        QFile file(QFile::decodeName(argv[3]));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        offer = file.readAll();
    }
    Peer peer(offer);
    peer.move(QString::fromLatin1(argv[1]).toInt(), QString::fromLatin1(argv[2]).toInt());
    peer.show();
    return app.exec();
}
