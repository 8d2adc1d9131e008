/*
 * Runs one render job at a time on its own thread and keeps its progress under a mutex, so that
 * other threads can poll it while frames are made.
 */
#include "hosts/studio/render_task.h"

#include <unistd.h>

#include <cstdio>

namespace zk::studio {

RenderTask::~RenderTask() {
    if (thread_.joinable()) {
        // A render still going stops at its next frame and leaves no output.
        cli::gInterrupted.store(true);
        thread_.join();
    }
}

bool RenderTask::start(cli::RenderJob job, int graphDescriptor) {
    std::lock_guard lock(mutex_);
    if (running_) return false;
    // A finished thread stays joinable until it is joined. Since running_ is false, that thread
    // has passed its last use of mutex_, so joining it under the lock cannot deadlock.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    done_ = 0;
    total_ = -1;
    output_ = job.output;
    error_.clear();
    job.onFrame = [this](int64_t done, int64_t total) {
        std::lock_guard progressLock(mutex_);
        done_ = done;
        total_ = total;
    };
    thread_ = std::thread([this, job = std::move(job), graphDescriptor] {
        std::string error;
        try {
            cli::runRender(job);
        } catch (const std::exception& e) {
            error = e.what();
        }
        ::close(graphDescriptor);
        std::lock_guard endLock(mutex_);
        running_ = false;
        error_ = error;
        // A successful render of unknown length ends complete: 120 frames done with total -1
        // become 120 of 120.
        if (error.empty() && total_ < 0) total_ = done_;
    });
    return true;
}

nlohmann::json RenderTask::progress() const {
    std::lock_guard lock(mutex_);
    return {{"running", running_},
            {"done", done_},
            {"total", total_},
            {"output", output_},
            {"error", error_}};
}

}  // namespace zk::studio
