#pragma once
// The thread the property frames' windows live on, as the platform's frames
// have one: every page call of the studio runs here, one after the other, in
// the order the calls were made.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace zk::studio {

class UiThread {
  public:
    UiThread();
    ~UiThread();  // runs what was queued, then ends
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Runs `work` on the thread and waits for its result (or its exception).
    template <typename Work>
    std::invoke_result_t<Work> call(Work work) {
        std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

  private:
    void post(std::function<void()> work);
    void run();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace zk::studio
