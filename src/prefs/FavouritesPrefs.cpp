#include "prefs/FavouritesPrefs.h"

#include "prefs/PrefsNumbers.h"
#include "utils/XMLElement.h"

namespace {

struct SwitchEntry
{
    const char* tag;
    bool FavouritesPrefs::*member;
};

const SwitchEntry kSwitches[] = {
    {"immediateVaultImport", &FavouritesPrefs::immediateVaultImport_},
    {"immediateExternalImport", &FavouritesPrefs::immediateExternalImport_},
    {"showHiddenFiles", &FavouritesPrefs::showHiddenFiles_},
    {"addFolder", &FavouritesPrefs::addFolder_},
    {"relativeFilename", &FavouritesPrefs::relativeFilename_},
    {"importEmptyDirectories", &FavouritesPrefs::importEmptyDirectories_},
};

} // namespace

FavouritesPrefs::FavouritesPrefs(int32_t scope, bool showImmediateImport, int32_t editorOptions)
    : Preferences(QString::fromLatin1(KEY), QStringLiteral("Media bins"), scope),
      showImmediateImport_(showImmediateImport),
      editorOptions_(editorOptions)
{
    FavouritesPrefs::setDefaults();
}

FavouritesPrefs::FavouritesPrefs(const FavouritesPrefs& other) = default;

FavouritesPrefs& FavouritesPrefs::operator=(const FavouritesPrefs& other)
{
    if (this == &other)
        return *this;
    Preferences::operator=(other);
    favourites_ = other.favourites_;
    showImmediateImport_ = other.showImmediateImport_;
    for (const SwitchEntry& entry : kSwitches)
        this->*entry.member = other.*entry.member;
    deleteClipAction_ = other.deleteClipAction_;
    deleteClipPrevention_ = other.deleteClipPrevention_;
    editorOptions_ = other.editorOptions_;
    return *this;
}

QString FavouritesPrefs::getKey() const
{
    return QString::fromLatin1(KEY);
}

FavouritesPrefs::~FavouritesPrefs() = default;

Preferences* FavouritesPrefs::clone() const
{
    return new FavouritesPrefs(*this);
}

bool FavouritesPrefs::operator==(const Preferences& other) const
{
    if (other.getKey() != getKey())
        return false;
    const auto* o = dynamic_cast<const FavouritesPrefs*>(&other);
    if (!o || favourites_ != o->favourites_ || deleteClipAction_ != o->deleteClipAction_ ||
        deleteClipPrevention_ != o->deleteClipPrevention_)
        return false;
    for (const SwitchEntry& entry : kSwitches) {
        if (this->*entry.member != o->*entry.member)
            return false;
    }
    return true;
}

bool FavouritesPrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void FavouritesPrefs::setDefaults()
{
    favourites_.clear();
    immediateVaultImport_ = true;
    immediateExternalImport_ = true;
    showHiddenFiles_ = false;
    addFolder_ = true;
    relativeFilename_ = false;
    importEmptyDirectories_ = true;
    deleteClipAction_ = TRASH_EMPTIED_ON_CLOSE;
    deleteClipPrevention_ = PREVENT_ALL;
}

XMLElement* FavouritesPrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    for (const QString& folder : favourites_)
        element->addChild(new XMLElement("favourite", folder.toStdString()));
    for (const SwitchEntry& entry : kSwitches)
        element->addChild(new XMLElement(entry.tag, this->*entry.member ? "true" : "false"));
    element->addChild(new XMLElement("deleteClipAction", PrefsNumbers::formatInt(deleteClipAction_)));
    element->addChild(new XMLElement("deleteClipPrevention", PrefsNumbers::formatInt(deleteClipPrevention_)));
    return element;
}

void FavouritesPrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != KEY)
        return;
    setDefaults();
    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        const std::string& tag = child->getName();
        if (tag == "favourite") {
            favourites_.append(QString::fromStdString(child->getValue()));
            continue;
        }
        if (tag == "deleteClipAction") {
            PrefsNumbers::readIntAnyBase(child->getValue(), deleteClipAction_);
            continue;
        }
        if (tag == "deleteClipPrevention") {
            PrefsNumbers::readIntAnyBase(child->getValue(), deleteClipPrevention_);
            continue;
        }
        for (const SwitchEntry& entry : kSwitches) {
            if (tag == entry.tag)
                this->*entry.member = child->getValue() == "true";
        }
    }
}
