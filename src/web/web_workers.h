#pragma once
// The owner of the threads that carry out web exchanges. Every worker is a thread of this
// owner: one that has ended is joined the next time the owner is used, and stopAll tells every
// worker to stop and joins it, so that the process can end without a thread left behind.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace selvana::web
{

class WebWorkers
{
  public:
    WebWorkers() = default;
    ~WebWorkers(); // stops every worker and joins it, however long that takes
    WebWorkers(const WebWorkers &) = delete;
    WebWorkers &operator=(const WebWorkers &) = delete;

    // Runs `body` on a new thread. `requestStop` must make `body` return soon; it is called
    // from another thread. False when no thread can be started (then neither is called).
    bool start(std::function<void()> body, std::function<void()> requestStop);

    // Tells every worker to stop and waits at most `limit` for them to end, joining each that
    // does. True when no worker is left.
    bool stopAll(std::chrono::milliseconds limit);

    // Workers whose body has not returned yet.
    int running();

  private:
    struct Worker {
        std::thread thread;
        std::function<void()> requestStop;
        bool ended = false;
    };
    // These three need the lock held.
    void requestStops();
    bool allEnded() const;
    void joinEnded(std::unique_lock<std::mutex> &lock); // unlocks while it joins

    std::mutex mutex_;
    std::condition_variable workerEnded_;
    std::list<Worker> workers_; // nodes stay in place while their thread runs
};

// The process's web workers.
WebWorkers &webWorkers();

} // namespace selvana::web
