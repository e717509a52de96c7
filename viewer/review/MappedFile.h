#pragma once
// A recording's file mapped into memory for reading. The file may grow while
// it is open (today's day file while sampling): remap() maps its new length.
// Pages already read are handed back (release()) so the resident memory stays
// small whatever the file's length; the system keeps them in its page cache.

#include <QFile>
#include <QString>

namespace kel::review {

class MappedFile {
public:
    explicit MappedFile(const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens and maps the file; false with error() set when it cannot be read.
    bool open();
    // Maps the file's present length; true when it changed. A file that got
    // shorter (replaced, cut) sets shrunk().
    bool remap();
    bool shrunk() const { return shrunk_; }

    const char* data() const { return data_; }
    qint64 size() const { return size_; }
    const QString& path() const { return path_; }
    const QString& error() const { return error_; }
    // Lets the system take back the pages of [from, to).
    void release(qint64 from, qint64 to) const;

private:
    QString path_;
    QFile file_;
    const char* data_ = nullptr;
    qint64 size_ = 0;
    bool shrunk_ = false;
    QString error_;
};

}  // namespace kel::review
