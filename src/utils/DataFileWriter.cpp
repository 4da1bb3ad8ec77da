#include "utils/DataFileWriter.h"

#include "utils/ApplicationLog.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Makes the rename itself durable; a folder that cannot be synced (some
// network file systems) is no reason to call the save failed.
void syncParentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

DataFileWriter::DataFileWriter(const std::string& path) : path_(path)
{
}

DataFileWriter::~DataFileWriter()
{
    abandon();
}

bool DataFileWriter::fail(const std::string& what, int err)
{
    error_ = what + " " + tempPath();
    if (err != 0)
        error_ += std::string(": ") + std::strerror(err);
    ApplicationLog::log("ERROR: " + error_ + "; " + path_ + " left unchanged");
    abandon();
    return false;
}

bool DataFileWriter::open(const std::string& headerLine, unsigned bufferSize)
{
    abandon();
    error_.clear();
    if (path_.empty()) {
        error_ = "No file name given";
        return false;
    }
    file_ = std::fopen(tempPath().c_str(), "wb");
    if (!file_)
        return fail("Unable to create", errno);
    if (std::fputs(headerLine.c_str(), file_) == EOF)
        return fail("Unable to write", errno);
    buffer_ = std::make_unique<IOWriteBuffer>(file_, bufferSize);
    buffer_->streaming_ = true;
    return true;
}

bool DataFileWriter::commit()
{
    if (!file_ || !buffer_) {
        error_ = "No file open for " + path_;
        return false;
    }
    errno = 0;
    if (!buffer_->flush())
        return fail("Unable to write", errno);
    buffer_.reset();
    if (std::fflush(file_) != 0)
        return fail("Unable to write", errno);
    if (::fsync(fileno(file_)) != 0)
        return fail("Unable to sync", errno);
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        const int err = errno;
        ::unlink(tempPath().c_str());
        return fail("Unable to close", err);
    }
    if (std::rename(tempPath().c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(tempPath().c_str());
        error_ = "Unable to rename " + tempPath() + " to " + path_ + ": " + std::strerror(err);
        ApplicationLog::log("ERROR: " + error_);
        return false;
    }
    syncParentFolder(path_);
    return true;
}

void DataFileWriter::abandon()
{
    buffer_.reset();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        ::unlink(tempPath().c_str());
    }
}
