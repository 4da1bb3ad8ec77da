#include "utils/XMLDocument.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>

#include "utils/ApplicationLog.h"
#include "utils/FileReplacement.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n";

bool fileSize(const std::string& path, off_t& size)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = info.st_size;
    return true;
}

} // namespace

XMLDocument::XMLDocument() = default;

XMLDocument::~XMLDocument()
{
    delete root_;
}

void XMLDocument::setRootElement(XMLElement* root)
{
    if (root == root_)
        return;
    delete root_;
    root_ = root;
}

bool XMLDocument::write(FILE* file) const
{
    return writeDocument(file, root_);
}

bool XMLDocument::writeDocument(FILE* file, const XMLElement* root)
{
    if (!file)
        return false;
    const size_t length = sizeof(kDeclaration) - 1;
    if (std::fwrite(kDeclaration, 1, length, file) != length)
        return false;
    return root ? root->writeXML(file, 0) : true;
}

bool XMLDocument::writeFile(const std::string& path) const
{
    FileReplacement save(path);
    if (!save.begin())
        return false;
    FILE* file = save.openStream();
    if (!file)
        return false;
    bool ok = write(file);
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        ApplicationLog::log("ERROR: Unable to write " + save.tempPath() + "; " + save.targetPath() + " left unchanged");
        return false;
    }

    // An unchanged document leaves the old file (and its time stamp) alone.
    off_t oldSize = 0;
    off_t newSize = 0;
    if (save.targetExisted() && fileSize(save.targetPath(), oldSize) && fileSize(save.tempPath(), newSize) &&
        newSize == oldSize) {
        const std::string oldDigest = fileDigest(save.targetPath());
        if (!oldDigest.empty() && oldDigest == fileDigest(save.tempPath())) {
            save.abandon();
            return true;
        }
    }
    return save.commit();
}

std::string XMLDocument::fileDigest(const std::string& path)
{
    // A named pipe in the file's place must not stall the save.
    const int fd = SafeInputFile::openDescriptor(path);
    if (fd < 0)
        return std::string();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::string();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::string();
    return hash.result().toHex().toStdString();
}

bool xmlToByteArray(const XMLElement& element, QByteArray& out, QString& error)
{
    // Written to memory: a temporary file would be visible to (and could be
    // swapped by) other users between being written and read back.
    char* buffer = nullptr;
    size_t length = 0;
    FILE* stream = ::open_memstream(&buffer, &length);
    if (!stream) {
        error = QStringLiteral("Failed to open memory stream for writing");
        return false;
    }
    bool ok = XMLDocument::writeDocument(stream, &element);
    ok = std::fclose(stream) == 0 && ok;
    if (ok)
        out = QByteArray(buffer, static_cast<qsizetype>(length));
    std::free(buffer);
    if (!ok)
        error = QStringLiteral("Failed to write XML to memory");
    return ok;
}

bool xmlFromByteArray(const QByteArray& data, XMLElement*& out, QString& error)
{
    XMLParser parser;
    out = parser.parseString(data.constData());
    if (!out) {
        error = QStringLiteral("Failed to parse byte array");
        return false;
    }
    return true;
}
