/*
 * Maps a file read-only through QFile and keeps the view in step with the file's length. open()
 * refuses a folder, opens the file and calls remap(), which unmaps any earlier view and maps the
 * whole present length. The destructor unmaps the last view.
 */
#include "viewer/review/MappedFile.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kel::review {

MappedFile::MappedFile(const QString& path) : path_(path), file_(path) {}

MappedFile::~MappedFile()
{
    if (data_)
        file_.unmap(reinterpret_cast<uchar*>(const_cast<char*>(data_)));
}

bool MappedFile::open()
{
    if (QFileInfo(path_).isDir()) {
        error_ = QStringLiteral("it is a folder");
        return false;
    }
    if (!file_.open(QIODevice::ReadOnly)) {
        error_ = file_.errorString();
        return false;
    }
    remap();
    return error_.isEmpty();
}

bool MappedFile::remap()
{
    const qint64 size = file_.size();
    // A failed map leaves size_ at 0, so a later call maps again rather than returning here.
    if (size == size_ && (data_ || size == 0))
        return false;
    shrunk_ = size < size_;
    if (data_)
        file_.unmap(reinterpret_cast<uchar*>(const_cast<char*>(data_)));
    data_ = nullptr;
    size_ = 0;
    if (size > 0) {
        uchar* p = file_.map(0, size);
        if (!p) {
            error_ = file_.errorString();
            return true;
        }
        data_ = reinterpret_cast<const char*>(p);
#ifdef MADV_SEQUENTIAL
        ::madvise(p, size_t(size), MADV_SEQUENTIAL);
#endif
    }
    size_ = size;
    return true;
}

void MappedFile::release(qint64 from, qint64 to) const
{
#if defined(Q_OS_UNIX) && defined(MADV_DONTNEED)
    static const qint64 page = ::sysconf(_SC_PAGESIZE);
    // Only whole pages inside the range are dropped: with 4096-byte pages, from 5000 and to 13000
    // give start 8192 and end 12288, one page.
    const qint64 start = (from + page - 1) / page * page;
    const qint64 end = std::min(to, size_) / page * page;
    if (data_ && end > start)
        ::madvise(const_cast<char*>(data_) + start, size_t(end - start), MADV_DONTNEED);
#else
    Q_UNUSED(from);
    Q_UNUSED(to);
#endif
}

}  // namespace kel::review
