// X11 clients of the end-to-end tests' own, for the clipboard's failure states:
//   hold SELECTION...     owns the selections and never answers a request
//   manager good|silent   a clipboard manager: "good" saves the clipboard on request and then
//                         serves it; "silent" owns CLIPBOARD_MANAGER and never answers
//   close WINDOW          asks a window to close, as a window manager's close button does
// Each prints "ready" once it is in place, then runs until it is killed or the display ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keeper/selection.hpp"

using namespace tormel::x11;

namespace {

const auto kNever = Clock::time_point::max();

void ready() {
    std::puts("ready");
    std::fflush(stdout);
}

int hold(Connection& conn, int count, char** names) {
    for (int i = 0; i < count; ++i)
        xcb_set_selection_owner(conn.get(), conn.window(), conn.atom(names[i]), conn.server_time());
    ready();
    while (conn.next_event(kNever)) {
    }
    return 0;
}

// Saves every target the clipboard's owner lists, as a manager does on SAVE_TARGETS.
Offer save_clipboard(Connection& conn, xcb_atom_t clipboard) {
    Offer offer;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    const auto targets = conn.convert(clipboard, conn.atom("TARGETS"), deadline);
    if (!targets) return offer;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->data());
    for (std::size_t i = 0; i < targets->size() / 4; ++i) {
        const std::string name = conn.atom_name(atoms[i]);
        if (name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS")
            continue;
        if (auto data = conn.convert(clipboard, atoms[i], deadline))
            offer.emplace_back(name, std::move(*data));
    }
    return offer;
}

int manager(Connection& conn, bool good) {
    const xcb_atom_t manager = conn.atom("CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard = conn.atom("CLIPBOARD");
    xcb_set_selection_owner(conn.get(), conn.window(), manager, conn.server_time());
    ready();
    std::unique_ptr<SelectionServer> store;
    while (Event e = conn.next_event(kNever)) {
        const auto kind = e->response_type & 0x7f;
        if (kind == XCB_SELECTION_REQUEST) {
            const auto request = *reinterpret_cast<const xcb_selection_request_event_t*>(e.get());
            if (request.selection == manager) {
                if (!good) continue;
                xcb_atom_t answer = XCB_NONE;
                if (request.target == conn.atom("SAVE_TARGETS")) {
                    store =
                        std::make_unique<SelectionServer>(conn, clipboard, save_clipboard(conn, clipboard));
                    if (!store->offer().empty() && store->acquire()) {
                        answer = request.property;
                        xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, request.requestor,
                                            request.property, XCB_ATOM_ATOM, 32, 0, nullptr);
                    }
                    std::printf("saved %zu targets\n", store->offer().size());
                    std::fflush(stdout);
                }
                notify(conn, request, answer);
                continue;
            }
        }
        if (store && !store->handle(*e)) store.reset();
    }
    return 0;
}

int close_window(Connection& conn, xcb_window_t window) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = conn.atom("WM_PROTOCOLS");
    m.data.data32[0] = conn.atom("WM_DELETE_WINDOW");
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
    xcb_flush(conn.get());
    ready();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fputs("usage: x11_client hold SELECTION... | manager good|silent | close WINDOW\n", stderr);
        return 2;
    }
    Connection conn("");
    if (!conn.ok()) return 1;
    const std::string_view mode = argv[1];
    if (mode == "hold") return hold(conn, argc - 2, argv + 2);
    if (mode == "manager") return manager(conn, std::string_view(argv[2]) == "good");
    if (mode == "close")
        return close_window(conn, static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)));
    return 2;
}
