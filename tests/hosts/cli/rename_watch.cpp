/*
 * Counts the files moved onto one name in a folder by queueing inotify events during a callback
 * and draining the queue once it returns.
 */
#include "rename_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace zk::test {

int renamesInto(const std::filesystem::path& folder, const std::string& name,
                const std::function<void()>& run) {
    // Nonblocking, so the read loop ends on an empty queue instead of waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0) return -1;
    if (inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO) < 0) {
        ::close(watch);
        return -1;
    }
    run();
    int count = 0;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && name == event->name) ++count;
            // Records vary in length: len counts the padded name after the header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    return count;
}

}  // namespace zk::test
