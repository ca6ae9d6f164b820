// The session's end on Windows: the termination watch's hidden top-level window is asked by
// WM_QUERYENDSESSION whether the session may end and told by WM_ENDSESSION that it does; the
// test sends both as Windows would and checks what reaches the handler and what the window
// answers. (Needs a window: under Wine the prefix's null graphics driver, which scripts/wine-run
// sets up.)

#include "platform/TerminationRequests.h"

#include <gtest/gtest.h>

#include <vector>

#include <windows.h>

namespace {

HWND SessionWindow()
{
    return ::FindWindowW(L"KeloTerminationRequests", nullptr);
}

TEST(TerminationRequests, TheSessionsEndReachesTheHandlerAndIsAllowed)
{
    std::vector<int> requests;
    {
        const auto watch = platform::TerminationRequests::Start([&](int request) { requests.push_back(request); });
        const HWND window = SessionWindow();
        ASSERT_NE(window, nullptr) << "no hidden window for the session's messages";
        EXPECT_EQ(::GetParent(window), nullptr);

        const struct
        {
            UINT message;
            WPARAM wParam;
            LRESULT answer;
            std::vector<int> requests;
        } cases[] = {
            // Asked first: the program ends its loop and lets the session end.
            {WM_QUERYENDSESSION, 0, TRUE, {platform::kSessionEnding}},
            // The session ends after all.
            {WM_ENDSESSION, TRUE, 0, {platform::kSessionEnded}},
            // Another program refused: the session goes on, nothing to do.
            {WM_ENDSESSION, FALSE, 0, {}},
        };
        for (const auto &c : cases) {
            requests.clear();
            EXPECT_EQ(::SendMessageW(window, c.message, c.wParam, 0), c.answer) << c.message;
            EXPECT_EQ(requests, c.requests) << c.message << " " << c.wParam;
        }
    }
    // The window goes with the watch; a later watch makes its own.
    EXPECT_EQ(SessionWindow(), nullptr);
    const auto again = platform::TerminationRequests::Start([](int) {});
    EXPECT_NE(SessionWindow(), nullptr);
}

} // namespace
