#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder for file fixtures, removed with the object.
class TempTree
{
public:
    TempTree();
    ~TempTree();

    const QString &root() const { return m_root; }
    QString path(const QString &relative) const; // root + "/" + relative

    // Creates the file and its folders; returns its full path.
    QString file(const QString &relative, const QByteArray &content = QByteArray());
    QString folder(const QString &relative);
    QString symlink(const QString &relative, const QString &target);

private:
    QTemporaryDir m_dir;
    QString m_root;
};
