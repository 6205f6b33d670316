#include "keeper/offer_io.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tormel::x11 {
namespace {

void put(std::string& out, const std::string& field) {
    const auto size = static_cast<std::uint32_t>(field.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out += field;
}

}  // namespace

std::string encode_offer(const Offer& offer) {
    std::string out;
    for (const auto& [name, data] : offer) {
        put(out, name);
        put(out, data);
    }
    return out;
}

std::optional<Offer> read_offer(int fd) {
    std::string in;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        in.append(buffer, static_cast<std::size_t>(n));
    }
    Offer offer;
    std::size_t at = 0;
    auto field = [&](std::string& out) {
        std::uint32_t size = 0;
        if (in.size() - at < sizeof size) return false;
        std::memcpy(&size, in.data() + at, sizeof size);
        at += sizeof size;
        if (in.size() - at < size) return false;
        out.assign(in, at, size);
        at += size;
        return true;
    };
    while (at < in.size()) {
        std::string name, data;
        if (!field(name) || !field(data)) return std::nullopt;
        offer.emplace_back(std::move(name), std::move(data));
    }
    return offer;
}

}  // namespace tormel::x11
