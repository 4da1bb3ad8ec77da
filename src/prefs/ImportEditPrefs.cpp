#include "prefs/ImportEditPrefs.h"

#include "utils/XMLElement.h"

namespace {

const char kKey[] = "importedit";

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

ImportEditPrefs::ImportEditPrefs(int32_t scope, int32_t editorOptions)
    : Preferences(QString::fromLatin1(kKey), QStringLiteral("Import edit"), scope), editorOptions_(editorOptions)
{
    setDefaults();
}

ImportEditPrefs::ImportEditPrefs(const ImportEditPrefs& other) = default;

ImportEditPrefs& ImportEditPrefs::operator=(const ImportEditPrefs& other) = default;

ImportEditPrefs::~ImportEditPrefs() = default;

QString ImportEditPrefs::getKey() const
{
    return QString::fromLatin1(kKey);
}

Preferences* ImportEditPrefs::clone() const
{
    return new ImportEditPrefs(*this);
}

bool ImportEditPrefs::operator==(const Preferences& other) const
{
    if (other.getKey() != getKey())
        return false;
    const auto& o = static_cast<const ImportEditPrefs&>(other);
    return rules_ == o.rules_ && oneClipPerEdit_ == o.oneClipPerEdit_ && useSequence_ == o.useSequence_
        && immediateImport_ == o.immediateImport_ && useReferencedMaterialFirst_ == o.useReferencedMaterialFirst_
        && checkVersion_ == o.checkVersion_;
}

bool ImportEditPrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void ImportEditPrefs::setDefaults()
{
    rules_.assign(1, ".");
    oneClipPerEdit_ = false;
    useSequence_ = true;
    immediateImport_ = true;
    useReferencedMaterialFirst_ = false;
    checkVersion_ = true;
}

XMLElement* ImportEditPrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    for (const std::string& rule : rules_)
        element->addChild(new XMLElement("rule", rule));
    element->addChild(new XMLElement("oneClipPerEdit", boolText(oneClipPerEdit_)));
    element->addChild(new XMLElement("useSequence", boolText(useSequence_)));
    element->addChild(new XMLElement("immediateImport", boolText(immediateImport_)));
    element->addChild(new XMLElement("useReferencedMaterialFirst", boolText(useReferencedMaterialFirst_)));
    element->addChild(new XMLElement("checkVersion", boolText(checkVersion_)));
    return element;
}

void ImportEditPrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != kKey)
        return;
    const int32_t options = editorOptions_;
    setDefaults();
    editorOptions_ = options;
    rules_.clear();

    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        const std::string& name = child->getName();
        const bool on = child->getValue() == "true";
        if (name == "rule")
            rules_.push_back(child->getValue());
        else if (name == "oneClipPerEdit")
            oneClipPerEdit_ = on;
        else if (name == "useSequence")
            useSequence_ = on;
        else if (name == "immediateImport")
            immediateImport_ = on;
        else if (name == "useReferencedMaterialFirst")
            useReferencedMaterialFirst_ = on;
        else if (name == "checkVersion")
            checkVersion_ = on;
    }
}
