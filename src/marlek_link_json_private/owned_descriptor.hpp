/*
 * Owns one file descriptor and closes it on destruction; a move passes it on and leaves the source
 * at -1, so no descriptor is closed twice.
 */
#pragma once

#include <utility>

#include <unistd.h>

// A descriptor that is closed with the object that holds it.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    // Takes a call's result as it is: a failed call's -1 gives an empty holder.
    explicit OwnedDescriptor(int descriptor) : descriptor(descriptor) {}
    ~OwnedDescriptor()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept
    {
        // Moves into a temporary and swaps, so the descriptor held before is closed with the
        // temporary; a self-move leaves it unchanged.
        OwnedDescriptor(std::move(other)).swap(*this);
        return *this;
    }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int get() const { return descriptor; }
    bool valid() const { return descriptor >= 0; }
    void swap(OwnedDescriptor& other) noexcept { std::swap(descriptor, other.descriptor); }

private:
    int descriptor = -1;
};
