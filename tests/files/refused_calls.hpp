#pragma once

#include <cstddef>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

namespace file_test {

// From now on every system call of `numbers` fails with `error`, as where
// the system refuses them. For a child process, which it cannot leave again.
// False when the system refuses the filter.
inline bool refuseCalls(const std::vector<long>& numbers, int error)
{
    std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    const auto count = static_cast<unsigned char>(numbers.size());
    unsigned char index = 0;
    for (const long number : numbers) {
        // To the refusal, past the other comparisons and the permission.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number),
                                   static_cast<unsigned char>(count - index), 0));
        ++index;
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

} // namespace file_test
