#include "utils/DataFileWriter.h"

#include "utils/ApplicationLog.h"

#include <cerrno>
#include <cstring>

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
    replacement_ = std::make_unique<FileReplacement>(path_);
    if (!replacement_->begin()) {
        error_ = replacement_->errorString();
        replacement_.reset();
        return false;
    }
    file_ = replacement_->openStream();
    if (!file_)
        return fail("Unable to open", errno);
    if (std::fputs(headerLine.c_str(), file_) == EOF)
        return fail("Unable to write", errno);
    buffer_ = std::make_unique<IOWriteBuffer>(file_, bufferSize);
    buffer_->streaming_ = true;
    return true;
}

bool DataFileWriter::commit()
{
    if (!file_ || !buffer_ || !replacement_) {
        error_ = "No file open for " + path_;
        return false;
    }
    errno = 0;
    if (!buffer_->flush())
        return fail("Unable to write", errno);
    buffer_.reset();
    if (std::fflush(file_) != 0)
        return fail("Unable to write", errno);
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        return fail("Unable to close", errno);
    // Syncs, renames over NAME and syncs the folder; logs its own failures.
    const bool committed = replacement_->commit();
    if (!committed)
        error_ = replacement_->errorString();
    replacement_.reset();
    return committed;
}

void DataFileWriter::abandon()
{
    buffer_.reset();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    replacement_.reset();
}
