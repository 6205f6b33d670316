// X11 clients of the end-to-end tests' own, for the clipboard's failure states:
//   hold SELECTION...     owns the selections and never answers a request
//   mute SELECTION...     owns the selections, lists its targets and never sends any of them
//   endless SIZE          owns the clipboard and sends UTF8_STRING in pieces without end,
//                         having announced SIZE bytes
//   manager good|silent   a clipboard manager: "good" saves the clipboard on request and then
//                         serves it; "silent" owns CLIPBOARD_MANAGER and never answers
//   close WINDOW          asks a window to close, as a window manager's close button does
//   owner SELECTION       prints the window that owns the selection
//   destroy SELECTION     destroys the window that owns the selection
//   flood COUNT           sends the clipboard's owner COUNT requests for UTF8_STRING as events
//   stall MS              asks for UTF8_STRING, takes the INCR note and reads on only after MS
//                         milliseconds; prints "served" if the owner still sends, else "timed out"
//   multiple sequential|interleaved OUT1 OUT2
//                         asks for UTF8_STRING and text/plain in one MULTIPLE request and reads
//                         both large transfers, one after the other or piece by piece in turn,
//                         into the two files; prints "complete" or what stalled
//   pairs COUNT [PROPS]   asks for UTF8_STRING COUNT times in one MULTIPLE request, into PROPS
//                         properties in turn (16); prints how many pairs came back, how many
//                         were refused, and in how many milliseconds
//   encode NAME FILE...   writes an offer for tormel-keeper's standard input (no display)
// The owners and the manager print "ready" (the owners: and their window) once they are in place, then
// run until they are killed or the display ends.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "keeper/offer_io.hpp"
#include "keeper/selection.hpp"

using namespace tormel::x11;

namespace {

const auto kNever = Clock::time_point::max();

void ready() {
    std::puts("ready");
    std::fflush(stdout);
}

template <typename E>
const E& as(const Event& e) {
    return *reinterpret_cast<const E*>(e.get());
}

std::uint8_t kind(const Event& e) {
    return e->response_type & 0x7f;
}

// Takes a selection and asks the server who owns it: the answer comes after the request is
// done, so a test told "ready" never asks the server before it has made this client the owner
// (on a loaded machine the other connection's request can otherwise be served first).
void take_selection(Connection& conn, xcb_atom_t selection) {
    xcb_set_selection_owner(conn.get(), conn.window(), selection, conn.server_time());
    (void)conn.selection_owner(selection);
}

void own(Connection& conn, int count, char** names) {
    for (int i = 0; i < count; ++i) take_selection(conn, conn.atom(names[i]));
    std::printf("ready 0x%x\n", conn.window());
    std::fflush(stdout);
}

int hold(Connection& conn, int count, char** names) {
    own(conn, count, names);
    while (conn.next_event(kNever)) {
    }
    return 0;
}

void answer_targets(Connection& conn, const xcb_selection_request_event_t& r) {
    const xcb_atom_t targets[] = {conn.atom("TARGETS"), conn.atom("UTF8_STRING"),
                                  conn.atom("text/plain;charset=utf-8"), XCB_ATOM_STRING};
    xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, r.requestor, r.property, XCB_ATOM_ATOM, 32,
                        std::size(targets), targets);
    notify(conn, r, r.property);
}

int mute(Connection& conn, int count, char** names) {
    own(conn, count, names);
    while (Event e = conn.next_event(kNever)) {
        if (kind(e) != XCB_SELECTION_REQUEST) continue;
        const auto& r = as<xcb_selection_request_event_t>(e);
        if (r.target == conn.atom("TARGETS")) answer_targets(conn, r);
    }
    return 0;
}

int endless(Connection& conn, std::uint32_t announced) {
    const xcb_atom_t clipboard = conn.atom("CLIPBOARD");
    take_selection(conn, clipboard);
    std::printf("ready 0x%x\n", conn.window());
    std::fflush(stdout);
    const std::string piece(conn.max_property_bytes(), 'a');
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    while (Event e = conn.next_event(kNever)) {
        if (kind(e) == XCB_SELECTION_REQUEST) {
            const auto& r = as<xcb_selection_request_event_t>(e);
            if (r.target == conn.atom("TARGETS")) {
                answer_targets(conn, r);
                continue;
            }
            requestor = r.requestor;
            property = r.property;
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(conn.get(), requestor, XCB_CW_EVENT_MASK, &mask);
            xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, requestor, property, conn.atom("INCR"), 32,
                                1, &announced);
            notify(conn, r, property);
        } else if (kind(e) == XCB_PROPERTY_NOTIFY) {
            const auto& p = as<xcb_property_notify_event_t>(e);
            if (p.window != requestor || p.atom != property || p.state != XCB_PROPERTY_DELETE) continue;
            xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, requestor, property,
                                conn.atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(piece.size()),
                                piece.data());
            xcb_flush(conn.get());
        }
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
    take_selection(conn, manager);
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
    // Checked, as destroy_owner's request below.
    if (xcb_generic_error_t* error = xcb_request_check(
            conn.get(), xcb_send_event_checked(conn.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&m)))) {
        // A window gone already is what the caller is waiting for.
        const bool gone = error->error_code == XCB_WINDOW;
        if (!gone)
            std::fprintf(stderr, "x11_client: asking 0x%x to close failed: error %d\n", window,
                         error->error_code);
        std::free(error);
        return gone ? 0 : 1;
    }
    ready();
    return 0;
}

int destroy_owner(Connection& conn, const char* selection) {
    const xcb_window_t owner = conn.selection_owner(conn.atom(selection));
    if (owner == XCB_NONE) return 1;
    // Checked: under load an unchecked request sent just before this client exits was seen to be
    // lost, and the caller looks at the selection again at once.
    if (xcb_generic_error_t* error =
            xcb_request_check(conn.get(), xcb_destroy_window_checked(conn.get(), owner))) {
        std::fprintf(stderr, "x11_client: destroying 0x%x failed: error %d\n", owner, error->error_code);
        std::free(error);
        return 1;
    }
    ready();
    return 0;
}

int flood(Connection& conn, int count) {
    const xcb_atom_t clipboard = conn.atom("CLIPBOARD");
    const xcb_window_t owner = conn.selection_owner(clipboard);
    if (owner == XCB_NONE) return 1;
    for (int i = 0; i < count; ++i) {
        xcb_selection_request_event_t r{};
        r.response_type = XCB_SELECTION_REQUEST;
        r.owner = owner;
        r.requestor = conn.window();
        r.selection = clipboard;
        r.target = conn.atom("UTF8_STRING");
        r.property = conn.atom("_FLOOD_" + std::to_string(i));
        xcb_send_event(conn.get(), 0, owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&r));
    }
    // The round trip sees every request out before the client reports.
    (void)conn.selection_owner(clipboard);
    std::puts("sent");
    return 0;
}

// Asks for `target` on `property` of our window and waits for the answer; false if refused.
bool ask(Connection& conn, xcb_atom_t target, xcb_atom_t property, Clock::time_point deadline) {
    xcb_convert_selection(conn.get(), conn.window(), conn.atom("CLIPBOARD"), target, property,
                          XCB_CURRENT_TIME);
    while (Event e = conn.wait_event(deadline))
        if (kind(e) == XCB_SELECTION_NOTIFY) return as<xcb_selection_notify_event_t>(e).property != XCB_NONE;
    return false;
}

struct Property {
    xcb_atom_t type = XCB_NONE;
    std::string bytes;
};

// Reads a property of our window, deleting it, which asks an INCR owner for the next piece.
Property take(Connection& conn, xcb_atom_t property) {
    xcb_connection_t* c = conn.get();
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 1, conn.window(), property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr);
    Property p;
    if (r == nullptr) return p;
    p.type = r->type;
    p.bytes.assign(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    xcb_flush(c);
    return p;
}

int stall(Connection& conn, int ms) {
    const xcb_atom_t property = conn.atom("_STALLED");
    if (!ask(conn, conn.atom("UTF8_STRING"), property, Clock::now() + std::chrono::seconds(3))) return 1;
    // The INCR note stays unread, as a requestor that hangs leaves it.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    xcb_delete_property(conn.get(), conn.window(), property);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (Event e = conn.wait_event(deadline)) {
        if (kind(e) != XCB_PROPERTY_NOTIFY) continue;
        const auto& p = as<xcb_property_notify_event_t>(e);
        if (p.atom == property && p.state == XCB_PROPERTY_NEW_VALUE) {
            std::puts("served");
            return 0;
        }
    }
    std::puts("timed out");
    return 0;
}

int multiple(Connection& conn, bool interleaved, const char* out1, const char* out2) {
    const xcb_atom_t incr = conn.atom("INCR");
    const xcb_atom_t props[2] = {conn.atom("_FIRST"), conn.atom("_SECOND")};
    const xcb_atom_t pairs_property = conn.atom("_PAIRS");
    const xcb_atom_t pairs[] = {conn.atom("UTF8_STRING"), props[0], conn.atom("text/plain"), props[1]};
    xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, conn.window(), pairs_property,
                        conn.atom("ATOM_PAIR"), 32, std::size(pairs), pairs);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    if (!ask(conn, conn.atom("MULTIPLE"), pairs_property, deadline)) return 1;
    const Property answered = take(conn, pairs_property);
    if (answered.bytes.size() != sizeof pairs) return 1;
    std::string data[2];
    bool open[2] = {false, false};
    // Taking each INCR note asks for the first piece; the first transfer's are read before
    // the second's note is taken, or both notes at once.
    auto start = [&](int i) {
        open[i] = take(conn, props[i]).type == incr;
        if (!open[i]) std::printf("transfer %d is not INCR\n", i + 1);
    };
    auto run = [&](bool any) {
        while (open[0] || open[1]) {
            Event e = conn.wait_event(deadline);
            if (!e) return false;
            if (kind(e) != XCB_PROPERTY_NOTIFY) continue;
            const auto& p = as<xcb_property_notify_event_t>(e);
            for (int i = 0; i < 2; ++i) {
                if (p.atom != props[i] || p.state != XCB_PROPERTY_NEW_VALUE || !open[i]) continue;
                const Property piece = take(conn, props[i]);
                if (piece.bytes.empty()) open[i] = false;
                data[i] += piece.bytes;
            }
            if (!any && !open[0]) return true;
        }
        return true;
    };
    bool done = true;
    if (interleaved) {
        start(0);
        start(1);
        done = run(true);
    } else {
        start(0);
        done = run(false);
        if (done) {
            start(1);
            done = run(true);
        }
    }
    std::ofstream(out1, std::ios::binary) << data[0];
    std::ofstream(out2, std::ios::binary) << data[1];
    if (!done)
        std::printf("stalled: %zu and %zu bytes, %s\n", data[0].size(), data[1].size(),
                    open[0] ? "first open" : "second open");
    else
        std::puts("complete");
    return done ? 0 : 1;
}

int many_pairs(Connection& conn, std::size_t count, std::size_t properties) {
    const xcb_atom_t pairs_property = conn.atom("_PAIRS");
    std::vector<xcb_atom_t> props;
    for (std::size_t i = 0; i < properties; ++i) props.push_back(conn.atom("_PAIR_" + std::to_string(i)));
    std::vector<xcb_atom_t> pairs;
    for (std::size_t i = 0; i < count; ++i) {
        pairs.push_back(conn.atom("UTF8_STRING"));
        pairs.push_back(props[i % properties]);
    }
    xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, conn.window(), pairs_property,
                        conn.atom("ATOM_PAIR"), 32, static_cast<std::uint32_t>(pairs.size()), pairs.data());
    (void)conn.selection_owner(XCB_ATOM_PRIMARY);  // the list is in place before the clock starts
    const auto start = Clock::now();
    if (!ask(conn, conn.atom("MULTIPLE"), pairs_property, start + std::chrono::seconds(10))) return 1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const Property answered = take(conn, pairs_property);
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(answered.bytes.data());
    std::size_t refused = 0;
    for (std::size_t i = 1; i < answered.bytes.size() / 4; i += 2) refused += atoms[i] == XCB_NONE;
    std::printf("%zu pairs, %zu refused, %lld ms\n", answered.bytes.size() / 8, refused,
                static_cast<long long>(ms));
    return 0;
}

int encode(int count, char** args) {
    Offer offer;
    for (int i = 0; i + 1 < count; i += 2) {
        std::ifstream in(args[i + 1], std::ios::binary);
        offer.emplace_back(args[i], std::string(std::istreambuf_iterator<char>(in), {}));
    }
    const std::string out = encode_offer(offer);
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fputs(
            "usage: x11_client hold|mute SELECTION... | endless SIZE | manager good|silent | close WINDOW |"
            " owner|destroy SELECTION | flood COUNT | stall MS | multiple sequential|interleaved OUT1 OUT2 |"
            " pairs COUNT [PROPS] | encode NAME FILE...\n",
            stderr);
        return 2;
    }
    const std::string_view mode = argv[1];
    if (mode == "encode") return encode(argc - 2, argv + 2);
    Connection conn("");
    if (!conn.ok()) return 1;
    if (mode == "hold") return hold(conn, argc - 2, argv + 2);
    if (mode == "mute") return mute(conn, argc - 2, argv + 2);
    if (mode == "endless")
        return endless(conn, static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 0)));
    if (mode == "destroy") return destroy_owner(conn, argv[2]);
    if (mode == "owner") {
        std::printf("0x%x\n", conn.selection_owner(conn.atom(argv[2])));
        return 0;
    }
    if (mode == "flood") return flood(conn, std::atoi(argv[2]));
    if (mode == "stall") return stall(conn, std::atoi(argv[2]));
    if (mode == "pairs")
        return many_pairs(conn, std::strtoul(argv[2], nullptr, 10),
                          argc > 3 ? std::max(1ul, std::strtoul(argv[3], nullptr, 10)) : 16);
    if (mode == "multiple" && argc == 5)
        return multiple(conn, std::string_view(argv[2]) == "interleaved", argv[3], argv[4]);
    if (mode == "manager") return manager(conn, std::string_view(argv[2]) == "good");
    if (mode == "close")
        return close_window(conn, static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)));
    return 2;
}
