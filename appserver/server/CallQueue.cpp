#include "appserver/server/CallQueue.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace qd::server {

CallQueue::CallQueue(int workers, size_t capacity, int niceness)
    : m_capacity(std::max<size_t>(1, capacity)) {
    for (int i = 0; i < std::max(1, workers); ++i)
        m_workers.emplace_back([this, niceness] { work(niceness); });
}

CallQueue::~CallQueue() {
    stop();
}

bool CallQueue::submit(const std::string& key, Job job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_queued >= m_capacity)
            return false;
        auto& q = m_pending[key];
        if (q.empty())
            m_turns.push_back(key);
        q.push_back(std::move(job));
        ++m_queued;
    }
    m_ready.notify_one();
    return true;
}

void CallQueue::work(int niceness) {
    // On Linux a thread's nice value is its own (setpriority on its thread id).
    if (niceness != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_turns.empty(); });
            if (m_stopping)
                return;
            const std::string key = std::move(m_turns.front());
            m_turns.pop_front();
            auto it = m_pending.find(key);
            job = std::move(it->second.front());
            it->second.pop_front();
            --m_queued;
            // A key with more waiting goes to the back of the line behind every other key.
            if (it->second.empty())
                m_pending.erase(it);
            else
                m_turns.push_back(key);
        }
        job();
    }
}

void CallQueue::stop() {
    std::unordered_map<std::string, std::deque<Job>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_pending);
        m_turns.clear();
        m_queued = 0;
    }
    m_ready.notify_all();
    for (std::thread& t : m_workers)
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
    m_workers.clear();
    // Dropped jobs are destroyed here, outside the lock (their captures may do work).
}

size_t CallQueue::queued() const {
    std::lock_guard lock(m_mutex);
    return m_queued;
}

} // namespace qd::server
