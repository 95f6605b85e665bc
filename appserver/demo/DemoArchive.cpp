/*
 * Builds a ZIP archive with libzip without touching the disk. A growable memory source is opened
 * as an archive, the entries are attached to it, and zip_close() writes the finished bytes into
 * the source, from which they are read back. The order matters: until the close, the source holds
 * no archive to read.
 */
#include "appserver/demo/DemoArchive.h"

#include <zip.h>

#include <cstdio>
#include <memory>

namespace qd::server {

namespace {

QString zipErrorText(zip_error_t* e) {
    return QString::fromUtf8(zip_error_strerror(e));
}

// 1 June 2020, 12:00 UTC.
constexpr time_t kFixedTime = 1591012800;

} // namespace

QByteArray DemoArchive::build(const QList<QPair<QString, QByteArray>>& entries, QString* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // The archive is written into a memory source that outlives the archive handle.
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!mem) {
        *error = zipErrorText(&ze);
        zip_error_fini(&ze);
        return {};
    }
    // Closing or discarding the archive gives up one reference to the source. This second one,
    // released by holder, keeps it readable afterwards.
    zip_source_keep(mem);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> holder(mem, &zip_source_free);
    zip_t* archive = zip_open_from_source(mem, ZIP_TRUNCATE, &ze);
    if (!archive) {
        *error = zipErrorText(&ze);
        zip_error_fini(&ze);
        return {};
    }
    zip_error_fini(&ze);
    // The contents must stay alive until zip_close has read them.
    QList<QByteArray> kept;
    for (const auto& [name, content] : entries) {
        // The copy shares its bytes with the entry, and growing the list does not move them, so
        // pointers given to libzip earlier stay valid. The final 0 below tells libzip not to free
        // them.
        kept << content;
        zip_source_t* file =
            zip_source_buffer(archive, kept.last().constData(), zip_uint64_t(content.size()), 0);
        if (!file || zip_file_add(archive, name.toUtf8().constData(), file,
                                  ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // The archive owns the source only once zip_file_add() has succeeded.
            if (file)
                zip_source_free(file);
            *error = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return {};
        }
        // A fixed time keeps the demo store the same from run to run.
        zip_file_set_mtime(archive, zip_uint64_t(zip_get_num_entries(archive, 0) - 1), kFixedTime,
                           0);
    }
    if (zip_close(archive) < 0) {
        *error = QString::fromUtf8(zip_strerror(archive));
        // A failed close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        return {};
    }
    QByteArray out;
    if (zip_source_open(mem) < 0) {
        *error = QStringLiteral("cannot read the archive back");
        return {};
    }
    char buf[8192];
    zip_int64_t n;
    // Ends on 0 at the end of the data or on a negative value for an error; n is tested after the
    // source is closed.
    while ((n = zip_source_read(mem, buf, sizeof buf)) > 0)
        out.append(buf, qsizetype(n));
    zip_source_close(mem);
    if (n < 0) {
        *error = QStringLiteral("cannot read the archive back");
        return {};
    }
    return out;
}

} // namespace qd::server
