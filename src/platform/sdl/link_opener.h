#pragma once
// Opens links (the store page) in the system's own handler. On a Linux desktop the handler,
// xdg-open, is started as a child of the toy and reaped once it has ended, so none is left
// behind as a zombie however long the toy plays on; elsewhere SDL opens the link.
// The link reaches the handler as one argument of its own: no shell ever reads it.
#include <string>
#include <vector>

namespace wl::sdl {

class LinkOpener {
public:
    // Starts the handler for url; false with a one-line reason if it cannot be started.
    bool open(const std::string& url, std::string& why);
    // Collects the handlers that have ended, without waiting for the others: once a frame.
    void reapEnded();
    // Handlers started and not yet reaped.
    size_t running() const { return handlers_.size(); }

private:
    std::vector<int> handlers_;  // their process ids
};

}  // namespace wl::sdl
