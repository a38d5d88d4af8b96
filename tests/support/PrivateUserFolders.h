#pragma once

#include <QTemporaryDir>

// Points HOME and the XDG user folders of the test process at an empty folder of this run,
// so a test sees neither the machine's desktop, trash, settings or index, nor writes to them.
// As root it also gets a mount table of its own. Programs the tests start inherit both.
class PrivateUserFolders
{
public:
    PrivateUserFolders();
    bool isValid() const { return m_dir.isValid(); }
    QString runtimeDir() const;

private:
    QTemporaryDir m_dir;
};
