#pragma once

#include <array>

#include <juce_core/juce_core.h>

// Carries parameter edits made in the plug-in window (message thread) to the
// place where CLAP lets us tell the host about them: the next process() or
// params flush(). One producer, one consumer, fixed storage, no locks, so the
// audio thread can drain it. When it is full, further edits are dropped: the
// host still reads the right values through params get_value.
class ParameterChangeQueue
{
public:
    struct Change
    {
        enum class Kind : std::uint8_t
        {
            gestureBegin,
            value,
            gestureEnd
        };

        Kind kind = Kind::value;
        int parameterIndex = 0;
        float value = 0.0f; // normalised
    };

    bool push (const Change& change) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;

        items[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = change;
        return true;
    }

    // Hands every queued change to fn in the order they were pushed. fn
    // returns false when it could not take one; that change and everything
    // after it stay queued.
    template <typename Fn>
    void drain (Fn&& fn) noexcept
    {
        for (;;)
        {
            int start1, size1, start2, size2;
            fifo.prepareToRead (1, start1, size1, start2, size2);

            if (size1 + size2 != 1)
                return;

            if (! fn (items[(size_t) (size1 == 1 ? start1 : start2)]))
                return;

            fifo.finishedRead (1);
        }
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

    static constexpr int capacity = 1024;

private:
    juce::AbstractFifo fifo { capacity };
    std::array<Change, (size_t) capacity> items {};
};
