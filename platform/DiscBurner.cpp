/*
 * Writes a disc image to an optical drive or a file-backed pseudo-drive through libburn, and reads
 * it back so the caller can compare. initDiscLibraries starts libburn and libisofs once; scan
 * lists drives, and a DiscDrive grabs one for its lifetime. write wraps the image's source in a
 * hashing source and a fifo, builds a track, session and disc, then polls the drive until it is
 * idle, reporting progress and keeping the sector where the write began. readBack reads from that
 * sector and hashes, giving a DiscWriteResult to set beside write's. Both start by draining
 * libburn's message queue with takeLastMessage, so the message taken afterwards belongs to that
 * operation.
 */
#include "platform/DiscBurner.h"

#include "platform/DiscImage.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>
#include <mutex>

using namespace burn;
// libisofs declares a source type of the same name outside libburn's namespace.
using BurnSource = burn::burn_source;

// scan reads semicolon-separated addresses from this environment variable, and takes only those
// made of "stdio:" followed by an absolute path.
const char *const DiscDrive::ExtraDrivesVariable = "VX_DISC_DRIVES";

namespace {

// If the start-up lambda throws, std::call_once leaves the flag unset, so a later call tries
// again.
std::once_flag g_libsStarted;

// libburn's fixed-size name fields need not end in a NUL, so qstrnlen stops at the field size;
// e.g. a vendor field "ABC" padded with spaces gives "ABC".
QString fixedText(const char *text, int size)
{
    return QString::fromLatin1(text, int(qstrnlen(text, size))).trimmed();
}

// The image passes through this source on its way to the drive, so the
// write knows exactly which bytes the medium was given and can compare them
// with what it reads back.
struct HashingSource
{
    // The wrapped image source, owned here and freed by hashingFree.
    BurnSource *inner = nullptr;
    // Hash of every byte handed to libburn, in order.
    QCryptographicHash md5{QCryptographicHash::Md5};
    qint64 count = 0;
    // Size set through set_size; 0 means none was set, and the size is asked of the inner source.
    off_t fixedSize = 0;
};

HashingSource *hashingOf(BurnSource *s)
{
    return static_cast<HashingSource *>(s->data);
}

// Uses the inner source's plain read if it has one, else read_xt; only positive counts are hashed
// and counted, so end of data (0) and errors add nothing.
int hashingRead(BurnSource *s, unsigned char *buffer, int size)
{
    HashingSource *h = hashingOf(s);
    BurnSource *in = h->inner;
    const int n = in->read ? in->read(in, buffer, size) : in->read_xt(in, buffer, size);
    if (n > 0) {
        h->md5.addData(QByteArrayView(reinterpret_cast<const char *>(buffer), n));
        h->count += n;
    }
    return n;
}

off_t hashingGetSize(BurnSource *s)
{
    HashingSource *h = hashingOf(s);
    return h->fixedSize > 0 ? h->fixedSize : h->inner->get_size(h->inner);
}

int hashingSetSize(BurnSource *s, off_t size)
{
    hashingOf(s)->fixedSize = size;
    return 1;
}

// Cancellation is passed on only to an inner source with no plain read, version 1 or later and a
// cancel function; otherwise it reports success.
int hashingCancel(BurnSource *s)
{
    BurnSource *in = hashingOf(s)->inner;
    if (!in->read && in->version >= 1 && in->cancel)
        return in->cancel(in);
    return 1;
}

void hashingFree(BurnSource *s)
{
    HashingSource *h = hashingOf(s);
    // An image generator still running (a write that failed early) must be
    // told to stop before its source goes away.
    if (h->count < h->inner->get_size(h->inner))
        hashingCancel(s);
    burn_source_free(h->inner);
    delete h;
}

// The source is built as version 1 with read left null, so libburn reads through read_xt and can
// call cancel; refcount 1 belongs to the caller.
BurnSource *newHashingSource(BurnSource *inner)
{
    // libburn frees the structure itself with free().
    auto *s = static_cast<BurnSource *>(std::calloc(1, sizeof(BurnSource)));
    if (!s)
        throw DiscError(QStringLiteral("Brak pamięci na nagrywanie."));
    auto *h = new HashingSource;
    h->inner = inner;
    s->refcount = 1;
    s->read = nullptr;
    s->version = 1;
    s->read_xt = hashingRead;
    s->cancel = hashingCancel;
    s->get_size = hashingGetSize;
    s->set_size = hashingSetSize;
    s->free_data = hashingFree;
    s->data = h;
    return s;
}

// Statuses not listed here, such as spawning or idle, show as Preparing.
DiscWriteProgress::Phase phaseOf(burn_drive_status status)
{
    switch (status) {
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_SYNC:
    case BURN_DRIVE_WRITING_PREGAP:
    case BURN_DRIVE_WRITING_LEADIN:
        return DiscWriteProgress::Writing;
    case BURN_DRIVE_WRITING_LEADOUT:
    case BURN_DRIVE_CLOSING_TRACK:
    case BURN_DRIVE_CLOSING_SESSION:
        return DiscWriteProgress::Finishing;
    default:
        return DiscWriteProgress::Preparing;
    }
}

// Thresholds sit at ten units, so 5 MB shows as "5120 kB" and 15 728 640 bytes as "15 MB"; integer
// division truncates.
QString sizeText(qint64 bytes)
{
    if (bytes >= 10 * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 10 * 1024)
        return QStringLiteral("%1 kB").arg(bytes / 1024);
    return QStringLiteral("%1 B").arg(bytes);
}

// With no reason the text ends in a full stop, e.g. "Nagrywanie nie powiodło się."; otherwise it
// reads "what: reason".
QString withReason(const QString &what, const QString &reason)
{
    return reason.isEmpty() ? what + QLatin1Char('.') : QStringLiteral("%1: %2").arg(what, reason);
}

} // namespace

// libburn queues messages of SORRY or worse and prints none; libisofs messages are neither queued
// nor printed.
void initDiscLibraries()
{
    std::call_once(g_libsStarted, [] {
        if (burn_initialize() != 1)
            throw DiscError(QStringLiteral("Nie można uruchomić biblioteki nagrywania (libburn)."));
        // Messages are queued for our error texts, never printed.
        burn_msgs_set_severities(const_cast<char *>("SORRY"), const_cast<char *>("NEVER"), const_cast<char *>("libburn: "));
        if (iso_init() < 0)
            throw DiscError(QStringLiteral("Nie można uruchomić biblioteki obrazów płyt (libisofs)."));
        iso_set_msgs_severities(const_cast<char *>("NEVER"), const_cast<char *>("NEVER"), const_cast<char *>("libisofs: "));
        // File names on this system are UTF-8 whatever the locale says, so
        // Joliet and Rock Ridge names come out right under LANG=C too.
        iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
    });
}

// Drains every queued message of SORRY or worse and keeps only the last one, so it returns an
// empty string when nothing is queued.
QString DiscDrive::takeLastMessage()
{
    QString last;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, osErrno = 0;
    while (burn_msgs_obtain(const_cast<char *>("SORRY"), &code, text, &osErrno, severity) == 1)
        last = QString::fromLocal8Bit(text).trimmed();
    return last;
}

QList<DiscDriveInfo> DiscDrive::scan()
{
    initDiscLibraries();
    QList<DiscDriveInfo> drives;
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    int rc;
    // burn_drive_scan returns 0 while scanning is still going, so the loop polls every 10 ms; a
    // negative result lists no scanned drives but still offers the extra ones.
    while ((rc = burn_drive_scan(&infos, &count)) == 0)
        QThread::msleep(10);
    if (rc > 0) {
        for (unsigned int i = 0; i < count; ++i) {
            char adr[BURN_DRIVE_ADR_LEN] = {};
            // A drive whose address cannot be read cannot be grabbed later by address, so it is
            // not listed.
            if (burn_drive_d_get_adr(infos[i].drive, adr) <= 0)
                continue;
            drives.append({QString::fromLocal8Bit(adr), fixedText(infos[i].vendor, sizeof infos[i].vendor),
                           fixedText(infos[i].product, sizeof infos[i].product),
                           fixedText(infos[i].revision, sizeof infos[i].revision)});
        }
        // Scanned drives stay locked until freed: give them back at once.
        burn_drive_info_free(infos);
    }
    // Messages left by the scan are thrown away so they do not end up in a later error text.
    takeLastMessage();

    const QString extra = QString::fromLocal8Bit(qgetenv(ExtraDrivesVariable));
    // E.g. "stdio:/tmp/a.iso;stdio:b.iso" offers only the first; mid(6) drops "stdio:". Each drive
    // is opened without loading a medium and released again when it goes out of scope.
    for (const QString &part : extra.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        // Only pseudo-drives on a file: real drives come from the scan.
        if (!address.startsWith(QLatin1String("stdio:")) || !QFileInfo(address.mid(6)).isAbsolute())
            continue;
        try {
            DiscDrive drive(address, false);
            drives.append(drive.info());
        } catch (const DiscError &) {
            // A file that cannot become a drive is not offered.
        }
    }
    return drives;
}

// The address must fit in BURN_DRIVE_ADR_LEN including its NUL, hence >=. On failure the drive
// list is freed and the error carries libburn's last message.
DiscDrive::DiscDrive(const QString &address, bool loadMedium)
{
    initDiscLibraries();
    takeLastMessage();
    QByteArray adr = address.toLocal8Bit();
    if (adr.size() >= BURN_DRIVE_ADR_LEN)
        throw DiscError(QStringLiteral("Zbyt długi adres napędu %1.").arg(address));
    const int rc = burn_drive_scan_and_grab(&m_infos, adr.data(), loadMedium ? 1 : 0);
    if (rc != 1) {
        if (m_infos)
            burn_drive_info_free(m_infos);
        m_infos = nullptr;
        throw DiscError(withReason(QStringLiteral("Nie można otworzyć napędu %1").arg(address), takeLastMessage()));
    }
    m_drive = m_infos[0].drive;
    m_info = {address, fixedText(m_infos[0].vendor, sizeof m_infos[0].vendor),
              fixedText(m_infos[0].product, sizeof m_infos[0].product),
              fixedText(m_infos[0].revision, sizeof m_infos[0].revision)};
}

// Ejects only when m_eject is set and the drive is not a pseudo-drive.
DiscDrive::~DiscDrive()
{
    if (m_drive)
        burn_drive_release(m_drive, m_eject && !isPseudoDrive() ? 1 : 0);
    if (m_infos)
        burn_drive_info_free(m_infos);
}

// Every role other than 1 counts as a pseudo-drive.
bool DiscDrive::isPseudoDrive() const
{
    return burn_drive_get_drive_role(m_drive) != 1;
}

QList<int> DiscDrive::supportedProfiles() const
{
    int count = 0;
    int profiles[64] = {};
    char current[64] = {};
    burn_drive_get_all_profiles(m_drive, &count, profiles, current);
    QList<int> result;
    // The count libburn reports is capped at the array's 64 entries.
    for (int i = 0; i < count && i < 64; ++i)
        result.append(profiles[i]);
    return result;
}

int DiscDrive::currentProfile() const
{
    int profile = 0;
    char name[80];
    // Gives 0 when libburn cannot report a profile.
    return burn_disc_get_profile(m_drive, &profile, name) == 1 ? profile : 0;
}

DiscDrive::Medium DiscDrive::medium() const
{
    // libburn calls every file blank; one that already holds data is taken
    // for a written disc, so that nothing kept there is overwritten.
    if (isPseudoDrive()) {
        const QFileInfo file(m_info.address.mid(6));
        if (file.exists() && (!file.isFile() || file.size() > 0))
            return Medium::Full;
    }
    switch (burn_disc_get_status(m_drive)) {
    case BURN_DISC_EMPTY:
        return Medium::None;
    case BURN_DISC_BLANK:
        return Medium::Blank;
    case BURN_DISC_APPENDABLE:
        return Medium::Appendable;
    case BURN_DISC_FULL:
        return Medium::Full;
    case BURN_DISC_UNSUITABLE:
        return Medium::Unsuitable;
    default:
        return Medium::Unknown;
    }
}

// Capped by m_capacityLimit when it is 0 or more; e.g. a limit of 1 000 000 with a 700 MB medium
// gives 1 000 000.
qint64 DiscDrive::freeBytes() const
{
    burn_write_opts *opts = burn_write_opts_new(m_drive);
    qint64 bytes = burn_disc_available_space(m_drive, opts);
    burn_write_opts_free(opts);
    if (m_capacityLimit >= 0 && bytes > m_capacityLimit)
        bytes = m_capacityLimit;
    return bytes;
}

DiscWriteResult DiscDrive::write(DiscImage &image, const std::function<void(const DiscWriteProgress &)> &progress,
                                 const std::atomic_bool *cancel)
{
    takeLastMessage();
    // Refused before the drive is touched: a medium too small would fail only
    // at its end, after minutes of writing, and be lost.
    const qint64 size = image.size();
    const qint64 free = freeBytes();
    if (size > free) {
        throw DiscError(QStringLiteral("Dane (%1) nie mieszczą się na nośniku w napędzie %2 (wolne miejsce: %3).")
                            .arg(sizeText(size), m_info.address, sizeText(free)));
    }
    // takeSource hands the source over; if wrapping fails it is freed here before rethrowing.
    auto *source = static_cast<BurnSource *>(image.takeSource());
    BurnSource *hashing = nullptr;
    try {
        hashing = newHashingSource(source);
    } catch (...) {
        burn_source_free(source);
        throw;
    }
    // A fifo of 4 MB evens out the image generator against the drive.
    BurnSource *fifo = burn_fifo_source_new(hashing, 2048, 2048, 0);
    burn_track *track = burn_track_create();
    burn_session *session = burn_session_create();
    burn_disc *disc = burn_disc_create();
    burn_write_opts *opts = burn_write_opts_new(m_drive);
    // Frees what libburn built; the hashing source is freed separately afterwards, once its count
    // and hash are no longer needed.
    auto cleanup = [&] {
        burn_write_opts_free(opts);
        burn_disc_free(disc);
        burn_session_free(session);
        burn_track_free(track);
        if (fifo)
            burn_source_free(fifo);
    };

    QString failure;
    if (!fifo) {
        failure = QStringLiteral("Nie można przygotować danych do nagrania.");
    } else {
        // A real drive gets 300 kB of padding after the image: some systems
        // read ahead past the end of a CD track and fail on its last blocks.
        burn_track_define_data(track, 0, isPseudoDrive() ? 0 : 300 * 1024, 1, BURN_MODE1);
        if (burn_track_set_source(track, fifo) != BURN_SOURCE_OK)
            failure = QStringLiteral("Nie można przygotować danych do nagrania.");
        burn_session_add_track(session, track, BURN_POS_END);
        burn_disc_add_session(disc, session, BURN_POS_END);
        // No power calibration and no multi-session, so the disc is closed; underrun protection is
        // on, and speed 0 lets the drive choose.
        burn_write_opts_set_perform_opc(opts, 0);
        burn_write_opts_set_multi(opts, 0);
        burn_write_opts_set_underrun_proof(opts, 1);
        burn_drive_set_speed(m_drive, 0, 0);
        char reasons[BURN_REASONS_LEN] = {};
        // BURN_WRITE_NONE means no write type suits this medium; libburn's reasons go into the
        // error text.
        if (failure.isEmpty() && burn_write_opts_auto_write_type(opts, disc, reasons, 0) == BURN_WRITE_NONE)
            failure = withReason(QStringLiteral("Nośnik w napędzie nie nadaje się do nagrania"),
                                 QString::fromLocal8Bit(reasons).trimmed());
    }
    if (!failure.isEmpty()) {
        cleanup();
        burn_source_free(hashing);
        throw DiscError(failure);
    }

    QElapsedTimer clock;
    clock.start();
    // The write runs in the background; the loops below poll its status.
    burn_disc_write(opts, disc);
    burn_progress p{};
    bool cancelled = false;
    burn_drive_status status;
    // Waiting out the spawning phase keeps the next loop from seeing an idle drive before the
    // write has begun.
    while ((status = burn_drive_get_status(m_drive, &p)) == BURN_DRIVE_SPAWNING)
        QThread::msleep(20);
    qint64 startSector = 0;
    while (status != BURN_DRIVE_IDLE) {
        startSector = p.start_sector;
        // Cancellation is asked of the drive once; the loop still runs until the drive is idle.
        if (cancel && cancel->load() && !cancelled) {
            burn_drive_cancel(m_drive);
            cancelled = true;
        }
        if (progress) {
            DiscWriteProgress info;
            info.phase = phaseOf(status);
            info.sectorsTotal = p.sectors;
            // Clamps the count, e.g. sector 120 of 100 shows 100; when the total is unknown (0),
            // the sector itself is the upper bound.
            info.sectorsWritten = qBound(0, p.sector, p.sectors > 0 ? p.sectors : p.sector);
            info.startSector = p.start_sector;
            info.bufferCapacity = p.buffer_capacity;
            info.bufferFree = p.buffer_available;
            info.elapsedMs = clock.elapsed();
            if (info.sectorsWritten > 0 && info.sectorsTotal >= info.sectorsWritten)
                info.remainingMs = info.elapsedMs * (info.sectorsTotal - info.sectorsWritten) / info.sectorsWritten;
            progress(info);
        }
        QThread::msleep(100);
        status = burn_drive_get_status(m_drive, &p);
    }
    const bool wroteWell = burn_drive_wrote_well(m_drive) == 1;
    // Taken while the write ran: an idle drive reports no progress.
    m_startSector = startSector;
    const QString reason = takeLastMessage();
    cleanup();
    HashingSource *h = hashingOf(hashing);
    // Count and hash are read before the hashing source is freed on the next line.
    DiscWriteResult result{h->count, h->md5.result()};
    burn_source_free(hashing);
    // A cancelled write is reported as cancelled even if the drive also reports a bad write.
    if (cancelled)
        throw DiscError(QStringLiteral("Nagrywanie zostało przerwane."));
    if (!wroteWell)
        throw DiscError(withReason(QStringLiteral("Nagrywanie nie powiodło się"), reason));
    if (progress) {
        DiscWriteProgress done;
        done.phase = DiscWriteProgress::Finishing;
        // Rounds up to whole 2048-byte sectors, e.g. 5000 bytes give 3.
        done.sectorsTotal = done.sectorsWritten = (result.bytes + 2047) / 2048;
        done.elapsedMs = clock.elapsed();
        done.remainingMs = 0;
        progress(done);
    }
    return result;
}

bool DiscDrive::canReadBack() const
{
    const int role = burn_drive_get_drive_role(m_drive);
    // Only drive roles 1, 2 and 4 are accepted; for any other role readBack refuses.
    return role == 1 || role == 2 || role == 4;
}

DiscWriteResult DiscDrive::readBack(qint64 bytes)
{
    takeLastMessage();
    if (!canReadBack())
        throw DiscError(QStringLiteral("Napęd %1 nie odczytuje danych.").arg(m_info.address));
    // A real drive learns the new state of the medium only when asked again.
    if (!isPseudoDrive())
        burn_drive_re_assess(m_drive, 0);
    DiscWriteResult result;
    QCryptographicHash md5(QCryptographicHash::Md5);
    constexpr qint64 Chunk = 32 * 2048;
    QByteArray buffer(Chunk, Qt::Uninitialized);
    // Reading starts where the last write began; e.g. sector 16 gives byte offset 32 768. readBack
    // is meaningful only after write has set m_startSector.
    const off_t start = off_t(m_startSector) * 2048;
    while (result.bytes < bytes) {
        // Reads in chunks of up to 64 kB; the last chunk holds only what remains.
        const qint64 want = qMin(Chunk, bytes - result.bytes);
        off_t got = 0;
        // A failed or short read ends the whole read-back with an error, so the hash covers
        // exactly `bytes` bytes or nothing is returned.
        if (burn_read_data(m_drive, start + result.bytes, buffer.data(), want, &got, 2) <= 0 || got != want)
            throw DiscError(withReason(QStringLiteral("Nie można odczytać nagranych danych z napędu %1").arg(m_info.address),
                                       takeLastMessage()));
        md5.addData(QByteArrayView(buffer.constData(), want));
        result.bytes += want;
    }
    result.md5 = md5.result();
    return result;
}
