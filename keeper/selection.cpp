#include "keeper/selection.hpp"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tormel::x11 {
namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> own(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

std::uint8_t kind(const xcb_generic_event_t& e) {
    return e.response_type & 0x7f;
}

// Large texts go in pieces of this size, as other toolkits send them: large enough for few
// round trips, small enough that a slow requestor is never handed megabytes at once.
constexpr std::size_t kMaxPiece = 256u << 10;

}  // namespace

Connection::Connection(const std::string& display) {
    int screen_number = 0;
    c_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) return;
    const xcb_window_t w = xcb_generate_id(c_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    auto cookie = xcb_create_window_checked(c_, XCB_COPY_FROM_PARENT, w, it.data->root, 0, 0, 1, 1, 0,
                                            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                                            XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(c_, cookie)) {
        std::free(error);
        return;
    }
    window_ = w;
}

Connection::~Connection() {
    if (c_ != nullptr) xcb_disconnect(c_);
}

xcb_atom_t Connection::atom(std::string_view name) {
    auto reply = own(xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

std::string Connection::atom_name(xcb_atom_t atom) {
    auto reply = own(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

xcb_window_t Connection::selection_owner(xcb_atom_t selection) {
    auto reply = own(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection), nullptr));
    return reply ? reply->owner : XCB_NONE;
}

xcb_timestamp_t Connection::server_time() {
    // Appending nothing to a property still reports the change, with the server's time.
    const xcb_atom_t probe = atom("_TORMEL_TIME");
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, probe, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c_);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (Event e = wait_event(deadline)) {
        if (kind(*e) == XCB_PROPERTY_NOTIFY) {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(*e);
            if (p.window == window_ && p.atom == probe) return p.time;
        }
        pending_.push_back(std::move(e));
    }
    return XCB_CURRENT_TIME;
}

Event Connection::wait_event(Clock::time_point deadline) {
    xcb_flush(c_);
    for (;;) {
        if (xcb_generic_event_t* e = xcb_poll_for_event(c_)) return Event(e);
        if (xcb_connection_has_error(c_)) return nullptr;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return nullptr;
        pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1'000'000)));
    }
}

Event Connection::next_event(Clock::time_point deadline) {
    if (!pending_.empty()) {
        Event e = std::move(pending_.front());
        pending_.erase(pending_.begin());
        return e;
    }
    return wait_event(deadline);
}

std::size_t Connection::max_property_bytes() const {
    const std::size_t request = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4;
    return std::min(kMaxPiece, request > 1024 ? request - 1024 : request / 2);
}

std::optional<std::string> Connection::convert(xcb_atom_t selection, xcb_atom_t target,
                                               Clock::time_point deadline) {
    const xcb_atom_t property = atom("_TORMEL_SELECTION");
    const xcb_atom_t incr = atom("INCR");
    xcb_delete_property(c_, window_, property);
    xcb_convert_selection(c_, window_, selection, target, property, XCB_CURRENT_TIME);

    auto is_ours = [&](const xcb_generic_event_t& e) {
        if (kind(e) != XCB_PROPERTY_NOTIFY) return false;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return p.window == window_ && p.atom == property;
    };
    bool answered = false;
    while (Event e = wait_event(deadline)) {
        if (kind(*e) == XCB_SELECTION_NOTIFY) {
            const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(*e);
            if (n.requestor == window_ && n.selection == selection) {
                if (n.property == XCB_NONE) return std::nullopt;
                answered = true;
                break;
            }
        }
        // Notes of the property's own changes before the answer only announce it.
        if (!is_ours(*e)) pending_.push_back(std::move(e));
    }
    if (!answered) return std::nullopt;

    auto read = [&]() {
        return own(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr));
    };
    auto reply = read();
    if (!reply) return std::nullopt;
    auto bytes = [](const xcb_get_property_reply_t& r) {
        return std::string(static_cast<const char*>(xcb_get_property_value(&r)),
                           static_cast<std::size_t>(xcb_get_property_value_length(&r)));
    };
    if (reply->type != incr) return bytes(*reply);

    // Deleting the INCR note asked for the first piece; each piece read and deleted asks for
    // the next, until an empty one.
    std::string data;
    while (Event e = wait_event(deadline)) {
        if (!is_ours(*e)) {
            pending_.push_back(std::move(e));
            continue;
        }
        if (reinterpret_cast<const xcb_property_notify_event_t&>(*e).state != XCB_PROPERTY_NEW_VALUE)
            continue;
        auto piece = read();
        if (!piece) return std::nullopt;
        if (xcb_get_property_value_length(piece.get()) == 0) return data;
        data += bytes(*piece);
    }
    return std::nullopt;
}

SelectionServer::SelectionServer(Connection& conn, xcb_atom_t selection, Offer offer)
    : conn_(conn), selection_(selection), offer_(std::move(offer)) {
    for (std::size_t i = 0; i < offer_.size(); ++i) by_atom_.emplace(conn_.atom(offer_[i].first), i);
}

bool SelectionServer::acquire(std::optional<xcb_window_t> expected_owner) {
    xcb_connection_t* c = conn_.get();
    const xcb_timestamp_t now = conn_.server_time();
    if (expected_owner) {
        xcb_grab_server(c);
        if (conn_.selection_owner(selection_) != *expected_owner) {
            xcb_ungrab_server(c);
            xcb_flush(c);
            return false;
        }
    }
    xcb_set_selection_owner(c, conn_.window(), selection_, now);
    if (expected_owner) xcb_ungrab_server(c);
    if (conn_.selection_owner(selection_) != conn_.window()) return false;
    acquired_at_ = now;
    return true;
}

bool SelectionServer::handle(const xcb_generic_event_t& event) {
    switch (kind(event)) {
        case XCB_SELECTION_CLEAR: {
            const auto& e = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
            return !(e.selection == selection_ && e.owner == conn_.window());
        }
        case XCB_SELECTION_REQUEST: {
            const auto& e = reinterpret_cast<const xcb_selection_request_event_t&>(event);
            // Clients from before ICCCM 2 name no property; the target then doubles as one.
            const xcb_atom_t property = e.property == XCB_NONE ? e.target : e.property;
            if (e.selection != selection_ || e.owner != conn_.window()) {
                notify(conn_, e, XCB_NONE);
            } else if (e.target == conn_.atom("MULTIPLE") && e.property != XCB_NONE) {
                xcb_connection_t* c = conn_.get();
                auto pairs = own(xcb_get_property_reply(
                    c,
                    xcb_get_property(c, 0, e.requestor, e.property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 16),
                    nullptr));
                if (!pairs || pairs->format != 32) {
                    notify(conn_, e, XCB_NONE);
                    break;
                }
                std::vector<xcb_atom_t> list(
                    static_cast<const xcb_atom_t*>(xcb_get_property_value(pairs.get())),
                    static_cast<const xcb_atom_t*>(xcb_get_property_value(pairs.get())) +
                        xcb_get_property_value_length(pairs.get()) / 4);
                for (std::size_t i = 0; i + 1 < list.size(); i += 2)
                    if (!answer(e.requestor, list[i], list[i + 1])) list[i + 1] = XCB_NONE;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, e.requestor, e.property, pairs->type, 32,
                                    static_cast<std::uint32_t>(list.size()), list.data());
                notify(conn_, e, e.property);
            } else {
                notify(conn_, e, answer(e.requestor, e.target, property) ? property : XCB_NONE);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (e.state == XCB_PROPERTY_DELETE) continue_transfer(e.window, e.atom);
            break;
        }
        default: break;
    }
    return true;
}

bool SelectionServer::answer(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    xcb_connection_t* c = conn_.get();
    if (target == conn_.atom("TARGETS")) {
        std::vector<xcb_atom_t> targets{target, conn_.atom("TIMESTAMP"), conn_.atom("MULTIPLE")};
        for (const auto& entry : offer_) targets.push_back(conn_.atom(entry.first));
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(targets.size()), targets.data());
        return true;
    }
    if (target == conn_.atom("TIMESTAMP")) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &acquired_at_);
        return true;
    }
    const auto found = by_atom_.find(target);
    if (found == by_atom_.end()) return false;
    const std::string& data = offer_[found->second].second;
    if (data.size() <= conn_.max_property_bytes()) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, target, 8,
                            static_cast<std::uint32_t>(data.size()), data.data());
        return true;
    }
    // Too large for one request: announce the size, then hand it over piece by piece as the
    // requestor deletes each one.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &mask);
    const auto size = static_cast<std::uint32_t>(data.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, conn_.atom("INCR"), 32, 1, &size);
    transfers_[{requestor, property}] = Transfer{target, data};
    return true;
}

void SelectionServer::continue_transfer(xcb_window_t requestor, xcb_atom_t property) {
    const auto found = transfers_.find({requestor, property});
    if (found == transfers_.end()) return;
    Transfer& t = found->second;
    const std::size_t piece = std::min(conn_.max_property_bytes(), t.data.size() - t.sent);
    xcb_change_property(conn_.get(), XCB_PROP_MODE_REPLACE, requestor, property, t.type, 8,
                        static_cast<std::uint32_t>(piece), t.data.data() + t.sent);
    t.sent += piece;
    if (piece == 0) {
        // The empty piece ends the transfer.
        const std::uint32_t none = 0;
        xcb_change_window_attributes(conn_.get(), requestor, XCB_CW_EVENT_MASK, &none);
        transfers_.erase(found);
    }
    xcb_flush(conn_.get());
}

void notify(Connection& conn, const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = request.time;
    n.requestor = request.requestor;
    n.selection = request.selection;
    n.target = request.target;
    n.property = property;
    xcb_send_event(conn.get(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&n));
    xcb_flush(conn.get());
}

}  // namespace tormel::x11
