#include "effects/editors/QkvGrainPresetComboBox.h"

#include "clips/RasterClip.h"
#include "effects/GrainParams.h"
#include "metadata/GrainPresetMetaData.h"
#include "utils/KvAssert.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QVariant>

namespace {

constexpr int kBadgeWidth = 13;
constexpr int kBadgeHeight = 12;
constexpr int kFieldGrey = 0x5E;

// 5 x 7 letters: '#' the stroke, '+' its softened corners.
const char* const kLetterG[7] = {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ### "};
const char* const kLetterN[7] = {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"};

int glyphGrey(char c)
{
    switch (c) {
    case '#':
        return 0xDC;
    case '+':
        return 0xA0;
    default:
        return kFieldGrey;
    }
}

// A black frame round the grey field with the letter in light greys; the
// red version maps every grey level v to (v, 0, 0).
QIcon makeBadge(const char* const* letter, bool red)
{
    QImage image(kBadgeWidth, kBadgeHeight, QImage::Format_RGB32);
    for (int y = 0; y < kBadgeHeight; ++y) {
        for (int x = 0; x < kBadgeWidth; ++x) {
            int v = kFieldGrey;
            if (x == 0 || y == 0 || x == kBadgeWidth - 1 || y == kBadgeHeight - 1) {
                v = 0;
            } else {
                const int gx = x - 4;
                const int gy = y - 2;
                if (gx >= 0 && gx < 5 && gy >= 0 && gy < 7)
                    v = glyphGrey(letter[gy][gx]);
            }
            image.setPixel(x, y, red ? qRgb(v, 0, 0) : qRgb(v, v, v));
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

// Built on first use on the GUI thread: pixmaps need the application.
const QIcon& badge(bool noise, bool inPresetFolder)
{
    static const QIcon badges[4] = {
        makeBadge(kLetterG, false),
        makeBadge(kLetterG, true),
        makeBadge(kLetterN, false),
        makeBadge(kLetterN, true),
    };
    return badges[(noise ? 2 : 0) + (inPresetFolder ? 0 : 1)];
}

} // namespace

QkvGrainPresetComboBox::QkvGrainPresetComboBox(int mode, QWidget* parent) : QkvComboBox(parent), mode_(mode)
{
}

QkvGrainPresetComboBox::~QkvGrainPresetComboBox() = default;

QString QkvGrainPresetComboBox::headingText(int mode)
{
    if (mode == GRAIN_PRESETS)
        return tr("Grain Preset");
    if (mode == NOISE_PRESETS)
        return tr("Noise Preset");
    return tr("Grain/Noise Preset");
}

GrainPresetMetaData* QkvGrainPresetComboBox::presetLayer(RasterClip* clip)
{
    return dynamic_cast<GrainPresetMetaData*>(clip->getClipData(GrainPresetMetaData::TYPE_STRING_));
}

bool QkvGrainPresetComboBox::isListed(const GrainParams& preset) const
{
    return (mode_ & (preset.isNoise() ? NOISE_PRESETS : GRAIN_PRESETS)) != 0;
}

UniqueId QkvGrainPresetComboBox::getId(int index) const
{
    UniqueId id;
    if (index <= 0 || index >= count())
        return id;
    const QVariant var = itemData(index, Qt::UserRole);
    KV_ASSERT(var.typeId() == QMetaType::QString);
    id.setFromString(var.toString().toStdString());
    return id;
}

int QkvGrainPresetComboBox::getItem(RasterClip* clip, const GrainParams* params) const
{
    if (!clip || !params)
        return -1;
    GrainPresetMetaData* data = presetLayer(clip);
    KV_ASSERT(data);
    if (!data)
        return -1;
    for (int index = 0; index < count(); ++index) {
        const UniqueId id = getId(index);
        if (!data->hasGrainPreset(id))
            continue;
        GrainParams stored;
        data->grainPresetParams(stored, id);
        if (stored.equals(*params))
            return index;
    }
    return -1;
}

void QkvGrainPresetComboBox::build(RasterClip* clip, const GrainParams* current)
{
    if (!clip)
        return;
    GrainPresetMetaData* data = presetLayer(clip);
    KV_ASSERT(data);
    if (!data)
        return;

    data->importPresetFolder();
    const std::vector<GrainParams>& presets = data->getPresets();

    bool reuse = count() > 0;
    for (int index = 1; reuse && index < count(); ++index)
        reuse = data->hasGrainPreset(getId(index));
    for (size_t i = 0; reuse && i < presets.size(); ++i)
        reuse = getItem(clip, &presets[i]) >= 0;
    // A preset with the same settings as a listed one is found by getItem
    // through the other's entry; it still needs an entry of its own.
    for (size_t i = 0; reuse && i < presets.size(); ++i)
        reuse = !isListed(presets[i]) || findData(QString::fromStdString(presets[i].getIdString())) >= 1;

    if (!reuse) {
        clear();
        addItem(headingText(mode_), QString::fromStdString(UniqueId().toString()));
        for (const GrainParams& preset : presets) {
            if (!isListed(preset))
                continue;
            addItem(badge(preset.isNoise(), preset.isInPresetFolder()), QString::fromStdString(preset.getName()),
                    QString::fromStdString(preset.getIdString()));
        }
    }

    const int k = current ? getItem(clip, current) : -1;
    setCurrentIndex(k >= 1 ? k : 0);
}
