#pragma once

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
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

    const QString &error() const { return m_error; }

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
