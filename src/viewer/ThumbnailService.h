#pragma once

#include "widgets/ThumbnailProvider.h"

#include <memory>

// The thumbnails of one file list (ThumbnailProvider), made by ThumbnailLookup on a few
// workers of their own at low priority. The wish the list gave last is worked through in
// its order; a file no longer wanted is dropped from the queue, or stopped at its decoder's
// next read if it is being made. Answers come back queued to the thread the service lives
// on; none comes after the service is gone.
class ThumbnailService final : public ThumbnailProvider
{
    Q_OBJECT
public:
    explicit ThumbnailService(QObject *parent = nullptr);
    ~ThumbnailService() override;

    bool handles(const QString &fileName) const override;
    void want(quint64 wish, const std::vector<QString> &paths, QSize box) override;

    // Files being made or waiting now (tests wait for the workers to be idle).
    int busy() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
