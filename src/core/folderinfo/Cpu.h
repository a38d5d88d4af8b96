#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The processor load sampler: idle-time counters of every processor and of the
// total over all of them, read from /proc/stat text. The total is the last instance.
// One program-wide instance, used on the user-interface thread only.
class Cpu
{
public:
    using StatSource = std::function<QByteArray()>;

    // ticksPerSecond is the unit of the counters in the text.
    Cpu(StatSource source, qint64 ticksPerSecond);

    static Cpu &instance();

    // Takes one sample; false with the reason when the text holds no usable counters.
    bool CollectCpuSample(QString *error = nullptr);
    // The number of instances, fixed at the first sample (taken here if none exists); -1 when that fails.
    int GetCpuInstanceCount(QString *error = nullptr);
    // The load of one instance over the last two samples as a fraction (1.0 fully busy), not clamped;
    // 0 until two samples with different times exist. False when the index is out of range.
    bool GetCpuInstanceUsage(int index, double &usage, QString *error = nullptr);
    // Nothing to stop: the kernel keeps its counters whether anyone reads them.
    void StopCpuSampling() { }

    // "cpu0", "cpu1", ..., "cpu" (the total), as fixed at the first sample.
    const QStringList &instanceNames() const { return m_names; }

private:
    StatSource m_source;
    qint64 m_ticksPerSecond;
    int m_instanceCount = -1;
    QStringList m_names;
    std::vector<qint64> m_current; // idle time of each instance, 100 ns units
    std::vector<qint64> m_previous;
    qint64 m_currentTime = 0; // 100 ns units of one processor's time
    qint64 m_previousTime = 0;
    int m_samples = 0;
    QByteArray m_text; // reused, so a steady tick allocates nothing new
};
