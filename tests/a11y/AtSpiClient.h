#pragma once

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

// A screen reader's view of this process: atspi_client.py, run beside it, reads the tree
// through AT-SPI while this process answers on its own event loop.
class AtSpiClient
{
public:
    struct Node
    {
        QJsonObject data;
        QString path; // child indexes from the application: "0.3.1"

        QString role() const { return data.value("role").toString(); }
        QString name() const { return data.value("name").toString(); }
        QString description() const { return data.value("description").toString(); }
        QString text() const { return data.value("text").toString(); }
        bool has(const char *state) const { return states().contains(QString::fromLatin1(state)); }
        QStringList states() const { return strings("states"); }
        QStringList actions() const { return strings("actions"); }
        std::vector<Node> children() const
        {
            std::vector<Node> out;
            const QJsonArray list = data.value("children").toArray();
            for (qsizetype i = 0; i < list.size(); ++i)
                out.push_back(
                    { list[i].toObject(), path.isEmpty() ? QString::number(i) : path + '.' + QString::number(i) });
            return out;
        }
        QStringList strings(const char *key) const
        {
            QStringList out;
            for (const QJsonValue &v : data.value(QLatin1String(key)).toArray())
                out << v.toString();
            return out;
        }
    };

    // The tree of this application, with only the windows of that caption read when one is
    // given; an empty node when the client failed (the error is kept).
    Node tree(const QString &window = QString())
    {
        QStringList arguments { "tree", QString::number(QCoreApplication::applicationPid()) };
        if (!window.isNull())
            arguments << window;
        const QByteArray out = run(arguments);
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(out, &parsed);
        if (document.isNull() && m_error.isEmpty())
            m_error = "unreadable tree: " + parsed.errorString();
        return { document.object(), QString() };
    }

    // Runs a node's action as a screen reader's user would.
    bool act(const Node &node, const QString &action)
    {
        run({ "do", QString::number(QCoreApplication::applicationPid()), node.path, action });
        return m_error.isEmpty();
    }

    // The Text interface of a node: its whole text, caret offset and character count.
    QJsonObject text(const Node &node)
    {
        const QByteArray out = run({ "text", QString::number(QCoreApplication::applicationPid()), node.path });
        return QJsonDocument::fromJson(out).object();
    }

    const QString &error() const { return m_error; }

    // The events of this application that a screen reader is told, as they come: the
    // listener runs beside the test, which goes on meanwhile.
    class Listener
    {
    public:
        explicit Listener(const QStringList &types)
        {
            m_process.setProcessChannelMode(QProcess::SeparateChannels);
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
            m_process.start(QStringLiteral("/usr/bin/python3"),
                QStringList { QStringLiteral(TARNWICK_A11Y_DIR "/atspi_client.py"), QStringLiteral("listen"),
                    QString::number(QCoreApplication::applicationPid()) }
                    + types
                    // As a screen reader does: with them the client's copies of names and
                    // descriptions are kept up to date.
                    + QStringList { QStringLiteral("object:property-change:accessible-name"),
                        QStringLiteral("object:property-change:accessible-description") });
            if (!QTest::qWaitFor([this] { return m_ready || m_process.state() == QProcess::NotRunning; }, 30000)
                || !m_ready)
                return;
            // The application hears of new listeners a moment later; a description that changes
            // until its event comes back shows that it sends the events asked for.
            QWidget probe;
            int round = 0;
            m_live = QTest::qWaitFor(
                [&] {
                    const QString text = QStringLiteral("listener probe %1").arg(++round);
                    probe.setAccessibleDescription(text);
                    return QTest::qWaitFor([&] { return seen("description", text); }, 100);
                },
                30000);
            m_events.clear();
        }
        ~Listener()
        {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
        // True once the application's events reach the listener.
        bool live() const { return m_live; }
        QString failure() { return QString::fromUtf8(m_process.readAllStandardError()) + log(); }
        const std::vector<QJsonObject> &events() const { return m_events; }
        void clear() { m_events.clear(); }
        // Waits until an event for which test holds has come; false when none came in time.
        bool waitFor(const std::function<bool(const QJsonObject &)> &test, int timeoutMs = 10000)
        {
            return QTest::qWaitFor(
                [&] {
                    for (const QJsonObject &event : m_events)
                        if (test(event))
                            return true;
                    return false;
                },
                timeoutMs);
        }
        // The events of one type ("object:state-changed:focused" also matches detail1 = 0).
        std::vector<QJsonObject> ofType(const QString &type) const
        {
            std::vector<QJsonObject> out;
            for (const QJsonObject &event : m_events)
                if (event.value("type").toString() == type)
                    out.push_back(event);
            return out;
        }
        QString log() const
        {
            QStringList lines;
            for (const QJsonObject &event : m_events)
                lines << QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
            return lines.join('\n');
        }

    private:
        bool seen(const char *key, const QString &value) const
        {
            for (const QJsonObject &event : m_events)
                if (event.value(QLatin1String(key)).toString() == value)
                    return true;
            return false;
        }
        void readLines()
        {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line == "ready")
                    m_ready = true;
                else if (!line.isEmpty())
                    m_events.push_back(QJsonDocument::fromJson(line).object());
            }
        }

        QProcess m_process;
        bool m_ready = false;
        bool m_live = false;
        std::vector<QJsonObject> m_events;
    };

    // Every node below node, depth first, for which test holds.
    static std::vector<Node> findAll(const Node &node, const std::function<bool(const Node &)> &test)
    {
        std::vector<Node> found;
        if (test(node))
            found.push_back(node);
        for (const Node &child : node.children())
            for (Node &n : findAll(child, test))
                found.push_back(std::move(n));
        return found;
    }
    static std::optional<Node> find(const Node &node, const QString &role, const QString &name)
    {
        auto found = findAll(node, [&](const Node &n) { return n.role() == role && n.name() == name; });
        if (found.empty())
            return std::nullopt;
        return found.front();
    }

private:
    QByteArray run(const QStringList &arguments)
    {
        m_error.clear();
        ChildProcess client;
        // This process answers the client's questions meanwhile: its event loop runs, and
        // without pauses, since every question waits for the loop's next turn.
        if (!client.start(
                QStringList { QStringLiteral("/usr/bin/python3"), QStringLiteral(TARNWICK_A11Y_DIR "/atspi_client.py") }
                + arguments)) {
            m_error = QString::fromUtf8(client.readStandardError());
            return {};
        }
        if (!client.waitForFinished(120000)) {
            client.kill();
            m_error = QStringLiteral("atspi_client.py did not finish");
            return {};
        }
        if (client.exitCode() != 0)
            m_error = QString::fromUtf8(client.readStandardError()).trimmed();
        return client.readStandardOutput();
    }

    QString m_error;
};
