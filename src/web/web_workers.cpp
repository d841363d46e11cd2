/*
 * Keeps the workers in a std::list guarded by one mutex. Each thread sets its own ended flag and
 * notifies a condition variable. Every public call first joins the ended workers and drops them.
 * Stopping asks each unfinished worker to stop, waits for the flags, then joins outside the lock.
 */
#include "web/web_workers.h"

#include <algorithm>
#include <system_error>

namespace selvana::web
{

WebWorkers::~WebWorkers()
{
    std::unique_lock lock(mutex_);
    requestStops();
    workerEnded_.wait(lock, [this] { return allEnded(); });
    joinEnded(lock);
}

bool WebWorkers::start(std::function<void()> body, std::function<void()> requestStop)
{
    std::unique_lock lock(mutex_);
    joinEnded(lock);
    // The node is stored before the thread starts, so the lambda can hold a reference to it; list
    // nodes stay in place when others are spliced out.
    Worker &worker = workers_.emplace_back();
    worker.requestStop = std::move(requestStop);
    try {
        // The new thread marks its end under the lock held here, so not before it is stored.
        worker.thread = std::thread([this, &worker, body = std::move(body)] {
            body();
            std::lock_guard ending(mutex_);
            worker.ended = true;
            workerEnded_.notify_all();
        });
    } catch (const std::system_error &) {
        // std::thread throws system_error when no thread can start; removing the empty node keeps
        // it from ever counting as running.
        workers_.pop_back();
        return false;
    }
    return true;
}

bool WebWorkers::stopAll(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    requestStops();
    workerEnded_.wait_for(lock, limit, [this] { return allEnded(); });
    joinEnded(lock);
    return workers_.empty();
}

int WebWorkers::running()
{
    std::unique_lock lock(mutex_);
    joinEnded(lock);
    return static_cast<int>(workers_.size());
}

void WebWorkers::requestStops()
{
    for (Worker &worker : workers_) {
        if (!worker.ended)
            worker.requestStop();
    }
}

bool WebWorkers::allEnded() const
{
    return std::ranges::all_of(workers_, [](const Worker &worker) { return worker.ended; });
}

void WebWorkers::joinEnded(std::unique_lock<std::mutex> &lock)
{
    // Ended nodes are moved out first, so they can be joined without the lock while workers_ stays
    // consistent.
    std::list<Worker> ended;
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (it->ended)
            ended.splice(ended.end(), workers_, it);
        it = next;
    }
    if (ended.empty())
        return;
    // An ended worker only has to leave its lambda, which needs the lock no more.
    lock.unlock();
    for (Worker &worker : ended)
        worker.thread.join();
    lock.lock();
}

WebWorkers &webWorkers()
{
    static WebWorkers workers;
    return workers;
}

} // namespace selvana::web
