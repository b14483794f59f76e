#include "triggers/folderwalk.h"

#include "platform/filenames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

#include <algorithm>

namespace {

FileTime timeOn(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

FileTime earliestStampFromNowOn()
{
    return timeOn(CLOCK_REALTIME_COARSE);
}

FileTime latestStampSoFar()
{
    return timeOn(CLOCK_REALTIME);
}

FileTime fileTimeOf(const QDateTime& time)
{
    return time.isNull() ? 0 : time.toMSecsSinceEpoch() * 1'000'000;
}

void FolderWalk::Closer::operator()(__dirstream* dir) const
{
    ::closedir(dir);
}

FolderWalk::FolderWalk() = default;
FolderWalk::~FolderWalk() = default;

void FolderWalk::push(Job job)
{
    if (Job* queued = m_queued.value(job.folder)) {
        if (queued->report == Report::AsCreated || job.report == Report::Nothing)
            return;
        if (queued->report == Report::ChangedSince && job.report == Report::ChangedSince) {
            queued->since = std::min(queued->since, job.since);
            return;
        }
        queued->report = job.report;
        queued->since = job.since;
        return;
    }
    m_jobs.push_back(std::move(job));
    m_queued.insert(m_jobs.back().folder, &m_jobs.back());
}

void FolderWalk::clear()
{
    m_jobs.clear();
    m_queued.clear();
    m_open.reset();
}

std::optional<FolderWalk::Job> FolderWalk::takeFolder()
{
    if (m_jobs.empty())
        return std::nullopt;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_queued.remove(job.folder);
    return job;
}

bool FolderWalk::open(const Job& job)
{
    m_open.reset(::opendir(encodeFileName(job.folder).constData()));
    if (!m_open)
        return false;
    m_openJob = job;
    return true;
}

std::optional<FolderWalk::Entry> FolderWalk::next()
{
    while (m_open) {
        const dirent* entry = ::readdir(m_open.get());
        if (!entry) {
            m_open.reset();
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        Entry found;
        found.path = m_openJob.folder + u'/' + decodeFileName(QByteArrayView(name, qstrlen(name)));
        found.isFolder = entry->d_type == DT_DIR;
        const bool wantsTimes = m_openJob.report == Report::ChangedSince;
        if (entry->d_type == DT_UNKNOWN || wantsTimes) {
            struct statx info {};
            if (::statx(::dirfd(m_open.get()), name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_CTIME | STATX_BTIME, &info)
                != 0)
                continue; // gone meanwhile
            found.isFolder = S_ISDIR(info.stx_mode);
            // A folder's status changes with every entry made in it: what
            // makes it new here is its own making, where that is known.
            const statx_timestamp& at = found.isFolder && (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
            found.changedAt = qint64(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
        }
        return found;
    }
    return std::nullopt;
}
