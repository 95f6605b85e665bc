/*
 * Applies the process settings one after another without reporting failures; a TZ that already has
 * a value is left alone.
 */
#include "appserver/server/ServerProcess.h"

#include <QByteArray>
#include <QtGlobal>

#include <csignal>
#include <malloc.h>
#include <sys/stat.h>

namespace qd::server {

void prepareServerProcess() {
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    std::signal(SIGPIPE, SIG_IGN);
    ::umask(077);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

} // namespace qd::server
