#pragma once

// No exception leaves an exported function: whatever escapes the work below
// (an allocation that fails, a file-system error) becomes the failure result.
template <typename Work> int failureOnException(Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return 0;
    }
}
