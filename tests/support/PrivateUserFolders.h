#pragma once

#include <QTemporaryDir>

// Points HOME and the XDG user folders of the test process at an empty folder of this run,
// so a test sees neither the machine's desktop, trash, settings or index, nor writes to them.
// Programs the tests start inherit it.
class PrivateUserFolders
{
public:
    PrivateUserFolders();
    bool isValid() const { return m_dir.isValid(); }
    QString runtimeDir() const;

private:
    QTemporaryDir m_dir;
};
