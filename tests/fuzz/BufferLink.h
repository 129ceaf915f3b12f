#pragma once

// A panel link for fuzz targets, answering from the fuzzer's input.

#include <SocketLayer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

// A link that answers every request with the next bytes of the input. The
// first byte says how the input ends: even, the panel closes; odd, it stops
// answering until the deadline.
class BufferLink {
public:
    BufferLink(const std::uint8_t* data, std::size_t size)
        : m_data(data), m_size(size), m_endsInTimeOut(size > 0 && (data[0] & 1) != 0), m_position(size > 0 ? 1 : 0) {}
    bool sendAll(const void*, std::size_t) { return m_position < m_size || !m_endsInTimeOut; }
    void setDeadline(SocketLayer::Clock::time_point) {}
    long receiveSome(void* target, std::size_t size) {
        if (m_position == m_size)
            return m_endsInTimeOut ? -1 : 0;
        std::size_t n = std::min(size, m_size - m_position);
        std::memcpy(target, m_data + m_position, n);
        m_position += n;
        return static_cast<long>(n);
    }
    std::size_t receiveExactly(void* target, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            long n = receiveSome(static_cast<std::uint8_t*>(target) + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_endsInTimeOut;
    std::size_t m_position;
};
