#pragma once
// The process-wide settings qd-appserver makes before anything else runs. Everything that runs
// the server in a process of its own making (the program, the benchmarks) calls this first, so
// the server is measured and tested in the set-up it ships with.

namespace qd::server {

/// Sets, once per process and before any thread starts:
/// - TZ to ":/etc/localtime" when it is unset: every date of an answer goes through the C
///   library's local-time conversion, and without TZ glibc re-reads the zone file on each call;
/// - SIGPIPE ignored: a client that hangs up mid-answer is a failed write, not a dead server;
/// - umask 077: everything the server writes (store, logs, keys, mail) is for its owner only;
/// - a fixed malloc mmap threshold of 256 KB: request bodies and answers run to megabytes, and
///   with a fixed threshold such buffers go back to the system when freed instead of the heap
///   keeping their pages.
void prepareServerProcess();

} // namespace qd::server
