/*
 * Tests the queue that carries parameter values and gesture begins and ends on their way to the
 * host. drain hands changes out in push order until its callback refuses one, and that change is
 * kept for the next drain. push refuses changes once the fixed capacity is reached, and a drain
 * makes room again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ParameterChangeQueue.h"

using Change = ParameterChangeQueue::Change;
using Kind = Change::Kind;

TEST (ParameterChangeQueue, DrainsInOrderAndKeepsWhatTheHostRefused)
{
    ParameterChangeQueue queue;
    ASSERT_TRUE (queue.push ({ Kind::gestureBegin, 3, 0.0f }));
    ASSERT_TRUE (queue.push ({ Kind::value, 3, 0.25f }));
    ASSERT_TRUE (queue.push ({ Kind::gestureEnd, 3, 0.0f }));

    // The output list takes one event, then is full.
    std::vector<Change> taken;
    // A callback answering false stops the drain; the refused change stays first in the queue for
    // the next drain.
    queue.drain ([&taken] (const Change& c)
    {
        if (! taken.empty())
            return false;

        taken.push_back (c);
        return true;
    });

    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0].kind, Kind::gestureBegin);
    EXPECT_FALSE (queue.isEmpty());

    queue.drain ([&taken] (const Change& c) { taken.push_back (c); return true; });

    ASSERT_EQ (taken.size(), 3u);
    EXPECT_EQ (taken[1].kind, Kind::value);
    EXPECT_EQ (taken[1].value, 0.25f);
    EXPECT_EQ (taken[2].kind, Kind::gestureEnd);
    EXPECT_TRUE (queue.isEmpty());
}

TEST (ParameterChangeQueue, DropsChangesWhenFullAndRecovers)
{
    ParameterChangeQueue queue;
    int accepted = 0;

    // Ten more pushes than capacity; the checks below allow the queue to hold either capacity or
    // one fewer.
    for (int i = 0; i < ParameterChangeQueue::capacity + 10; ++i)
        accepted += queue.push ({ Kind::value, i, 0.0f }) ? 1 : 0;

    EXPECT_GE (accepted, ParameterChangeQueue::capacity - 1);
    EXPECT_LE (accepted, ParameterChangeQueue::capacity);

    int next = 0;
    bool inOrder = true;
    // Changes come out as 0, 1, 2 and so on, so the ones dropped when full were the latest pushes.
    queue.drain ([&] (const Change& c) { inOrder = inOrder && c.parameterIndex == next++; return true; });
    EXPECT_TRUE (inOrder);
    EXPECT_EQ (next, accepted);

    // Once drained, the queue takes changes again.
    EXPECT_TRUE (queue.push ({ Kind::value, 99, 1.0f }));
}
