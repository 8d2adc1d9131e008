#pragma once
// The progress line on stderr: frames done and frames per second, redrawn in
// place. It appears only on a terminal and only once a render has run for a
// second, so short renders and logs stay quiet.

#include <chrono>
#include <cstdint>

namespace zk::cli {

class Progress {
  public:
    Progress(bool enabled, int64_t totalFrames);
    void frameDone();
    // Ends the line if one was drawn.
    void finish();

  private:
    void draw(double elapsed);

    using Clock = std::chrono::steady_clock;
    bool enabled_;
    int64_t total_;
    int64_t done_ = 0;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDraw_{};
};

}  // namespace zk::cli
