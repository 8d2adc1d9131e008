#pragma once
// The studio's door: one thread accepts every connection and reads each
// request's head itself, so that a connection costs a worker only once its
// whole head has arrived and passed the check (Host header and token). A
// client that sends its head slowly, or nothing, holds a place at the door
// for the head deadline at most, and the places are capped per client and in
// total: when a new connection finds them full, the longest-waiting one of
// that client (or of anyone) that has not sent a complete head makes room.
// Refusals are answered and the connection closed without a worker.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/studio/request_head.h"

namespace zk::studio {

struct DoorLimits {
    int connections = 256;                         // open at once, waiting at the door or served
    int perClient = 64;                            // of those, from one peer address
    std::chrono::milliseconds headDeadline{3000};  // from arriving to a complete head
};

// A connection on its way between the door and a worker.
struct Connection {
    int fd = -1;
    std::string peer;   // the client's address
    std::string bytes;  // read from the socket, not handled yet
};

class ConnectionDoor {
  public:
    // `admits` decides on each complete head (answering false refuses it with
    // 403); `serve` takes each admitted connection and hands it back later.
    ConnectionDoor(int listenFd, DoorLimits limits, std::function<bool(const RequestHead&)> admits,
                   std::function<void(Connection)> serve);
    ~ConnectionDoor();
    ConnectionDoor(const ConnectionDoor&) = delete;
    ConnectionDoor& operator=(const ConnectionDoor&) = delete;

    // Runs the door until stop(); closes every connection it holds then.
    void run();
    void stop();
    // From a worker: the connection waits for its next request (keepOpen) or
    // is closed. Safe from any thread, also after the door stopped.
    void giveBack(Connection connection, bool keepOpen);

  private:
    struct Waiting {
        Connection connection;
        std::chrono::steady_clock::time_point deadline;
        bool closing = false;  // answered and shut for writing: drained, then closed
    };
    void accept();
    void admit(Connection connection);
    bool makeRoom(const std::string& peer, int count, int limit);
    // Reads what arrived; false when the connection is to go.
    bool readFrom(Waiting& waiting);
    // Decides on a complete head: hands the connection on (true) or refuses it.
    bool decide(Waiting& waiting);
    void refuse(Waiting& waiting, const char* statusLine);
    void close(const Connection& connection);
    void takeReturns();

    int listenFd_;
    DoorLimits limits_;
    std::function<bool(const RequestHead&)> admits_;
    std::function<void(Connection)> serve_;
    int wake_ = -1;
    std::vector<Waiting> waiting_;
    std::map<std::string, int> open_;  // per peer, connections open

    std::mutex returnsMutex_;
    std::vector<std::pair<Connection, bool>> returns_;
    bool stopped_ = false;
};

}  // namespace zk::studio
