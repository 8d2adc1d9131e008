/*
 * Runs posted work on one thread in queue order; mutex_ guards both the queue and the ending flag.
 */
#include "hosts/studio/ui_thread.h"

namespace zk::studio {

UiThread::UiThread() : thread_([this] { run(); }) {}

UiThread::~UiThread() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    queued_.notify_all();
    thread_.join();
}

void UiThread::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    queued_.notify_all();
}

void UiThread::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return ending_ || !queue_.empty(); });
            // An empty queue here means ending_ is set, so work queued before destruction still
            // runs.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so other threads can post meanwhile.
        work();
    }
}

}  // namespace zk::studio
