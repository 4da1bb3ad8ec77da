#include "qkv/QkvFileDialog.h"

#include <QDir>

#include <memory>

namespace {

bool nativeDialogs = false;

enum class ChooserKind { Open, Save, Folder };

QString runChooser(ChooserKind kind, QWidget* parent, const QString& caption, const QString& dir,
                   const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    // The toolkit's static choosers build exactly this dialog; building it
    // here keeps one path for both kinds and lets tests drive it.
    std::unique_ptr<QFileDialog> dialog;
    if (nativeDialogs) {
        dialog = std::make_unique<QFileDialog>(parent, caption, dir, filter);
    } else {
        options |= QFileDialog::DontUseNativeDialog;
        dialog = std::make_unique<QkvFileDialog>(parent, caption, dir, filter);
    }

    switch (kind) {
    case ChooserKind::Open:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case ChooserKind::Save:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    case ChooserKind::Folder:
        // Qt 6 has no folders-only mode; Directory mode with ShowDirsOnly is it.
        dialog->setFileMode(QFileDialog::Directory);
        break;
    }
    dialog->setOptions(options);
    if (kind != ChooserKind::Folder && selectedFilter && !selectedFilter->isEmpty())
        dialog->selectNameFilter(*selectedFilter);

    const int result = QkvFileDialog::execHook_ ? QkvFileDialog::execHook_(dialog.get()) : dialog->exec();
    if (result != QDialog::Accepted)
        return QString();

    if (kind != ChooserKind::Folder && selectedFilter)
        *selectedFilter = dialog->selectedNameFilter();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

int (*QkvFileDialog::execHook_)(QFileDialog* dialog) = nullptr;

void QkvFileDialog::setUseNativeDialogs(bool on)
{
    nativeDialogs = on;
}

bool QkvFileDialog::useNativeDialogs()
{
    return nativeDialogs;
}

QString QkvFileDialog::cleanFilePath(const QString& path)
{
    // On this platform a backslash is an ordinary character of a file name,
    // not a separator, so only the platform's own separators are turned.
    return QDir::fromNativeSeparators(path);
}

QString QkvFileDialog::cleanDirectoryPath(const QString& path)
{
    if (path.isNull())
        return path;
    QString result = QDir::fromNativeSeparators(path);
    result.replace(QStringLiteral("//"), QStringLiteral("/"));
    // The root keeps its slash: an empty result would read as a cancel.
    if (result.size() > 1 && result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

QString QkvFileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter, QString* selectedFilter, Options options)
{
    return cleanFilePath(runChooser(ChooserKind::Open, parent, caption, dir, filter, selectedFilter, options));
}

QString QkvFileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter, QString* selectedFilter, Options options)
{
    return cleanFilePath(runChooser(ChooserKind::Save, parent, caption, dir, filter, selectedFilter, options));
}

QString QkvFileDialog::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir,
                                            Options options)
{
    return cleanDirectoryPath(
        runChooser(ChooserKind::Folder, parent, caption, dir, QString(), nullptr, options));
}
