// Samples taken in batches come out as processSample gives them one at a
// time, and leave the saturator in the same state: through resets (however
// many), the tail running out, the path switching off and on, and batches
// cut short for room.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/SubSaturator.h"

namespace
{
    std::uint32_t bitsOf (float f)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof bits);
        return bits;
    }

    // What happens around one sample.
    struct Step
    {
        float clean;
        float gain;
        bool resetBefore;
        bool resetAfter;
    };

    // A voice's life in fast motion: notes from silence (reset first),
    // releases into long silences (the tail runs out), a fade that ends in a
    // reset, and a stretch of a reset at every sample.
    std::vector<Step> script()
    {
        std::vector<Step> steps;

        auto note = [&] (int length, int release)
        {
            for (int i = 0; i < length + release; ++i)
            {
                const float gain = i < length ? 1.0f : 1.0f - static_cast<float> (i - length + 1) / static_cast<float> (release);
                steps.push_back ({ 0.3f * static_cast<float> ((i * 37) % 19) / 19.0f - 0.15f, gain, i == 0, false });
            }
        };

        auto silence = [&] (int length)
        {
            for (int i = 0; i < length; ++i)
                steps.push_back ({ 0.0f, 0.0f, false, false });
        };

        note (700, 300);
        silence (2500);   // past the tail limit
        note (200, 1);
        silence (40);
        note (100, 50);
        steps.back().resetAfter = true;   // a Note-Off fade ends
        silence (10);

        for (int i = 0; i < 60; ++i)
            steps.push_back ({ 0.2f, 0.5f, true, false });

        note (900, 400);
        silence (300);
        return steps;
    }

    void checkSameState (const SubSaturator& a, const SubSaturator& b)
    {
        for (int i = 0; i < SubSaturator::numTaps; ++i)
            ASSERT_EQ (bitsOf (a.history[i]), bitsOf (b.history[i])) << "ring place " << i;

        ASSERT_EQ (a.writeIndex, b.writeIndex);
        ASSERT_EQ (a.silentSamples, b.silentSamples);
        ASSERT_EQ (a.shelfState, b.shelfState);
    }
}

TEST (SubSaturatorBatch, BatchesGiveWhatSampleBySampleGives)
{
    const auto steps = script();

    // Whole batches, and batches cut at odd lengths.
    for (const int batchLength : { SubSaturator::maxBatchSamples, 1, 7, 100 })
    {
        SCOPED_TRACE (testing::Message() << "batches of up to " << batchLength);

        SubSaturator single, batched;

        for (auto* s : { &single, &batched })
            s->prepare (48000.0, 0.2f, 9.0f, 1.0f);

        const double increment = 61.74 / 48000.0;
        double phase = 0.0;
        size_t next = 0;
        int run = 0;
        int cutForRoom = 0;

        while (next < steps.size())
        {
            ++run;

            // The path goes off for a while (and fades back out of the mix)
            // and comes back.
            const float shape = run % 5 == 3 ? 0.0f : 0.2f;
            const float drive = run % 5 == 3 ? 0.0f : 9.0f;

            for (auto* s : { &single, &batched })
                s->setParameters (shape, drive, 1.0f);

            struct Pending { int slot; float value; };
            std::vector<Pending> pending;
            std::vector<float> expected;

            batched.beginBatch();

            for (int n = 0; n < batchLength && next < steps.size() && batched.batchHasRoom(); ++n, ++next)
            {
                const auto& step = steps[next];

                for (auto* s : { &single, &batched })
                {
                    s->smoothParameters();

                    if (step.resetBefore)
                        s->reset();
                }

                expected.push_back (single.processSample (phase, increment, step.clean, step.gain));

                float immediate = 0.0f;
                const int slot = batched.addToBatch (phase, increment, step.clean, step.gain, immediate);
                pending.push_back ({ slot, immediate });

                if (step.resetAfter)
                    for (auto* s : { &single, &batched })
                        s->reset();

                phase += increment;
                phase -= phase >= 1.0 ? 1.0 : 0.0;
            }

            cutForRoom += batched.batchHasRoom() ? 0 : 1;
            batched.finishBatch();

            for (size_t i = 0; i < pending.size(); ++i)
            {
                const float got = pending[i].slot >= 0 ? batched.batchResult (pending[i].slot) : pending[i].value;
                ASSERT_EQ (bitsOf (got), bitsOf (expected[i])) << "sample " << next - pending.size() + i;
            }

            checkSameState (single, batched);
        }

        if (batchLength == SubSaturator::maxBatchSamples)
            EXPECT_GT (cutForRoom, 0) << "the resets in a row fill a batch before its length";
    }
}
