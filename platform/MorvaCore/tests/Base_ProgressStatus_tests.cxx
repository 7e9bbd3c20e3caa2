// Shared progress state, cancellation and nested scopes.
#include <MorvaCore/Base_ProgressStatus.hxx>

#include <gtest/gtest.h>

#include <vector>

using morva::Base_ProgressScope;
using morva::Base_ProgressStatus;

// Checks that assigned statuses share value and cancel, that observers hear rising values, and
// that nested scopes split the range by their weights. A scope reports its end from its
// destructor, so the inner blocks matter: a value read after a block is the one the closing scope
// left.
TEST(Base_ProgressStatus, AssignmentSharesStateAndCancel)
{
    Base_ProgressStatus caller;
    Base_ProgressStatus nested;
    nested = caller;
    nested.SetValue(40);
    EXPECT_DOUBLE_EQ(caller.Value(), 40);
    caller.Cancel();
    EXPECT_TRUE(nested.WasCanceled());
    EXPECT_TRUE(nested.IsSameAs(caller));
    EXPECT_FALSE(Base_ProgressStatus().WasCanceled());
}

TEST(Base_ProgressStatus, ObserversSeeValuesThatOnlyMoveForward)
{
    Base_ProgressStatus status;
    std::vector<double> seen;
    auto id = status.Register([&](double v) { seen.push_back(v); });
    status.SetValue(10);
    status.SetValue(5);   // never backwards
    status.SetValue(250); // clamped
    status.Unregister(id);
    status.SetValue(100);
    EXPECT_EQ(seen, (std::vector<double>{10, 100}));
}

TEST(Base_ProgressStatus, ACancelStopsTheValueUntilReset)
{
    Base_ProgressStatus status;
    std::vector<double> seen;
    status.Register([&](double v) { seen.push_back(v); });
    {
        Base_ProgressScope whole(status);
        {
            Base_ProgressScope first(whole, 0.2);
            first.SetFraction(0.5);
            status.Cancel();
            // Without the cancel this would report 20, the end of [0, 20]; the value stays at 10.
            first.SetFraction(1.0);
        }
        Base_ProgressScope second(whole, 0.4); // closing scopes report nothing either
    }
    EXPECT_EQ(seen, (std::vector<double>{10}));
    EXPECT_DOUBLE_EQ(status.Value(), 10);

    status.Reset();
    EXPECT_FALSE(status.WasCanceled());
    EXPECT_DOUBLE_EQ(status.Value(), 0);
    {
        Base_ProgressScope again(status);
        again.SetFraction(0.5);
    }
    // The observer survives Reset: 50 comes from SetFraction and 100 from the closing scope.
    EXPECT_EQ(seen, (std::vector<double>{10, 50, 100}));
}

TEST(Base_ProgressScope, NestedScopesDivideTheRange)
{
    Base_ProgressStatus status;
    {
        Base_ProgressScope whole(status);
        {
            Base_ProgressScope first(whole, 0.25);
            first.SetFraction(0.5);
            EXPECT_DOUBLE_EQ(status.Value(), 12.5);
        }
        EXPECT_DOUBLE_EQ(status.Value(), 25);
        {
            Base_ProgressScope second(whole, 0.5);
            // With second at [25, 75], half of it gives inner [25, 50]. Inner is destroyed first,
            // then second closes at 75.
            Base_ProgressScope inner(second, 0.5);
            inner.SetFraction(1.0);
            EXPECT_DOUBLE_EQ(status.Value(), 50);
        }
        EXPECT_DOUBLE_EQ(status.Value(), 75);
    }
    EXPECT_DOUBLE_EQ(status.Value(), 100);
}

TEST(Base_ProgressScope, AScopeOnASharedStatusNestsInTheCallersStep)
{
    Base_ProgressStatus caller;
    Base_ProgressScope transfer(caller);
    {
        Base_ProgressScope step(transfer, 0.5);
        Base_ProgressStatus nested;
        nested = caller;
        {
            // The assignment shares the caller's state, so this constructor finds step as the
            // innermost scope and takes its [0, 50]; half of that is 25.
            Base_ProgressScope inner(nested); // a nested writer's own scope
            inner.SetFraction(0.5);
            EXPECT_DOUBLE_EQ(caller.Value(), 25);
        }
        EXPECT_DOUBLE_EQ(caller.Value(), 50);
    }
    // Step has moved the cursor of transfer to 50, so this range is [50, 100] and its half is 75.
    Base_ProgressScope next(transfer, 0.5);
    next.SetFraction(0.5);
    EXPECT_DOUBLE_EQ(caller.Value(), 75);
}

namespace {

// An operation of two calls on `status`: the first takes 0.8 of the range ahead, the second
// the rest. The values seen halfway through the first, after it, and halfway through the second.
std::vector<double> TwoCalls(const Base_ProgressStatus& status)
{
    std::vector<double> seen;
    {
        Base_ProgressScope first(status, 0.8);
        first.SetFraction(0.5);
        seen.push_back(status.Value());
    }
    seen.push_back(status.Value());
    // This scope takes the rest: [80, 100] for a lone status, halfway 90, or [40, 50] inside a
    // step of [0, 50], halfway 45. It closes as the function returns, after the last value was
    // stored.
    Base_ProgressScope second(status);
    second.SetFraction(0.5);
    seen.push_back(status.Value());
    return seen;
}

} // namespace

TEST(Base_ProgressScope, AShareOfTheRangeAheadLeavesTheRestToTheNextScope)
{
    Base_ProgressStatus alone;
    EXPECT_EQ(TwoCalls(alone), (std::vector<double>{40, 80, 90}));
    EXPECT_DOUBLE_EQ(alone.Value(), 100);

    // Inside a caller's step of [0, 50], the two calls divide that step.
    Base_ProgressStatus shared;
    Base_ProgressScope caller(shared);
    Base_ProgressScope step(caller, 0.5);
    EXPECT_EQ(TwoCalls(shared), (std::vector<double>{20, 40, 45}));
    // The second call's scope has closed at the step's end, while step and caller are still open.
    EXPECT_DOUBLE_EQ(shared.Value(), 50);
}
