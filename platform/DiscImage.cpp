#include "platform/DiscImage.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <QFile>
#include <QFileInfo>

namespace {

QString isoErrorText(int code)
{
    const char *text = iso_error_to_msg(code);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("błąd %1").arg(code);
}

[[noreturn]] void raise(const QString &what, int code)
{
    throw DiscError(QStringLiteral("%1: %2.").arg(what, isoErrorText(code)));
}

// A name of the image root: one plain name, as the folder layer allows.
void checkRootName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        throw DiscError(QStringLiteral("Nieprawidłowa nazwa w obrazie płyty: „%1”.").arg(name));
}

} // namespace

DiscImage::DiscImage(const QString &volumeId)
{
    initDiscLibraries();
    IsoImage *image = nullptr;
    const int rc = iso_image_new(volumeId.toLatin1().constData(), &image);
    if (rc < 0)
        raise(QStringLiteral("Nie można utworzyć obrazu płyty"), rc);
    m_image = image;
    // Links stay links, device and socket files stay out: a data folder
    // holds neither, and a disc cannot carry them usefully.
    iso_tree_set_follow_symlinks(m_image, 0);
    iso_tree_set_ignore_special(m_image, 1 | 2 | 4 | 8);
}

DiscImage::~DiscImage()
{
    if (auto *source = static_cast<burn::burn_source *>(m_source)) {
        // Stop the generator thread libisofs started for the stream.
        if (!source->read && source->cancel)
            source->cancel(source);
        burn::burn_source_free(source);
    }
    if (m_image)
        iso_image_unref(m_image);
}

QString DiscImage::defaultVolumeId()
{
    return QStringLiteral("ARCHIWUM");
}

void DiscImage::addFolderAs(const QString &path, const QString &name)
{
    checkRootName(name);
    if (!QFileInfo(path).isDir())
        throw DiscError(QStringLiteral("Nie znaleziono folderu %1.").arg(path));
    IsoDir *dir = nullptr;
    int rc = iso_tree_add_new_dir(iso_image_get_root(m_image), name.toUtf8().constData(), &dir);
    if (rc < 0)
        raise(QStringLiteral("Nie można dodać folderu %1 do obrazu płyty").arg(name), rc);
    rc = iso_tree_add_dir_rec(m_image, dir, QFile::encodeName(path).constData());
    if (rc < 0)
        raise(QStringLiteral("Nie można dodać folderu %1 do obrazu płyty").arg(path), rc);
}

void DiscImage::addFile(const QString &path)
{
    const int rc = iso_tree_add_node(m_image, iso_image_get_root(m_image), QFile::encodeName(path).constData(), nullptr);
    if (rc < 0)
        raise(QStringLiteral("Nie można dodać pliku %1 do obrazu płyty").arg(path), rc);
}

qint64 DiscImage::size()
{
    if (m_taken)
        throw DiscError(QStringLiteral("Obraz płyty został już nagrany."));
    if (m_source) {
        auto *source = static_cast<burn::burn_source *>(m_source);
        return qint64(source->get_size(source));
    }
    IsoWriteOpts *opts = nullptr;
    // Profile 1: ISO level 3 with Rock Ridge; Joliet added for Windows.
    int rc = iso_write_opts_new(&opts, 1);
    if (rc < 0)
        raise(QStringLiteral("Nie można przygotować obrazu płyty"), rc);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_joliet(opts, 1);
    iso_write_opts_set_joliet_longer_paths(opts, 1);
    iso_write_opts_set_allow_deep_paths(opts, 1);
    // Readable by everybody on any system, no owner of this PC: mode 1
    // puts default permissions, uid and gid in place of the PC's own.
    iso_write_opts_set_replace_mode(opts, 1, 1, 1, 1);
    iso_write_opts_set_always_gmt(opts, 1);
    ::burn_source *source = nullptr;
    rc = iso_image_create_burn_source(m_image, opts, &source);
    iso_write_opts_free(opts);
    if (rc < 0)
        raise(QStringLiteral("Nie można utworzyć obrazu płyty"), rc);
    // libisofs declares the libburn source type on its own; it is the same
    // structure.
    m_source = source;
    return size();
}

void *DiscImage::takeSource()
{
    size();
    void *source = m_source;
    m_source = nullptr;
    m_taken = true;
    return source;
}
