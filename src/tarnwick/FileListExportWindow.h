#pragma once

#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QThread;
class QTimer;

// The file list window (design TForm3, object "Form3"): lists the names below a
// chosen folder that match a pattern, shows them for reading and editing, and
// saves them as text. The walk runs on a worker; the window stays responsive and
// shows a busy cursor. Controls carry their design names as object names.
class FileListExportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FileListExportWindow(QWidget *parent = nullptr);
    ~FileListExportWindow() override;

    // The folder picker and the save dialog; tests answer them instead. An empty answer is a cancel.
    using Chooser = std::function<QString(QWidget *owner)>;
    void setFolderChooser(Chooser chooser) { m_chooseFolder = std::move(chooser); }
    void setSaveFileChooser(Chooser chooser) { m_chooseSaveFile = std::move(chooser); }

signals:
    // The list is in the text box.
    void listed();
    // A save is over: written, refused, failed or cancelled.
    void saveEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void listFolder(); // Button1Click
    void saveList(); // Button3Click

private:
    void buildControls();
    void comeBackTo(QWidget *control);
    void finishListing();
    void fillText();
    void confirmSave(const QString &path, bool exists);
    void writeList(const QString &path);
    void endSave();
    // The attribute request of the check boxes.
    quint32 attributeRequest() const;
    // From listFolder until the whole list is in the text box.
    bool isListing() const { return m_worker != nullptr || m_fillAt >= 0; }

    QLineEdit *m_pattern = nullptr; // Edit1
    QCheckBox *m_normalFiles = nullptr; // CheckBox2
    QCheckBox *m_readOnlyFiles = nullptr; // CheckBox3
    QCheckBox *m_hiddenFiles = nullptr; // CheckBox4
    QCheckBox *m_systemFiles = nullptr; // CheckBox5
    QCheckBox *m_archiveFiles = nullptr; // CheckBox7
    QCheckBox *m_fullPaths = nullptr; // CheckBox1
    QPushButton *m_listButton = nullptr; // Button1
    QPushButton *m_saveButton = nullptr; // Button3
    QPlainTextEdit *m_text = nullptr; // Memo1

    Chooser m_chooseFolder;
    Chooser m_chooseSaveFile;
    // Shared with the worker, which may outlive a cancelled wait only inside the destructor.
    struct Job
    {
        std::atomic<bool> cancel { false };
        QStringList lines;
    };
    std::shared_ptr<Job> m_job;
    QThread *m_worker = nullptr;
    // A long list goes into the text box a slice per turn of the event loop, so the
    // window keeps answering while the text is laid out.
    QStringList m_fill;
    qsizetype m_fillAt = -1;
    QTimer *m_fillTimer = nullptr;
    bool m_centred = false;
    bool m_saving = false; // from the file chosen until it is written or the save given up
};
