#pragma once

#include "core/fileops/FileOperationPrompts.h"

#include <QObject>
#include <QPointer>
#include <functional>

class FileOperationThread;
class TShellListView;

// Deletes the selected rows of a file list on a worker, as the Delete keys and the delete
// button start it: the window hands over only how to make the paths, so a million rows cost
// it nothing. While a delete of the same selection is being prepared, asked about or done,
// another Delete or Shift+Delete starts nothing and beeps: one selection gets one question.
class SelectionDelete final : public QObject
{
public:
    explicit SelectionDelete(TShellListView *list);

    // kind is Delete or Erase. done(success) runs on this object's thread when the operation
    // ends. False when nothing was started (nothing selected, or this selection's delete is under way).
    bool start(FileOperationKind kind, std::function<void(bool success)> done = {});
    // A delete of the selection as it is now is under way.
    bool busy() const;

private:
    TShellListView *m_list;
    bool m_running = false; // the last delete started has not ended
    QPointer<FileOperationThread> m_thread; // its worker
    quint64 m_runs = 0;
    quint64 m_selection = 0; // counts changes of the selection and of the folder shown
    quint64 m_runningSelection = 0; // m_selection when the last delete started
};
