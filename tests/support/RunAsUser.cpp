/*
 * Runs body in a forked child that first switches to the given supplementary groups, group and
 * user, and sends body's bytes to the parent through a pipe. The parent collects them until end of
 * file and returns them only when the child exited normally with status 0. A failed pipe or fork,
 * a refused identity change (exit 3) or a failed write (exit 4) gives nullopt.
 */
#include "support/TestSupport.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::optional<QByteArray> RunAsUser(unsigned userId, unsigned groupId, const std::vector<unsigned> &groups,
                                    const std::function<QByteArray()> &body)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const std::vector<gid_t> ids(groups.begin(), groups.end());
        // The groups and the group are set before the user, because after setuid to an
        // unprivileged user the other two calls are no longer allowed.
        if (::setgroups(ids.size(), ids.data()) != 0 || ::setgid(groupId) != 0 || ::setuid(userId) != 0)
            ::_exit(3);
        const QByteArray result = body();
        qsizetype done = 0;
        while (done < result.size()) {
            const ssize_t written = ::write(channel[1], result.constData() + done, static_cast<size_t>(result.size() - done));
            if (written <= 0)
                ::_exit(4);
            done += written;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t got = 0;
    // The child > 0 guard skips reading when fork failed. End of file comes only after the
    // parent's own write end has been closed.
    while (child > 0 && (got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

} // namespace testsupport
