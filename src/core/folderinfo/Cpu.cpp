#include "core/folderinfo/Cpu.h"

#include "core/system/SystemLoad.h"

namespace {

const QString kNoProcessorObject = QStringLiteral("Unable to locate the \"Processor\" performance object");
const QString kNoUsageCounter = QStringLiteral("Unable to locate the \"% of CPU usage\" performance counter");
const QString kIndexOutOfBounds = QStringLiteral("CPU index out of bounds");

struct StatLine
{
    QByteArray name; // "cpu" or "cpuN"
    qint64 idle = 0; // idle + iowait, in ticks
    qint64 total = 0; // user..steal, in ticks
    bool hasIdle = false;
};

// "cpu  user nice system idle iowait irq softirq steal guest guest_nice"; guest time is
// already inside user, so only the first eight fields add up to the elapsed time.
bool parseCpuLine(const char *p, const char *end, StatLine &out)
{
    const char *nameEnd = p;
    while (nameEnd < end && *nameEnd != ' ')
        ++nameEnd;
    out.name = QByteArray(p, nameEnd - p);
    p = nameEnd;
    int field = 0;
    while (p < end && field < 8) {
        while (p < end && *p == ' ')
            ++p;
        if (p >= end || *p < '0' || *p > '9')
            break;
        qint64 v = 0;
        while (p < end && *p >= '0' && *p <= '9')
            v = v * 10 + (*p++ - '0');
        if (field == 3 || field == 4)
            out.idle += v;
        out.total += v;
        ++field;
    }
    out.hasIdle = field >= 4;
    return true;
}

qint64 toHundredNanoseconds(qint64 ticks, qint64 ticksPerSecond, qint64 divisor)
{
    return qint64(__int128(ticks) * 10000000 / (__int128(ticksPerSecond) * divisor));
}

} // namespace

Cpu::Cpu(StatSource source, qint64 ticksPerSecond)
    : m_source(std::move(source))
    , m_ticksPerSecond(ticksPerSecond > 0 ? ticksPerSecond : 100)
{
}

Cpu &Cpu::instance()
{
    static Cpu cpu(&SystemLoad::readProcStat, SystemLoad::clockTicksPerSecond());
    return cpu;
}

bool Cpu::CollectCpuSample(QString *error)
{
    m_text = m_source();
    StatLine total;
    bool haveTotal = false;
    // Small on every machine; a plain vector of lines keeps the parse in one pass.
    std::vector<StatLine> processors;
    processors.reserve(m_instanceCount > 0 ? size_t(m_instanceCount) : 8);
    const char *p = m_text.constData();
    const char *end = p + m_text.size();
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        if (lineEnd - p >= 3 && p[0] == 'c' && p[1] == 'p' && p[2] == 'u') {
            StatLine line;
            parseCpuLine(p, lineEnd, line);
            if (line.name == "cpu") {
                total = line;
                haveTotal = true;
            } else {
                processors.push_back(line);
            }
        }
        p = lineEnd + 1;
    }
    if (!haveTotal) {
        if (error)
            *error = kNoProcessorObject;
        return false;
    }
    if (!total.hasIdle) {
        if (error)
            *error = kNoUsageCounter;
        return false;
    }

    if (m_instanceCount == -1) {
        m_instanceCount = int(processors.size()) + 1;
        for (const StatLine &l : processors)
            m_names.append(QString::fromLatin1(l.name));
        m_names.append(QStringLiteral("cpu"));
        m_current.assign(size_t(m_instanceCount), 0);
        m_previous.assign(size_t(m_instanceCount), 0);
    }

    // The total is one processor's share: the mean over the processors listed now. The
    // kernel leaves offline processors out of the list, and the sum line would then jump.
    qint64 sumIdle = 0, sumTime = 0;
    for (const StatLine &l : processors) {
        sumIdle += l.idle;
        sumTime += l.total;
    }
    qint64 listed = qint64(processors.size());
    if (listed == 0) {
        sumIdle = total.idle;
        sumTime = total.total;
        listed = 1;
    }
    for (int i = 0; i < m_instanceCount; ++i) {
        m_previous[size_t(i)] = m_current[size_t(i)];
        if (i == m_instanceCount - 1) {
            m_current[size_t(i)] = toHundredNanoseconds(sumIdle, m_ticksPerSecond, listed);
            continue;
        }
        // Matched by position while the set of processors is unchanged, by name otherwise;
        // a processor gone offline keeps its last counter.
        const QByteArray name = m_names[i].toLatin1();
        const StatLine *line
            = size_t(i) < processors.size() && processors[size_t(i)].name == name ? &processors[size_t(i)] : nullptr;
        if (!line)
            for (const StatLine &l : processors)
                if (l.name == name)
                    line = &l;
        if (line)
            m_current[size_t(i)] = toHundredNanoseconds(line->idle, m_ticksPerSecond, 1);
    }
    m_previousTime = m_currentTime;
    m_currentTime = toHundredNanoseconds(sumTime, m_ticksPerSecond, listed);
    ++m_samples;
    return true;
}

int Cpu::GetCpuInstanceCount(QString *error)
{
    if (m_instanceCount == -1)
        CollectCpuSample(error);
    return m_instanceCount;
}

bool Cpu::GetCpuInstanceUsage(int index, double &usage, QString *error)
{
    if (m_instanceCount == -1 && !CollectCpuSample(error))
        return false;
    if (index < 0 || index >= m_instanceCount) {
        if (error)
            *error = kIndexOutOfBounds;
        return false;
    }
    if (m_samples < 2 || m_currentTime == m_previousTime) {
        usage = 0;
        return true;
    }
    usage = 1.0 - double(m_current[size_t(index)] - m_previous[size_t(index)]) / double(m_currentTime - m_previousTime);
    return true;
}
