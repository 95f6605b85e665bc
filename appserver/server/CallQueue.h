#pragma once
// The worker pool that runs calls off the network threads. SQLite work is CPU-bound, so a few
// workers (about one per core) serve everyone; calls wait in one queue per key (the session, or
// the client address before login) and workers take the keys in turn, so one client's heavy
// lists never starve the others. The queue is bounded: a full queue refuses at once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qd::server {

class CallQueue {
public:
    using Job = std::function<void()>;

    /// workers: threads started now (at least 1); capacity: calls that may wait (at least 1);
    /// niceness: added to the workers' scheduling priority (0 = as the process; higher = they
    /// yield the processor to every other thread of the process).
    CallQueue(int workers, size_t capacity, int niceness = 0);
    /// Stops like stop().
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    /// Queues `job` under `key`. False when the queue is full or stopped: the job is not kept
    /// and the caller answers "busy" itself.
    bool submit(const std::string& key, Job job);

    /// Lets running jobs end, drops queued ones (their destructors run, jobs do not) and joins
    /// the workers. Idempotent.
    void stop();

    /// Jobs waiting (not running).
    size_t queued() const;

private:
    void work(int niceness);

    const size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::unordered_map<std::string, std::deque<Job>> m_pending;
    std::list<std::string> m_turns; ///< keys with pending jobs, next to serve first
    size_t m_queued = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace qd::server
