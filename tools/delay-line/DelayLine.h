#pragma once

// A delay line in user space, for a kernel without netem: two TUN devices,
// one in the caller's network namespace and one in a private namespace of
// its own, and every IP packet between them held for half the round trip.
// Addresses routed into it live in the private namespace, so whatever runs
// there (simulated panels) is that far away from the caller.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class DelayLine final {
public:
    DelayLine(std::chrono::milliseconds roundTrip, std::vector<std::string> farAddresses);
    ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Creates both ends and moves this process into the far namespace.
    // False with the reason in `error`.
    bool open(std::string& error);
    // Relays packets until `stop` becomes true.
    void run(const volatile std::sig_atomic_t& stop);

private:
    struct Packet {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    bool relayOne(int from, std::deque<Packet>& queue);
    void releaseDue(int to, std::deque<Packet>& queue);

    std::chrono::milliseconds m_oneWay;
    std::vector<std::string> m_farAddresses;
    int m_near = -1;
    int m_far = -1;
    std::deque<Packet> m_toFar;
    std::deque<Packet> m_toNear;
};
