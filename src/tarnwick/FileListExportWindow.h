#pragma once

#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QThread;
class QTimer;

// The file list window: lists the names below a chosen folder that match a
// pattern, shows them for reading and editing, and saves them as text. The
// walk runs on a worker; the window stays responsive and shows a busy cursor.
class FileListExportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit FileListExportWindow(QWidget *parent = nullptr);
    ~FileListExportWindow() override;

    // Controls, named as in the window's design.
    QWidget *Panel1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox2 = nullptr; // normal
    QCheckBox *CheckBox3 = nullptr; // read-only
    QCheckBox *CheckBox4 = nullptr; // hidden
    QCheckBox *CheckBox5 = nullptr; // system
    QCheckBox *CheckBox7 = nullptr; // archive
    QCheckBox *CheckBox1 = nullptr; // full paths
    QPushButton *Button1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    // The attribute request of the check boxes.
    quint32 attributeRequest() const;
    // From Button1Click until the whole list is in Memo1.
    bool isListing() const { return m_worker != nullptr || m_fillAt >= 0; }

    // The folder picker and the save dialog; tests answer them instead. An empty answer is a cancel.
    using Chooser = std::function<QString(QWidget *owner)>;
    void setFolderChooser(Chooser chooser) { m_chooseFolder = std::move(chooser); }
    void setSaveFileChooser(Chooser chooser) { m_chooseSaveFile = std::move(chooser); }

public slots:
    void Button1Click();
    void Button3Click();

signals:
    // The list is in Memo1.
    void listed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void finishListing();
    void fillMemo();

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
    // A long list goes into Memo1 a slice per turn of the event loop, so the
    // window keeps answering while the text is laid out.
    QStringList m_fill;
    qsizetype m_fillAt = -1;
    QTimer *m_fillTimer = nullptr;
    bool m_centred = false;
};
