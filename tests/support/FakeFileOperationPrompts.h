/*
 * Stands in for the user during a file operation: a test fills the answer queues and hooks, lets
 * the operation run against this object, then reads back what was recorded. A question is recorded
 * first and then takes the front of the queue for its own kind, so answers must be queued in the
 * order those questions will come. No lock guards these fields, so a test on another thread has to
 * synchronise with the operation before touching them.
 */
#pragma once

#include "core/fileops/FileOperationPrompts.h"

#include <QStringList>
#include <deque>
#include <functional>

// Answers a file operation's questions from a script and records what it was told.
// Unscripted questions get the answer that changes nothing.
class FakeFileOperationPrompts final : public FileOperationPrompts
{
public:
    bool confirm(const QString &text) override
    {
        confirmations << text;
        // Runs before the queue is looked at, so the hook can still push the answer to this very
        // question.
        if (onConfirm)
            onConfirm(text);
        if (confirmAnswers.empty())
            return false;
        bool a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    ConflictAnswer askConflict(const Conflict &conflict) override
    {
        conflicts << conflict.target;
        keepBothNames << conflict.keepBothName;
        if (conflictAnswers.empty())
            return { ConflictChoice::Skip, false };
        ConflictAnswer a = conflictAnswers.front();
        conflictAnswers.pop_front();
        return a;
    }
    ErrorAnswer askError(const QString &text) override
    {
        errors << text;
        if (errorAnswers.empty())
            return ErrorChoice::Cancel;
        ErrorAnswer a = errorAnswers.front();
        errorAnswers.pop_front();
        return a;
    }
    void message(const QString &text) override
    {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    void planned(const FileOperationProgress &p) override { plannedProgress = p; }
    void progress(const FileOperationProgress &p) override
    {
        lastProgress = p;
        if (onProgress)
            onProgress(p);
    }
    bool cancelRequested() override
    {
        // The hook comes before the flag is read, so a cancel it sets counts in this same call.
        if (onCancelAsked)
            onCancelAsked();
        return cancel;
    }
    void finished(bool success) override
    {
        finishedCalled = true;
        finishedSuccess = success;
    }

    std::deque<bool> confirmAnswers;
    std::deque<ConflictAnswer> conflictAnswers;
    std::deque<ErrorAnswer> errorAnswers;
    std::function<void(const FileOperationProgress &)> onProgress; // may set cancel
    std::function<void(const QString &)> onConfirm; // sees each question, on the engine's thread
    std::function<void(const QString &)> onMessage; // sees each message, on the engine's thread
    std::function<void()> onCancelAsked; // may set cancel
    bool cancel = false;

    // conflicts and keepBothNames grow together: the same index in both belongs to one conflict.
    QStringList confirmations, conflicts, keepBothNames, errors, messages;
    FileOperationProgress plannedProgress, lastProgress;
    // A false finishedSuccess means failure only once finishedCalled is true.
    bool finishedCalled = false;
    bool finishedSuccess = false;
};
