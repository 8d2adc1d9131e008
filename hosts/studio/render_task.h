#pragma once
// The render button: the chain with its current settings written to the
// command line's output by `zkefx render`'s own code, on a thread of its own,
// with its progress for the page.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "hosts/cli/render.h"

namespace zk::studio {

class RenderTask {
  public:
    ~RenderTask();
    // Starts the job unless one is running (then false). The descriptor of the
    // job's graph file (a file without a name, which nothing outlives) is
    // closed when the render ends.
    bool start(cli::RenderJob job, int graphDescriptor);
    // {"running", "done", "total", "output", "error"}
    nlohmann::json progress() const;

  private:
    mutable std::mutex mutex_;
    std::thread thread_;
    bool running_ = false;
    int64_t done_ = 0;
    int64_t total_ = -1;
    std::string output_;
    std::string error_;
};

}  // namespace zk::studio
