#include "prefs/FileTranslationPrefs.h"

#include "utils/FileLocations.h"
#include "utils/XMLElement.h"

#include <set>

namespace {

const char kKey[] = "filetranslations";

} // namespace

FileTranslationPrefs::FileTranslationPrefs(int32_t scope)
    : Preferences(QString::fromLatin1(kKey), QStringLiteral("File Translations"), scope)
{
    setDefaults();
}

FileTranslationPrefs::FileTranslationPrefs(const FileTranslationPrefs& other) = default;

FileTranslationPrefs& FileTranslationPrefs::operator=(const FileTranslationPrefs& other) = default;

FileTranslationPrefs::~FileTranslationPrefs() = default;

QString FileTranslationPrefs::getKey() const
{
    return QString::fromLatin1(kKey);
}

Preferences* FileTranslationPrefs::clone() const
{
    return new FileTranslationPrefs(*this);
}

bool FileTranslationPrefs::operator==(const Preferences& other) const
{
    if (other.getKey() != getKey())
        return false;
    return translations_ == static_cast<const FileTranslationPrefs&>(other).translations_;
}

bool FileTranslationPrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void FileTranslationPrefs::setDefaults()
{
    translations_.clear();
}

XMLElement* FileTranslationPrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    for (const Translation& t : translations_) {
        auto* translation = new XMLElement("translation");
        translation->addChild(new XMLElement("global", t.first));
        translation->addChild(new XMLElement("local", t.second));
        element->addChild(translation);
    }
    return element;
}

void FileTranslationPrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != kKey)
        return;
    translations_.clear();
    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        if (child->getName() != "translation")
            continue;
        const XMLElement* global = child->findChild("global");
        const XMLElement* local = child->findChild("local");
        if (global && local)
            translations_.emplace_back(global->getValue(), local->getValue());
    }
}

void installFileTranslations(const FileTranslationPrefs& prefs)
{
    FileLocations::clearFileTranslations();
    // The table keeps one pair per prefix (a second pair of the same prefix
    // would replace the first in place), while expanding a path only ever
    // reaches the first pair of a prefix.
    std::set<std::string> installed;
    for (const FileTranslationPrefs::Translation& t : prefs.translations_)
        if (installed.insert(t.first).second)
            FileLocations::setFileTranslation(t.first, t.second);
}
