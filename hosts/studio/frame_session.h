#pragma once
// One filter's property frame as the browser shows it: the page logic behind
// it takes the browser's user actions as the platform's messages and answers
// with the active page's state. The studio calls it one action at a time.

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "hosts/common/host_graph.h"

namespace zk::studio {

// The studio's JSON keeps the order in which keys were made, as the pages' does.
using Json = nlohmann::ordered_json;

// An action the page cannot take (an unknown control, a bad value): answered 400.
struct ActionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FrameSession {
  public:
    virtual ~FrameSession() = default;
    // The page session's state (the page shown, its controls, help line,
    // dirty, Apply, the filter's properties) with "title", "activation" (a
    // new number whenever another page is shown), each control's "style", and
    // only what is new since the last state: "messages", "opened", "help", and
    // "color_request" ({id, initial, custom} of a colour dialog to show).
    virtual Json state() = 0;
    // The browser's action: {"action": "click"|"type"|"slide"|"spin"|"hover"|
    // "press"|"release"|"key"|"choose-color"|"tab"|"apply"|"ok"|"cancel"|"help"|"open", ...}.
    // Throws ActionError.
    virtual void act(const Json& action) = 0;
};

// The property frame of a filter of the chain, opened on its page list.
std::unique_ptr<FrameSession> openFrameSession(host::HostFilter& filter);

}  // namespace zk::studio
