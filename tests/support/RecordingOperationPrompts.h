#pragma once

#include "core/fileops/FileOperationPrompts.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

// What a file operation asked and said, kept for the test to read after it; the operation runs on
// a thread of its own, so everything is behind the mutex or atomic.
struct OperationRecord
{
    std::mutex mutex;
    QStringList errors;
    QStringList confirmations;
    std::atomic<int> finished { 0 }; // how many times the operation said it ended
    std::atomic<bool> succeeded { false };
};

// Prompts that say yes, skip conflicts, cancel at the first error, and record it all.
class RecordingPrompts final : public FileOperationPrompts
{
public:
    explicit RecordingPrompts(std::shared_ptr<OperationRecord> record)
        : m_record(std::move(record))
    {
    }
    bool confirm(const QString &text) override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->confirmations << text;
        return true;
    }
    ConflictAnswer askConflict(const Conflict &) override { return { ConflictChoice::Skip, false }; }
    ErrorAnswer askError(const QString &text) override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->errors << text;
        return ErrorChoice::Cancel;
    }
    void message(const QString &text) override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->errors << text;
    }
    void finished(bool success) override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->succeeded = success;
        ++m_record->finished;
    }

private:
    std::shared_ptr<OperationRecord> m_record;
};

// Bytes that no file system compresses away, the same for the same seed.
inline QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &b : bytes)
        b = char(generator.generate());
    return bytes;
}
