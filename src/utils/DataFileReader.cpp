#include "utils/DataFileReader.h"

#include "utils/SafeInputFile.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {
constexpr int maxHeaderLength = 255;
}

DataFileReader::~DataFileReader()
{
    close();
}

void DataFileReader::close()
{
    buffer_.reset();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool DataFileReader::open(const std::string& path, const std::string& expectedHeader)
{
    close();
    path_ = path;
    header_.clear();
    error_.clear();

    SafeInputFile opened;
    if (!opened.open(path)) {
        if (errno == EISDIR || errno == EINVAL)
            error_ = "Not a data file: " + path;
        else
            error_ = "Unable to open " + path + ": " + std::strerror(errno);
        return false;
    }
    const int64_t size = opened.size();
    file_ = opened.releaseStream();
    if (!file_) {
        error_ = "Unable to open " + path + ": " + std::strerror(errno);
        return false;
    }

    char line[maxHeaderLength + 2] = {};
    if (!std::fgets(line, sizeof(line), file_)) {
        error_ = "Empty data file " + path;
        close();
        return false;
    }
    // fgets stops at a NUL byte without saying so; the position tells the
    // true length of what it consumed.
    const long consumed = std::ftell(file_);
    const size_t length = std::strlen(line);
    if (consumed < 0 || size_t(consumed) != length || length == 0 || line[length - 1] != '\n') {
        error_ = "Missing or overlong header line in " + path;
        close();
        return false;
    }
    header_.assign(line, length);
    if (!expectedHeader.empty() && header_ != expectedHeader) {
        error_ = "Unexpected header line in " + path;
        close();
        return false;
    }

    buffer_ = std::make_unique<IOReadBuffer>(file_, size, int64_t(length));
    if (size > int64_t(length) && !buffer_->isMapped()) {
        error_ = "Unable to map " + path;
        close();
        return false;
    }
    return true;
}

bool DataFileReader::finish()
{
    const bool ok = buffer_ && !buffer_->failed();
    if (buffer_ && !ok)
        error_ = "Truncated or damaged data in " + path_;
    return ok;
}
